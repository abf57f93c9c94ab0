import { fireEvent, render } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { BrandLogo } from "../src/shared/theme/BrandLogo";
import { FALLBACK_LOGO, logoCandidates } from "../src/shared/theme/logoCandidates";

const ILLUSTRATIONS = "/assets/themes/neo/img/illustrations";

describe("logoCandidates", () => {
  it.each([
    ["a plain address", "https://ent.fr", "https://ent.fr"],
    ["one trailing slash dropped", "https://ent.fr/", "https://ent.fr"],
    ["of two trailing slashes one stays", "https://ent.fr//", "https://ent.fr/"],
    ["a path inside the address stays in front", "https://ent.fr/sub", "https://ent.fr/sub"],
  ])("%s", (_case, server, base) => {
    expect(logoCandidates(server, "neo")).toEqual([
      `${base}${ILLUSTRATIONS}/logo-dashboard.png`,
      `${base}${ILLUSTRATIONS}/logo.png`,
      `${base}${ILLUSTRATIONS}/logo.svg`,
    ]);
  });

  it("uses the skin as received and needs both inputs", () => {
    expect(logoCandidates("https://e.fr", "a b")[0]).toBe("https://e.fr/assets/themes/a b/img/illustrations/logo-dashboard.png");
    expect(logoCandidates("", "neo")).toEqual([]);
    expect(logoCandidates("https://e.fr", "")).toEqual([]);
  });
});

describe("BrandLogo", () => {
  const src = () => document.querySelector("img")!.getAttribute("src");
  const fail = () => fireEvent.error(document.querySelector("img")!);

  it.each([
    ["no skin", "https://ent.fr", null],
    ["an empty skin", "https://ent.fr", ""],
    ["no address", "", "neo"],
  ])("shows our logo at once with %s", (_case, serverUrl, skin) => {
    render(<BrandLogo serverUrl={serverUrl} skin={skin} className="brand-logo" />);
    const img = document.querySelector("img")!;
    expect(img.getAttribute("src")).toBe(FALLBACK_LOGO);
    expect(img.className).toBe("brand-logo");
    expect(img.getAttribute("alt")).toBe("");
  });

  it("tries each candidate in turn, then falls back, and stops there", () => {
    const { rerender } = render(<BrandLogo serverUrl="https://ent.fr" skin="neo" className="brand-logo" />);
    expect(src()).toBe(`https://ent.fr${ILLUSTRATIONS}/logo-dashboard.png`);
    fail();
    fail();
    expect(src()).toBe(`https://ent.fr${ILLUSTRATIONS}/logo.svg`);
    // Inputs that give the same candidates keep the place.
    rerender(<BrandLogo serverUrl="https://ent.fr" skin="neo" className="brand-logo" />);
    expect(src()).toBe(`https://ent.fr${ILLUSTRATIONS}/logo.svg`);
    fail();
    expect(src()).toBe(FALLBACK_LOGO);
    fail();
    expect(src()).toBe(FALLBACK_LOGO);
  });

  it("starts again at the first candidate when the skin changes", () => {
    const { rerender } = render(<BrandLogo serverUrl="https://ent.fr" skin="neo" className="brand-logo" />);
    fail();
    fail();
    fail();
    expect(src()).toBe(FALLBACK_LOGO);
    rerender(<BrandLogo serverUrl="https://ent.fr" skin="retro" className="brand-logo" />);
    expect(src()).toBe("https://ent.fr/assets/themes/retro/img/illustrations/logo-dashboard.png");
    fail();
    expect(src()).toBe("https://ent.fr/assets/themes/retro/img/illustrations/logo.png");
  });
});
