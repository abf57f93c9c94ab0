import type { ChatRoom } from "../native/types";

/** A room's label: its name, else its title, else "Conversation". An empty name is kept: only a missing one falls. */
export function chatRoomLabel(room: Pick<ChatRoom, "name" | "title">): string {
  return room.name ?? room.title ?? "Conversation";
}
