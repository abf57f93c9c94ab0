import { describe, expect, it } from "vitest";
import type { EntTheme } from "../src/native/types";
import { applyTheme } from "../src/shared/theme/themeApplier";

const HANDLES = ["--primary", "--primary-dark", "--secondary", "--secondary-dark", "--secondary-pale"];

function theme(partial: Partial<EntTheme>): EntTheme {
  return { skin: null, headerColor: null, siderColor: null, primaryColor: null, secondaryColor: null, ...partial };
}

function applied(): Record<string, string> {
  const root = document.documentElement;
  const out: Record<string, string> = {};
  for (const name of [...HANDLES, "--primary-pale"]) {
    const value = root.style.getPropertyValue(name);
    if (value !== "") out[name] = value;
  }
  const skin = root.getAttribute("data-ent-skin");
  if (skin !== null) out.skin = skin;
  return out;
}

describe("applyTheme", () => {
  it.each<[string, Partial<EntTheme>, Record<string, string>]>([
    [
      "both colours and a skin",
      { skin: "neo", primaryColor: "#19aa4b", secondaryColor: "#2A9CC8", headerColor: "#111111" },
      {
        "--primary": "#19aa4b",
        "--primary-dark": "#158b3e",
        "--secondary": "#2A9CC8",
        "--secondary-dark": "#2280a4",
        "--secondary-pale": "#e5f3f8",
        skin: "neo",
      },
    ],
    ["a colour without #, kept as written", { primaryColor: "ff8d2e" }, { "--primary": "ff8d2e", "--primary-dark": "#d17426" }],
    ["a short colour: base only", { secondaryColor: "#fff" }, { "--secondary": "#fff" }],
    ["a colour name: base only", { primaryColor: "teal" }, { "--primary": "teal" }],
    ["empty primary, secondary alone", { primaryColor: "", secondaryColor: "#000000" }, {
      "--secondary": "#000000",
      "--secondary-dark": "#000000",
      "--secondary-pale": "#e0e0e0",
    }],
    ["skin with null colours", { skin: "neo" }, { skin: "neo" }],
    ["empty skin", { skin: "", primaryColor: "#000000" }, { "--primary": "#000000", "--primary-dark": "#000000" }],
    ["every field null", {}, {}],
  ])("%s", (_case, partial, expected) => {
    // Start from a fully themed root so that removals show.
    applyTheme(theme({ skin: "old", primaryColor: "#123456", secondaryColor: "#654321" }));
    applyTheme(theme(partial));
    expect(applied()).toEqual(expected);
  });

  it("restores the style sheet's colours when called with nothing", () => {
    applyTheme(theme({ skin: "neo", primaryColor: "#19aa4b", secondaryColor: "#2a9cc8" }));
    applyTheme(null);
    expect(applied()).toEqual({});
    expect(document.documentElement.hasAttribute("data-ent-skin")).toBe(false);
  });
});
