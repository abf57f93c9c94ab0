// How the dashboard turns the platform's records into display text.

import { chatRoomLabel } from "../../shared/chatRoomLabel";
import type { ChatRoom, UserInfo } from "../../native/types";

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

// Elements whose start and end end the line (when it holds more than white space).
const BLOCKS = new Set([
  "address", "article", "aside", "blockquote", "caption", "dd", "details", "dialog", "div", "dl", "dt", "fieldset",
  "figcaption", "figure", "footer", "form", "h1", "h2", "h3", "h4", "h5", "h6", "header", "hgroup", "hr", "li", "main",
  "nav", "ol", "p", "pre", "section", "summary", "table", "tbody", "tfoot", "thead", "tr", "ul",
]);
// Elements whose contents are never read (noscript's is markup as text: the page parses with scripting on).
const DROPPED = new Set(["script", "style", "template", "head", "title", "noscript"]);
// The white space a line is trimmed of: the ASCII white space, the line tabulation and Unicode's other spaces and line
// separators, the no-break ones and U+FEFF included.
const TRIMMED_SPACE = "\\t\\n\\v\\f\\r \\u0085\\u00a0\\u1680\\u2000-\\u200a\\u2028\\u2029\\u202f\\u205f\\u3000\\ufeff";
const TRIM = new RegExp(`^[${TRIMMED_SPACE}]+|[${TRIMMED_SPACE}]+$`, "g");
const ASCII_SPACE = /[\t\n\f\r ]/;
// Characters that are not text: C0 controls other than white space, U+FFFE and U+FFFF.
const NOT_TEXT = /[\u0000-\u0008\u000b\u000e-\u001f\ufffe\uffff]/g;

/**
 * The text of an HTML fragment as a reader sees it rendered, in lines joined with "\n": the reading that the native
 * side gives desktop notifications too (poller::html_to_text), both held to tests/data/rich_text_cases.json.
 *
 * A template's content belongs to a document without a browsing context, so parsing there runs no script or handler
 * and loads no image: the platform's markup never comes alive. The contents of script, style, template, head, title
 * and noscript and the comments are dropped; a block element ends the line at its start and its end when the line
 * holds more than white space, <br> always ends it, cells of a row are separated by one space, and inside pre each
 * line feed ends it. Inside a line each run of ASCII white space is one space; each line is trimmed; no more than one
 * empty line in a row, none at either end.
 */
export function htmlToText(html: string | null | undefined): string {
  if (!html) return "";
  const template = document.createElement("template");
  template.innerHTML = html;

  const lines: string[] = [];
  let line = "";
  let blank = true; // the line holds only ASCII white space
  let pre = 0;
  const endLine = () => {
    lines.push(line.replace(TRIM, ""));
    line = "";
    blank = true;
  };
  const softBreak = () => {
    if (!blank) endLine();
  };
  const text = (data: string) => {
    for (const c of data.replace(NOT_TEXT, "")) {
      if (c === "\n" && pre > 0) {
        endLine();
      } else if (ASCII_SPACE.test(c)) {
        if (!line.endsWith(" ")) line += " ";
      } else {
        line += c;
        blank = false;
      }
    }
  };
  const walk = (parent: Node) => {
    let cells = 0;
    for (let node = parent.firstChild; node; node = node.nextSibling) {
      if (node instanceof Text) {
        text(node.data);
        continue;
      }
      if (!(node instanceof Element)) continue;
      const name = node.localName;
      if ((name === "td" || name === "th") && cells++ > 0) text(" ");
      if (DROPPED.has(name)) continue;
      if (name === "br") {
        endLine();
        continue;
      }
      const block = BLOCKS.has(name);
      if (block) softBreak();
      if (name === "pre") pre += 1;
      walk(node);
      if (name === "pre") pre -= 1;
      if (block) softBreak();
    }
  };
  walk(template.content);
  softBreak();

  const kept: string[] = [];
  for (const each of lines) if (each !== "" || (kept.length > 0 && kept[kept.length - 1] !== "")) kept.push(each);
  if (kept.length > 0 && kept[kept.length - 1] === "") kept.pop();
  return kept.join("\n");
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
