/// <reference types="vite/client" />
// The built-in platform list against the files it names: a row whose logo file is missing would show a broken
// image in the picker, and a stray file would be embedded for nothing.

import { describe, expect, it } from "vitest";
import { RAW_PLATFORMS } from "../src/shared/platforms/platformList";

const publicFiles = Object.keys(import.meta.glob("../public/**/*")).map((key) => key.slice("../public/".length));
const logoFiles = publicFiles
  .filter((path) => path.startsWith("ent/platforms/"))
  .map((path) => path.slice("ent/platforms/".length));
const svgTexts = import.meta.glob<string>("../public/ent/**/*.svg", { query: "?raw", import: "default", eager: true });
const svgText = (path: string): string => svgTexts[`../public/${path}`];

const DEFAULT_LOGO = "assets/platforms/vardel.svg";
const platformRows = RAW_PLATFORMS.slice(0, 36);
const devRows = RAW_PLATFORMS.slice(36);
const fileOf = (icon: string): string => icon.slice("assets/platforms/".length);

describe("built-in platform list", () => {
  it("holds 36 platform rows then 2 development rows, with unique ids and addresses", () => {
    expect(RAW_PLATFORMS).toHaveLength(38);
    expect(new Set(RAW_PLATFORMS.map((row) => row.id)).size).toBe(38);
    expect(new Set(RAW_PLATFORMS.map((row) => row.url)).size).toBe(38);
    for (const row of RAW_PLATFORMS) {
      expect(row.id).toMatch(/^[a-z0-9-]+$/);
      expect(row.name.trim()).toBe(row.name);
    }
  });

  it("names each platform with the area it serves and gives an https address without a path", () => {
    for (const row of platformRows) {
      expect(row.name, row.id).toMatch(/^\S.*\S \([^()]+\)$/);
      const url = new URL(row.url);
      expect(url.protocol, row.id).toBe("https:");
      expect(`${url.origin}`, row.id).toBe(row.url);
      expect(row.source, row.id).toBeUndefined();
      expect(row.icon, row.id).toMatch(/^assets\/platforms\/[a-z0-9-]+\.(svg|png|webp)$/);
    }
  });

  it("ends with the development rows on the demo platform's loopback ports", () => {
    expect(devRows.map((row) => row.url)).toEqual(["http://127.0.0.1:47801", "http://127.0.0.1:47802"]);
    for (const row of devRows) {
      expect(row.name.startsWith("Développement — ")).toBe(true);
      expect(row.source).toBe("manual");
      expect(row.icon).toBeUndefined();
    }
  });

  it("keeps the two development rows apart where a narrow window cuts their names", () => {
    expect(devRows[0].name.slice(0, 20)).not.toBe(devRows[1].name.slice(0, 20));
  });

  it("gives 33 platforms a logo file of their own and 3 the engine's default logo", () => {
    const own = platformRows.map((row) => row.icon!).filter((icon) => icon !== DEFAULT_LOGO);
    expect(platformRows.length - own.length).toBe(3);
    expect(new Set(own).size).toBe(33);
    const kinds = own.map((icon) => icon.split(".").pop());
    expect(kinds.filter((kind) => kind === "svg")).toHaveLength(15);
    expect(kinds.filter((kind) => kind === "png")).toHaveLength(17);
    expect(kinds.filter((kind) => kind === "webp")).toHaveLength(1);
  });

  it("names exactly the logo files that are embedded", () => {
    const named = new Set(platformRows.map((row) => fileOf(row.icon!)));
    expect([...named].sort()).toEqual([...logoFiles].sort());
    expect(logoFiles).toHaveLength(34);
  });

  it("has exactly one platform logo with the same contents as the default logo", () => {
    const defaultText = svgText("ent/platforms/vardel.svg");
    const sharing = platformRows
      .map((row) => row.icon!)
      .filter((icon) => icon !== DEFAULT_LOGO && icon.endsWith(".svg"))
      .filter((icon) => svgText(`ent/platforms/${fileOf(icon)}`) === defaultText);
    expect(sharing).toHaveLength(1);
  });
});

describe("public folder", () => {
  it("holds the two application logos, the default logo and the 33 platform logos, nothing else", () => {
    expect(publicFiles).toHaveLength(36);
    expect(publicFiles).toEqual(expect.arrayContaining(["ent/logo-korvane.svg", "ent/logo-korvane-512.png"]));
  });

  it("draws the application logo on a 100 × 100 view box at 200 × 200, disc and ring in their colours", () => {
    const logo = svgText("ent/logo-korvane.svg");
    expect(logo).toMatch(/<svg [^>]*width="200" height="200" viewBox="0 0 100 100"/);
    expect(logo).toMatch(/<circle [^>]*fill="#E3DBDB" stroke="#000080" stroke-width="5"/);
  });
});
