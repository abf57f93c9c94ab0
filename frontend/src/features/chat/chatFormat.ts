// The chat screen's small rules: what it reads of a live message, the order of the room list, the time shown beside a
// room or under a message, and the text of a refusal from the chat service.

import type { ChatMessage, ChatRoom } from "../../native/types";

/** What the screen reads of a live message: the message as the thread shows it, and its time when it has one. */
export interface LiveMessage {
  message: ChatMessage;
  createdAt: number | null;
}

const isNumber = (value: unknown): value is number => typeof value === "number" && Number.isFinite(value);
const textOrNull = (value: unknown): string | null => (typeof value === "string" ? value : null);

/**
 * The payload of a "chat-message" event, passed on as the chat service sent it (any JSON value), read as far as it
 * goes: a message needs a text `_id` and `roomId`, and anything else is no message. Of the other keys, a value of
 * another type than the message's own counts as absent: no sender, no body (shown deleted), no time, and a `seq` of 0,
 * as the history reads a message without one.
 */
export function readLiveMessage(payload: unknown): LiveMessage | null {
  if (typeof payload !== "object" || payload === null || Array.isArray(payload)) return null;
  const m = payload as Record<string, unknown>;
  if (typeof m._id !== "string" || typeof m.roomId !== "string") return null;
  const createdAt = isNumber(m.createdAt) ? m.createdAt : null;
  return {
    message: {
      _id: m._id,
      roomId: m.roomId,
      seq: isNumber(m.seq) ? m.seq : 0,
      senderId: typeof m.senderId === "string" ? m.senderId : "",
      senderName: textOrNull(m.senderName),
      body: textOrNull(m.body),
      createdAt: createdAt ?? 0,
      deletedAt: isNumber(m.deletedAt) ? m.deletedAt : null,
    },
    createdAt,
  };
}

/** Newest activity first; rooms with equal times keep their order (the sort is stable). */
export function sortRooms(rooms: readonly ChatRoom[]): ChatRoom[] {
  return [...rooms].sort((a, b) => b.lastMessageAt - a.lastMessageAt);
}

/**
 * A live message's effect on the room list: its room's time (null: the message has none), and whether the room counts
 * it as read.
 */
export interface RoomTouch {
  roomId: string;
  lastMessageAt: number | null;
  read: boolean;
}

/**
 * The room list after one live message: its room takes the message's time, when it has one, and an unread count of 0
 * (read) or one more, then the list is sorted again. A message for a room that is not listed changes nothing.
 */
export function touchRoom(rooms: ChatRoom[], { roomId, lastMessageAt, read }: RoomTouch): ChatRoom[] {
  if (!rooms.some((room) => room._id === roomId)) return rooms;
  return sortRooms(
    rooms.map((room) =>
      room._id === roomId
        ? { ...room, lastMessageAt: lastMessageAt ?? room.lastMessageAt, unread: read ? 0 : room.unread + 1 }
        : room,
    ),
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
