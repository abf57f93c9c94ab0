// What a desktop notification shows of the platform's rich text: text, never markup.
#pragma once

#include <string>
#include <string_view>

namespace korvane::poller {

// The text of an HTML fragment, as the page's dashboard shows a homework's description: the
// text of its elements in document order, character references decoded, tags and comments
// dropped. Parsed by libxml2's HTML parser straight into text: no tree is built, nothing is
// fetched, loaded or run. The input is read as UTF-8 whatever the fragment declares.
std::string html_to_text(std::string_view html);

}  // namespace korvane::poller
