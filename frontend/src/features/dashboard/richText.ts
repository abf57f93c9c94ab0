// The page's reading of the platform's rich text. No React here: the same module is bundled on its own to hold the
// reading against the native one inside the program's web view.

// Elements whose start and end end the line (when it holds more than white space).
const BLOCKS = new Set([
  "address", "article", "aside", "blockquote", "caption", "dd", "details", "dialog", "div", "dl", "dt", "fieldset",
  "figcaption", "figure", "footer", "form", "h1", "h2", "h3", "h4", "h5", "h6", "header", "hgroup", "hr", "li", "main",
  "nav", "ol", "p", "pre", "section", "summary", "table", "tbody", "tfoot", "thead", "tr", "ul",
]);
// Elements whose contents are never read.
const DROPPED = new Set(["script", "style", "template", "head", "title", "noscript"]);
// The elements that own list items (their items' marks count from them).
const LISTS = new Set(["ul", "ol", "menu", "dir"]);
// The white space a line is trimmed of: the ASCII white space, the line tabulation and Unicode's other spaces and line
// separators, the no-break ones and U+FEFF included.
const TRIMMED_SPACE = "\\t\\n\\v\\f\\r \\u0085\\u00a0\\u1680\\u2000-\\u200a\\u2028\\u2029\\u202f\\u205f\\u3000\\ufeff";
const TRIM = new RegExp(`^[${TRIMMED_SPACE}]+|[${TRIMMED_SPACE}]+$`, "g");
const ASCII_SPACE = /[\t\n\f\r ]/;
const ASCII_SPACE_ONLY = /^[\t\n\f\r ]*$/;
// Characters that are not text: controls other than white space, noncharacters (U+FDD0 to U+FDEF and the last two of
// every plane), and U+10FFFD, which the native reading gives its parser in place of them.
const PLANE_ENDS = Array.from({ length: 17 }, (_, plane) => `\\u{${(plane * 0x10000 + 0xfffe).toString(16)}}-\\u{${(plane * 0x10000 + 0xffff).toString(16)}}`);
const NOT_TEXT = new RegExp(`[\\u{0}-\\u{8}\\u{b}\\u{e}-\\u{1f}\\u{7f}-\\u{9f}\\u{fdd0}-\\u{fdef}\\u{10fffd}${PLANE_ENDS.join("")}]`, "gu");
const INT32_MAX = 2 ** 31 - 1;

/** An attribute's value read by the standard's rules for parsing integers ("  +3x" is 3); null when it holds none. */
function integerAttribute(element: Element, name: string): number | null {
  const match = /^[\t\n\f\r ]*([-+]?)(\d+)/.exec(element.getAttribute(name) ?? "");
  if (!match) return null;
  const value = Number(match[2]) * (match[1] === "-" ? -1 : 1);
  return value > INT32_MAX || value < -INT32_MAX - 1 ? null : value;
}

interface List {
  ordered: boolean;
  next: number;
  step: number;
}

interface Frame {
  element: Element | null; // null for the body
  next: ChildNode | null;
  cells: number;
}

/**
 * The text of an HTML fragment as a reader sees it rendered, in lines joined with "\n": the reading that the native
 * side gives desktop notifications too (poller::html_to_text, src/poller/html_text.hpp, which says it in full), both
 * held to tests/data/rich_text_cases.json.
 *
 * The fragment is parsed as a page's body parses it, in a document without a browsing context
 * (`createHTMLDocument`'s), so parsing runs no script or handler and loads no image: the platform's markup never comes
 * alive. The tree is then walked with an explicit stack, so no nesting exhausts the call stack:
 * - the contents of script, style, template, head, title and noscript are dropped (comments are not text);
 * - a block element ends the line at its start and its end when the line holds more than ASCII white space (a line of
 *   white space alone is forgotten there), <br> always ends it, the second and later cells of a row are preceded by
 *   one space;
 * - a list item's line starts with its mark: two spaces for each list (ul, ol, menu, dir) around it beyond the first,
 *   then "• ", or "N. " in an ol, counting from its start (1 by default, or the number of its li children when
 *   reversed), down when reversed, an li's value giving its own number; start and value are read as the standard's
 *   integers and ignored when they are none; a mark whose item ends before any text goes, a line of a mark alone is
 *   the mark without its space;
 * - outside pre each run of ASCII white space is one space and each line is trimmed of Unicode white space (the mark
 *   put in front after); inside pre the text stays as written (no collapse, no trim, a form feed is a space), each
 *   line feed ends the line, and a line of white space alone is empty;
 * - C0 controls other than white space, U+FFFE and U+FFFF are dropped; no more than one empty line in a row, none at
 *   either end.
 * The native side reads only the source's head (its first 32 KiB, up to its 2,048th tag); the page reads it all.
 */
export function htmlToText(html: string | null | undefined): string {
  if (!html) return "";
  const doc = document.implementation.createHTMLDocument("");
  doc.body.innerHTML = html;

  const lines: string[] = [];
  let content = "";
  let mark = "";
  let blank = true; // the line holds only ASCII white space
  let verbatim = false; // the line holds text written inside pre
  let pre = 0;
  const lists: List[] = [];

  const endLine = () => {
    const line = verbatim ? (ASCII_SPACE_ONLY.test(content) ? "" : content) : content.replace(TRIM, "");
    lines.push(line === "" ? mark.trimEnd() : mark + line);
    content = "";
    mark = "";
    blank = true;
    verbatim = false;
  };
  const softBreak = () => {
    if (!blank) {
      endLine();
    } else {
      content = "";
      verbatim = false;
    }
  };
  const text = (data: string) => {
    for (const c of data.replace(NOT_TEXT, "")) {
      if (pre > 0) {
        if (c === "\n") {
          endLine();
          continue;
        }
        content += c === "\f" || c === "\r" ? " " : c;
        verbatim = true;
        if (!ASCII_SPACE.test(c)) blank = false;
      } else if (ASCII_SPACE.test(c)) {
        if (!content.endsWith(" ")) content += " ";
      } else {
        content += c;
        blank = false;
      }
    }
  };
  const itemMark = (item: Element): string => {
    const indent = "  ".repeat(Math.max(lists.length - 1, 0));
    const list = lists.length > 0 ? lists[lists.length - 1] : undefined;
    if (!list?.ordered) return `${indent}• `;
    const n = integerAttribute(item, "value") ?? list.next;
    list.next = n + list.step;
    return `${indent}${n}. `;
  };
  const leave = (element: Element) => {
    const name = element.localName;
    if (name === "pre") pre -= 1;
    if (LISTS.has(name)) lists.pop();
    if (name === "li") {
      softBreak();
      mark = "";
    } else if (BLOCKS.has(name)) {
      softBreak();
    }
  };

  const stack: Frame[] = [{ element: null, next: doc.body.firstChild, cells: 0 }];
  while (stack.length > 0) {
    const frame = stack[stack.length - 1];
    const node = frame.next;
    if (!node) {
      if (frame.element) leave(frame.element);
      stack.pop();
      continue;
    }
    frame.next = node.nextSibling;
    if (node.nodeType === Node.TEXT_NODE || node.nodeType === Node.CDATA_SECTION_NODE) {
      text((node as CharacterData).data);
      continue;
    }
    if (node.nodeType !== Node.ELEMENT_NODE) continue;
    const element = node as Element;
    const name = element.localName;
    if ((name === "td" || name === "th") && frame.cells++ > 0) text(" ");
    if (DROPPED.has(name)) continue;
    if (name === "br") {
      endLine();
      continue;
    }
    if (name === "li") {
      softBreak();
      mark = itemMark(element);
    } else if (BLOCKS.has(name)) {
      softBreak();
    }
    if (name === "pre") pre += 1;
    if (name === "ol") {
      const reversed = element.hasAttribute("reversed");
      const items = reversed ? Array.from(element.children).filter((child) => child.localName === "li").length : 1;
      lists.push({ ordered: true, next: integerAttribute(element, "start") ?? items, step: reversed ? -1 : 1 });
    } else if (LISTS.has(name)) {
      lists.push({ ordered: false, next: 1, step: 1 });
    }
    stack.push({ element, next: element.firstChild, cells: 0 });
  }
  softBreak();

  const kept: string[] = [];
  for (const each of lines) if (each !== "" || (kept.length > 0 && kept[kept.length - 1] !== "")) kept.push(each);
  if (kept.length > 0 && kept[kept.length - 1] === "") kept.pop();
  return kept.join("\n");
}
