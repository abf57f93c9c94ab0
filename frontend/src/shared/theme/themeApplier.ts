// Puts a platform's colours on the page's root element, where they override the style sheet's accent colours for
// the whole page, and marks the root with the platform's skin. Called with nothing, it restores the sheet's colours.

import type { EntTheme } from "../../native/types";
import { darkerShade, paleShade } from "./colorMix";

function nonEmpty(value: string | null | undefined): string | null {
  return typeof value === "string" && value !== "" ? value : null;
}

export function applyTheme(theme: EntTheme | null | undefined): void {
  const root = document.documentElement;
  const primary = nonEmpty(theme?.primaryColor);
  const secondary = nonEmpty(theme?.secondaryColor);
  // The base colours go in exactly as the platform wrote them; only the shades need a colour we can read.
  const properties: Array<[string, string | null]> = [
    ["--primary", primary],
    ["--primary-dark", primary && darkerShade(primary)],
    ["--secondary", secondary],
    ["--secondary-dark", secondary && darkerShade(secondary)],
    ["--secondary-pale", secondary && paleShade(secondary)],
  ];
  for (const [name, value] of properties) {
    if (value) root.style.setProperty(name, value);
    else root.style.removeProperty(name);
  }
  const skin = nonEmpty(theme?.skin);
  if (skin) root.setAttribute("data-ent-skin", skin);
  else root.removeAttribute("data-ent-skin");
}
