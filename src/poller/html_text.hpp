// What a desktop notification shows of the platform's rich text: text, never markup.
#pragma once

#include <string>
#include <string_view>

namespace korvane::poller {

// The text of an HTML fragment as a reader sees it rendered, the same reading as the page's
// htmlToText (frontend/src/features/dashboard/dashboardFormat.ts); the table of cases that both
// must pass is tests/data/rich_text_cases.json.
//
// - The fragment is read as a browser's HTML parser reads it, inert: nothing is fetched, loaded
//   or run. libxml2's HTML parser builds the elements, after a pass (html_text.cpp) that gives
//   it only what it reads as browsers do: character references decoded, a "<" that starts no tag
//   escaped, comments dropped, the contents of raw-text elements escaped.
// - The contents of script, style, template, head, title and noscript, and every comment, are
//   dropped.
// - A block element (paragraph, div, list item, heading, table row, quote, pre...) ends the line
//   at its start and at its end when the line holds more than ASCII white space; <br> always
//   ends it; the cells of a row are separated by one space; inside pre, each line feed ends it.
// - Inside a line each run of ASCII white space is one space (a no-break space stays); each line
//   is trimmed of Unicode white space; no more than one empty line in a row, none at either end.
// - C0 controls other than white space and U+FFFE, U+FFFF are dropped; ill-formed UTF-8 is read
//   as U+FFFD, so the text is always valid UTF-8.
// Lines are joined with "\n".
std::string html_to_text(std::string_view html);

// The text without the white space that the reading trims its lines of, at both ends.
std::string trim_white_space(std::string_view text);

}  // namespace korvane::poller
