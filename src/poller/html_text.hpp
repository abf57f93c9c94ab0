// What a desktop notification shows of the platform's rich text: text, never markup.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace korvane::poller {

// How much of the source a notification reads: its first 32 KiB, cut before a character that the
// cut would split, and of those no further than the 2,048th tag ("<" then a letter or "/"). A
// notification's body needs far less. The standard's tree construction walks its stack of open
// elements at many steps (scopes, end tags that close nothing, misnested formatting), so its cost
// grows with the number of tags times the nesting; the two bounds keep any markup within a small
// multiple of an editor's HTML of the same length (bench/html_text).
inline constexpr std::size_t kHtmlTextReadBytes = 32 * 1024;
inline constexpr std::size_t kHtmlTextReadTags = 2048;

// The text of an HTML fragment as a reader sees it rendered, the same reading as the page's
// htmlToText (frontend/src/features/dashboard/richText.ts); the table of cases that both must
// pass is tests/data/rich_text_cases.json.
//
// - The fragment is parsed as a page's body parses it, by the HTML standard's tokenizer and tree
//   construction (gumbo): no quirks, scripting off, misnested tags, scopes and foster parenting
//   as browsers resolve them, the standard's whole table of named references. Nothing is
//   fetched, loaded or run. The bytes are read as UTF-8, each maximal ill-formed sequence as one
//   U+FFFD, as browsers decode them. gumbo follows the standard as it stood in 2015: it still
//   expands <isindex>, leaves </p> and </br> inside svg and math, ignores <hr> inside select, and
//   knows no dialog or search element (read here as a block and as an inline element all the
//   same), matches an svg or math element's end tag by its source text ("</math x>" leaves it
//   open), drops a NUL right after "<", and reads a CDATA section inside a MathML token or an svg
//   desc, title or foreignObject as text (it is dropped here, as browsers make it a comment); on
//   such markup alone the reading may differ from a browser's. gumbo puts the text that ends a
//   form after the form: an empty comment written before each "</form" keeps it inside, at the
//   cost of "<!---->" in front of such an end tag where an element's contents are text (textarea).
// - The tree is walked in document order. Text, and the contents of every element, are read,
//   except the contents of script, style, template, head, title and noscript (comments are not
//   text).
// - A block element (address, article, aside, blockquote, caption, dd, details, dialog, div, dl,
//   dt, fieldset, figcaption, figure, footer, form, h1-h6, header, hgroup, hr, li, main, nav, ol,
//   p, pre, section, summary, table, tbody, tfoot, thead, tr, ul) ends the line at its start and
//   at its end when the line holds more than ASCII white space (a line of white space alone is
//   forgotten there); <br> always ends it; the second and later cells (td, th) of a row are
//   preceded by one space.
// - A list item's line starts with its mark: two spaces for each list (ul, ol, menu, dir) around
//   it beyond the first, then "• " in any list but ol, "N. " in an ol. An ol counts from its
//   start attribute (1 by default, or, when reversed, the number of its li children), by one, or
//   down by one when it has the reversed attribute; an li's value attribute gives its own number
//   and the count goes on from it. start and value are read as the standard's integers ("3a" is
//   3); one that is not an integer is ignored. A mark whose item ends before any text goes; a
//   line holding a mark alone (an item that starts with <br>) is the mark without its space.
// - Outside pre, each run of ASCII white space is one space (a no-break space stays) and each
//   line is trimmed of Unicode white space (the mark is put in front after). Inside pre, the text
//   stays as written: no collapse, no trim, a form feed is a space, each line feed ends the line,
//   and a line of white space alone is empty (the parser drops a line feed right after <pre>).
// - C0 controls other than white space, U+FFFE and U+FFFF are dropped.
// - No more than one empty line in a row, none at either end. Lines are joined with "\n".
// Only the source's head is read (kHtmlTextReadBytes, kHtmlTextReadTags).
std::string html_to_text(std::string_view html);

// The text without the white space that the reading trims its lines of, at both ends.
std::string trim_white_space(std::string_view text);

}  // namespace korvane::poller
