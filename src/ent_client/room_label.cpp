/*
 * Decides whether a chat room's name or title counts as a label. It decodes the UTF-8 text one
 * character at a time and checks each against a fixed set of space and line-break code points.
 */
#include "ent_client/room_label.hpp"

#include <glib.h>

#include <algorithm>
#include <iterator>

namespace korvane::ent_client {

namespace {

// Besides the spaces from U+2000 to U+200A.
constexpr gunichar kTrimmedSpaces[] = {0x09,   0x0A,   0x0B,   0x0C,   0x0D,   0x20,   0xA0,
                                       0x1680, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000, 0xFEFF};

bool is_trimmed_space(gunichar c) {
  return (c >= 0x2000 && c <= 0x200A) || std::ranges::find(kTrimmedSpaces, c) != std::end(kTrimmedSpaces);
}

}  // namespace

bool is_blank(std::string_view text) {
  const char* at = text.data();
  const char* end = at + text.size();
  while (at < end) {
    // A return of -1 marks an invalid sequence and -2 a cut-off one. Either makes the text
    // non-blank, so that name is shown as it is.
    gunichar c = g_utf8_get_char_validated(at, end - at);
    // A byte that is not UTF-8 is no white space.
    if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2) || !is_trimmed_space(c)) return false;
    at = g_utf8_next_char(at);
  }
  // An empty text has nothing in it, so it counts as blank.
  return true;
}

std::string room_label(const std::optional<std::string>& name, const std::optional<std::string>& title) {
  // Name is tried before title. For example, a name of "  " with a title of "Maths" gives "Maths",
  // and both absent or blank gives "Conversation".
  for (const auto* text : {&name, &title})
    if (*text && !is_blank(**text)) return **text;
  return "Conversation";
}

}  // namespace korvane::ent_client
