import { describe, expect, it, vi } from "vitest";
import { CUSTOM_HOSTS_KEY, readCustomHosts, rememberCustomHost } from "../src/shared/platforms/customHosts";

vi.mock("../src/shared/platforms/platformList", async () => ({
  RAW_PLATFORMS: (await import("./support/platformFixture")).FIXTURE_PLATFORMS,
}));

const stored = () => JSON.parse(window.localStorage.getItem(CUSTOM_HOSTS_KEY) ?? "null");

describe("reading the custom-host store", () => {
  it.each([
    ["no entry", null, []],
    ["not JSON", "[oops", []],
    ["not an array", '{"0":"https://a.fr"}', []],
    ["a bare text", '"https://a.fr"', []],
    ["texts mixed with other values", '["https://a.fr", 3, null, {"u":1}, "b.fr", ["c"]]', ["https://a.fr", "b.fr"]],
  ])("%s", (_case, raw, expected) => {
    if (raw !== null) window.localStorage.setItem(CUSTOM_HOSTS_KEY, raw);
    expect(readCustomHosts()).toEqual(expected);
  });

  it("gives nothing when storage itself fails", () => {
    vi.spyOn(Storage.prototype, "getItem").mockImplementation(() => {
      throw new Error("SecurityError");
    });
    expect(readCustomHosts()).toEqual([]);
  });
});

describe("rememberCustomHost", () => {
  it("keeps the last five typed addresses, most recent first, normalised", () => {
    for (const host of ["un.fr", "deux.fr", "trois.fr", "quatre.fr", "cinq.fr", " HTTPS://Six.FR/ "]) rememberCustomHost(host);
    expect(stored()).toEqual(["https://six.fr", "https://cinq.fr", "https://quatre.fr", "https://trois.fr", "https://deux.fr"]);
  });

  it("moves an address saved again to the front without duplicating it", () => {
    window.localStorage.setItem(CUSTOM_HOSTS_KEY, JSON.stringify(["https://a.fr", "https://b.fr", 7, "https://c.fr"]));
    rememberCustomHost("https://c.fr/");
    expect(stored()).toEqual(["https://c.fr", "https://a.fr", "https://b.fr"]);
  });

  it.each([
    ["a built-in address, written another way", "  AZURINE.example "],
    ["a development row", "http://127.0.0.1:47801/"],
    ["an empty text", "  "],
    ["an address that does not parse", "https://a b.fr"],
  ])("stores nothing for %s", (_case, address) => {
    rememberCustomHost(address);
    expect(window.localStorage.getItem(CUSTOM_HOSTS_KEY)).toBeNull();
  });

  it("ignores a failure to write", () => {
    vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new Error("QuotaExceededError");
    });
    expect(() => rememberCustomHost("https://a.fr")).not.toThrow();
  });
});
