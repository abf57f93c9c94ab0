// The one form of a platform address. Built-in rows, remembered addresses, the configured address and what the
// picker reports all pass through here, so two spellings of one address compare equal as plain text.

const SCHEME = /^https?:\/\//i;

export function normalizeServerUrl(input?: string | null): string {
  // String.prototype.trim strips blanks, tabs, line ends and every other Unicode space character.
  const text = (input ?? "").trim();
  if (text === "") return "";
  // A typed "http://" stays on http; anything without a scheme gets the secure one.
  const candidate = SCHEME.test(text) ? text : `https://${text}`;
  let href: string;
  try {
    href = new URL(candidate).href;
  } catch {
    return "";
  }
  // Only one trailing "/" goes: "https://a//" keeps the first of the two.
  return href.endsWith("/") ? href.slice(0, -1) : href;
}
