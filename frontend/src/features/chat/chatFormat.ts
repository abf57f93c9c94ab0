// The chat screen's small rules: the order of the room list, the time shown beside a room or under a message, and
// the text of a refusal from the chat service.

import type { ChatRoom } from "../../native/types";

/** Newest activity first; rooms with equal times keep their order (the sort is stable). */
export function sortRooms(rooms: readonly ChatRoom[]): ChatRoom[] {
  return [...rooms].sort((a, b) => b.lastMessageAt - a.lastMessageAt);
}

/** A live message's effect on the room list: its room's time, and whether the room counts it as read. */
export interface RoomTouch {
  roomId: string;
  lastMessageAt: number;
  read: boolean;
}

/**
 * The room list after one live message: its room takes the message's time and an unread count of 0 (read) or one
 * more, then the list is sorted again. A message for a room that is not listed changes nothing.
 */
export function touchRoom(rooms: ChatRoom[], { roomId, lastMessageAt, read }: RoomTouch): ChatRoom[] {
  if (!rooms.some((room) => room._id === roomId)) return rooms;
  return sortRooms(
    rooms.map((room) => (room._id === roomId ? { ...room, lastMessageAt, unread: read ? 0 : room.unread + 1 } : room)),
  );
}

/** The local date of `now`, as a key that changes at midnight. */
export function localDay(now: Date): string {
  return `${now.getFullYear()}-${now.getMonth()}-${now.getDate()}`;
}

const TIME = new Intl.DateTimeFormat("fr-FR", { hour: "2-digit", minute: "2-digit" });
const DAY = new Intl.DateTimeFormat("fr-FR", { day: "numeric", month: "short" });

/** "09:05" for a time of today, "7 févr. 09:05" for any other day (never a year), "" for no time. */
export function messageTimeLabel(time: number | null | undefined, now: Date = new Date()): string {
  if (!time) return "";
  const date = new Date(time);
  const today =
    date.getDate() === now.getDate() && date.getMonth() === now.getMonth() && date.getFullYear() === now.getFullYear();
  return today ? TIME.format(date) : `${DAY.format(date)} ${TIME.format(date)}`;
}

const REFUSALS: Record<string, string> = {
  "messaging-excluded": "Votre accès à la messagerie est temporairement suspendu : vous pouvez lire, pas écrire.",
  "messaging-hours-closed": "La messagerie est fermée en dehors des horaires définis par l'établissement.",
};

/** The notice for an "error" frame of the chat service, by its code. */
export function chatRefusalText(code: unknown): string {
  return typeof code === "string" && Object.hasOwn(REFUSALS, code) ? REFUSALS[code] : "Message non envoyé.";
}
