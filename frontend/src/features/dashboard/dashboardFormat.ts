// How the dashboard turns the platform's records into display text.

import { chatRoomLabel } from "../../shared/chatRoomLabel";
import type { ChatRoom, UserInfo } from "../../native/types";

export { htmlToText } from "./richText";

export const DASHBOARD_LIST_LIMIT = 5;

/** "HH:MM" after the first "T" that introduces a time; the whole text when there is none. Never converted. */
export function timeOfDay(dateTime: string | null | undefined): string {
  const text = dateTime ?? "";
  const match = /T(\d{2}:\d{2})/.exec(text);
  return match ? match[1] : text;
}

const DUE_DATE_FORMAT: Intl.DateTimeFormatOptions = { weekday: "short", day: "numeric", month: "short" };

// Built on first use and kept: a format costs far more to build than to use, and each dashboard formats several dates.
let dueDateFormat: Intl.DateTimeFormat | null = null;
function dueDateFormatter(): Intl.DateTimeFormat {
  dueDateFormat ??= new Intl.DateTimeFormat("fr-FR", DUE_DATE_FORMAT);
  return dueDateFormat;
}

/** A due date in the local time zone, French style ("lun. 10 mars"); the text as received when it is no date. */
export function formatDueDate(dueDate: string): string {
  try {
    const date = new Date(dueDate);
    if (Number.isNaN(date.getTime())) return dueDate;
    return dueDateFormatter().format(date);
  } catch {
    return dueDate;
  }
}

/**
 * The day of a course that is not today, in the due dates' format ("mar. 15 déc."); null for a course today or a
 * start without a readable date. The day is the one the platform wrote, like the times: no time-zone conversion.
 */
export function courseDay(startDate: string | null | undefined, now: Date = new Date()): string | null {
  const match = /^(\d{4})-(\d{2})-(\d{2})/.exec(startDate ?? "");
  if (!match) return null;
  const [year, month, day] = [Number(match[1]), Number(match[2]), Number(match[3])];
  if (year === now.getFullYear() && month === now.getMonth() + 1 && day === now.getDate()) return null;
  const date = new Date(year, month - 1, day);
  if (date.getMonth() !== month - 1) return null; // no such day
  return dueDateFormatter().format(date);
}

/** The next course's time line: "HH:MM – HH:MM", after its day when that is not today. */
export function courseTimeLine(course: { startDate: string; endDate: string }, now: Date = new Date()): string {
  const times = `${timeOfDay(course.startDate)} – ${timeOfDay(course.endDate)}`;
  const day = courseDay(course.startDate, now);
  return day === null ? times : `${day}, ${times}`;
}

/** Rooms with unread messages, the most recent first (ties keep the platform's order), at most five. */
export function unreadRooms(rooms: readonly ChatRoom[] | null | undefined): ChatRoom[] {
  return (rooms ?? [])
    .filter((room) => room.unread > 0)
    .sort((a, b) => (b.lastMessageAt ?? 0) - (a.lastMessageAt ?? 0))
    .slice(0, DASHBOARD_LIST_LIMIT);
}

export function displayName(user: Pick<UserInfo, "firstName" | "username"> | null | undefined): string {
  return user?.firstName ?? user?.username ?? "Bienvenue";
}

export { chatRoomLabel };
