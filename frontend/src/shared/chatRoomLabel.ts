import type { ChatRoom } from "../native/types";

/** A text that says something: null for one that is absent, empty or only white space (what `trim` removes). */
function present(text: string | null | undefined): string | null {
  return text != null && text.trim() !== "" ? text : null;
}

/**
 * A room's label: its name, else its title, else "Conversation". A name or a title that is empty or only white space
 * counts as absent, so that no room is shown without a label. The native side's ent_client::room_label is the same rule.
 */
export function chatRoomLabel(room: Pick<ChatRoom, "name" | "title">): string {
  return present(room.name) ?? present(room.title) ?? "Conversation";
}
