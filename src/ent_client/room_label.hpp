// A chat room's label, the one rule of the room list, the thread's header, the chat notifications,
// the incoming call's banner and notification and the tray's call indicator: the room's name, else
// its title, else "Conversation". A name or a title that is empty or only white space counts as
// absent, so that no room is ever shown or announced without a label. White space is what the
// page's String.prototype.trim removes, so that the page's chatRoomLabel and this rule agree.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "ent_client/records.hpp"

namespace korvane::ent_client {

std::string room_label(const std::optional<std::string>& name, const std::optional<std::string>& title);
inline std::string room_label(const ChatRoom& room) { return room_label(room.name, room.title); }

// True when `text` (UTF-8) holds nothing but the white space of String.prototype.trim: the
// ECMAScript WhiteSpace (tab, vertical tab, form feed, the Zs spaces, U+FEFF) and line terminators.
bool is_blank(std::string_view text);

}  // namespace korvane::ent_client
