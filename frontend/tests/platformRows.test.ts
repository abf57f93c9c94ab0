import { describe, expect, it } from "vitest";
import { RAW_PLATFORMS } from "../src/shared/platforms/platformList";
import { builtInPlatforms, normalizeRawPlatform } from "../src/shared/platforms/platformRows";

describe("row normaliser", () => {
  it.each([
    [
      "a full row: address normalised, logo moved under /ent/, extra keys carried",
      {
        id: "azurine",
        name: "Azurine (Var)",
        url: "HTTPS://Azurine.example/",
        icon: "assets/platforms/azurine.svg",
        matrixUrl: "https://m.example",
        visioUrlTemplate: "https://v.example/{room}",
        source: "x",
        other: 1,
      },
      {
        id: "azurine",
        name: "Azurine (Var)",
        url: "https://azurine.example",
        icon: "/ent/platforms/azurine.svg",
        matrixUrl: "https://m.example",
        visioUrlTemplate: "https://v.example/{room}",
      },
    ],
    ["a numeric id becomes text", { id: 7, name: "Sept", url: "sept.example" }, { id: "7", name: "Sept", url: "https://sept.example" }],
    ["an icon outside assets/ is dropped", { id: "a", name: "A", url: "https://a.example", icon: "/ent/a.svg" }, { id: "a", name: "A", url: "https://a.example" }],
    ["non-text extras are dropped", { id: "a", name: "A", url: "https://a.example", matrixUrl: 3 }, { id: "a", name: "A", url: "https://a.example" }],
    ["no id", { name: "A", url: "https://a.example" }, null],
    ["empty id", { id: "", name: "A", url: "https://a.example" }, null],
    ["no name", { id: "a", url: "https://a.example" }, null],
    ["an address that does not parse", { id: "a", name: "A", url: "https://a b" }, null],
    ["an address that is not text", { id: "a", name: "A", url: 42 }, null],
  ])("%s", (_case, raw, expected) => {
    expect(normalizeRawPlatform(raw)).toEqual(expected);
  });

  it("keeps every shipped row, in order, with unique ids", () => {
    const rows = builtInPlatforms();
    expect(rows.map((row) => row.id)).toEqual(RAW_PLATFORMS.map((row) => row.id));
    expect(new Set(rows.map((row) => row.id)).size).toBe(rows.length);
    expect(rows.filter((row) => row.icon === "/ent/platforms/vardel.svg")).toHaveLength(3);
  });
});
