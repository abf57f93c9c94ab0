import { describe, expect, it } from "vitest";
import { darkerShade, mixColor, paleShade } from "../src/shared/theme/colorMix";

describe("colour mixing", () => {
  it.each([
    ["#2A9CC8", "#2280a4", "#e5f3f8"],
    ["ff8d2e", "#d17426", "#fff1e6"],
    ["#19aa4b", "#158b3e", "#e3f5e9"],
    ["#ffffff", "#d1d1d1", "#ffffff"],
    ["#000000", "#000000", "#e0e0e0"],
  ])("%s → darker %s, pale %s", (color, darker, pale) => {
    expect(darkerShade(color)).toBe(darker);
    expect(paleShade(color)).toBe(pale);
  });

  it.each(["#fff", "#ff8d2e80", "red", "rgb(1, 2, 3)", " #ffffff", "#ffffff ", "#ffffff\n", "##ffffff", "#gggggg", ""])(
    "refuses %j",
    (color) => {
      expect(mixColor(color, 0, 0.18)).toBeNull();
    },
  );

  it("rounds every channel value exactly, halves up", () => {
    // Integer arithmetic as the reference: 0.82·c and c + 0.88·(255 − c), rounded half up.
    for (let c = 0; c < 256; c++) {
      const hex = c.toString(16).padStart(2, "0");
      const dark = Math.floor((82 * c + 50) / 100).toString(16).padStart(2, "0");
      const pale = Math.floor((12 * c + 88 * 255 + 50) / 100).toString(16).padStart(2, "0");
      expect(darkerShade(`#${hex}${hex}${hex}`)).toBe(`#${dark}${dark}${dark}`);
      expect(paleShade(`#${hex}0000`)).toBe(`#${pale}e0e0`);
    }
  });
});
