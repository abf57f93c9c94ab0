import { describe, expect, it } from "vitest";
import { normalizeServerUrl } from "../src/shared/platforms/normalizeServerUrl";

describe("normalizeServerUrl", () => {
  it.each([
    ["blanks, upper-case scheme and host, trailing slash", "  HTTPS://Ent.Example.FR/  ", "https://ent.example.fr"],
    ["no scheme gets https", "ent.example.fr", "https://ent.example.fr"],
    ["typed http stays http", "http://127.0.0.1:47801/", "http://127.0.0.1:47801"],
    ["mixed-case http scheme", "HtTp://A.fr", "http://a.fr"],
    ["only the last of two slashes goes", "https://a.fr//", "https://a.fr/"],
    ["default port dropped, path kept", "https://a.fr:443/ent/", "https://a.fr/ent"],
    ["other port kept", "a.fr:8443", "https://a.fr:8443"],
    ["internationalised host in ASCII", "https://élève.fr", "https://xn--lve-6lad.fr"],
    ["path characters percent-encoded", "https://a.fr/mon ent", "https://a.fr/mon%20ent"],
    ["Unicode spaces and line ends trimmed", "\u2003\tent.fr\n\u3000", "https://ent.fr"],
    ["blank inside the host", "https://exa mple.fr", ""],
    ["scheme alone", "https://", ""],
    ["only blanks", " \t\n\u00a0", ""],
    ["empty", "", ""],
  ])("%s", (_case, input, expected) => {
    expect(normalizeServerUrl(input)).toBe(expected);
  });

  it("treats nothing as the empty text", () => {
    expect(normalizeServerUrl(undefined)).toBe("");
    expect(normalizeServerUrl(null)).toBe("");
  });

  it("is stable: a normalised address normalises to itself", () => {
    for (const input of ["HTTPS://A.fr/", "a.fr:8443/x/", "https://élève.fr/"]) {
      const once = normalizeServerUrl(input);
      expect(normalizeServerUrl(once)).toBe(once);
    }
  });
});
