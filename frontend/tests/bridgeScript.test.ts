// The script that the native side injects into the local page as window.__korvane: calls
// go out as {cmd, args, token} and come back as the JSON text of {ok} or {err}; event deliveries
// reach the page's callbacks unless their listener was dropped.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
// @ts-ignore -- the front end's type check knows no Node modules; Vitest runs under Node.
import { readFileSync } from "node:fs";

// The script's text, as the program embeds it (Vitest runs in the front end's folder).
const bridgeSource: string = readFileSync("../src/framework/bridge.js", "utf8");

type Answer = (message: { cmd: string; args: unknown }) => string;

let answer: Answer;
let posted: Array<{ cmd: string; args: unknown }>;

function inject(withPort = true) {
  const w = window as any;
  w.webkit = withPort
    ? {
        messageHandlers: {
          korvane: {
            postMessage: (message: { cmd: string; args: unknown }) => {
              posted.push(message);
              return Promise.resolve(answer(message));
            },
          },
        },
      }
    : undefined;
  // Each test gets a fresh window property: the script defines it non-configurable.
  new Function("window", bridgeSource)(w.__testWindow);
  return w.__testWindow.__korvane;
}

// A window of the test's own, whose message handler is the one inject() sets up.
function freshWindow() {
  (window as any).__testWindow = {};
  Object.defineProperty((window as any).__testWindow, "webkit", { get: () => (window as any).webkit });
}

beforeEach(() => {
  posted = [];
  answer = () => JSON.stringify({ ok: null });
  freshWindow();
});
afterEach(() => {
  delete (window as any).webkit;
});

describe("the injected bridge", () => {
  it("posts {cmd, args, token} with args copied as JSON, an empty object when none", async () => {
    const bridge = inject();
    await bridge.invoke("get_dashboard");
    await bridge.invoke("login", { serverUrl: "https://ent.fr", skipped: undefined, when: new Date(0) });
    await bridge.invoke(42, null);
    // Every call carries the window's secret (here the placeholder the program replaces).
    const token = "@BRIDGE_TOKEN@";
    expect(posted).toEqual([
      { cmd: "get_dashboard", args: {}, token },
      { cmd: "login", args: { serverUrl: "https://ent.fr", when: "1970-01-01T00:00:00.000Z" }, token },
      { cmd: "42", args: {}, token },
    ]);
  });

  it("resolves with ok, rejects with err unchanged, and keeps the written key order", async () => {
    const bridge = inject();
    answer = (m) => (m.cmd === "bad" ? '{"err":"Aucune session active"}' : '{"ok":{"z":1,"a":[true,null]}}');
    const value = await bridge.invoke("good");
    expect(value).toEqual({ z: 1, a: [true, null] });
    expect(Object.keys(value)).toEqual(["z", "a"]);
    await expect(bridge.invoke("bad")).rejects.toBe("Aucune session active");
    answer = () => "null";
    await expect(bridge.invoke("x")).rejects.toBe("no answer");
  });

  it("delivers events to registered callbacks, once-callbacks once, dropped listeners never", () => {
    const bridge = inject();
    const seen: unknown[] = [];
    const every = bridge.transformCallback((p: unknown) => seen.push(["every", p]));
    const once = bridge.transformCallback((p: unknown) => seen.push(["once", p]), true);
    bridge.__dispatch("tick", 1, [
      [10, every],
      [11, once],
    ]);
    bridge.__dispatch("tick", 2, [
      [10, every],
      [11, once],
    ]);
    bridge.unregisterListener("tick", 10);
    bridge.__dispatch("tick", 3, [[10, every]]);
    expect(seen).toEqual([
      ["every", { event: "tick", id: 10, payload: 1 }],
      ["once", { event: "tick", id: 11, payload: 1 }],
      ["every", { event: "tick", id: 10, payload: 2 }],
    ]);
  });

  it("keeps delivering when one callback throws", () => {
    const bridge = inject();
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    const seen: number[] = [];
    const bad = bridge.transformCallback(() => {
      throw new Error("boom");
    });
    const good = bridge.transformCallback((p: { payload: number }) => seen.push(p.payload));
    bridge.__dispatch("e", 7, [
      [1, bad],
      [2, good],
    ]);
    expect(seen).toEqual([7]);
    expect(error).toHaveBeenCalled();
  });

  it("is frozen, defined once, and absent without the message handler", () => {
    const bridge = inject();
    expect(Object.isFrozen(bridge)).toBe(true);
    new Function("window", bridgeSource)((window as any).__testWindow);
    expect((window as any).__testWindow.__korvane).toBe(bridge);
    freshWindow();
    expect(inject(false)).toBeUndefined();
  });
});
