// The script that the native side injects into the local page as window.__korvane: calls
// go out as {cmd, args, token, call} and come back as the JSON text of {ok} or {err}, as the reply or, when the
// reply is null, handed later to __answer by the call's id; event deliveries reach the page's callbacks unless
// their listener was dropped.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
// @ts-ignore -- the front end's type check knows no Node modules; Vitest runs under Node.
import { readFileSync } from "node:fs";

// The script's text, as the program embeds it (Vitest runs in the front end's folder).
const bridgeSource: string = readFileSync("../src/framework/bridge.js", "utf8");

type Message = { cmd: string; args: unknown; call: string };
type Answer = (message: Message) => string | null;

let answer: Answer;
let posted: Message[];

function inject(withPort = true) {
  const w = window as any;
  w.webkit = withPort
    ? {
        messageHandlers: {
          korvane: {
            postMessage: (message: Message) => {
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
    const call = expect.any(String);
    expect(posted).toEqual([
      { cmd: "get_dashboard", args: {}, token, call },
      { cmd: "login", args: { serverUrl: "https://ent.fr", when: "1970-01-01T00:00:00.000Z" }, token, call },
      { cmd: "42", args: {}, token, call },
    ]);
    // Each call has an id of its own, and a page loaded since names its calls otherwise.
    const ids = posted.map((m) => m.call);
    expect(new Set(ids).size).toBe(3);
    freshWindow();
    await inject().invoke("get_dashboard");
    expect(posted[3].call.split(".")[0]).not.toBe(ids[0].split(".")[0]);
  });

  it("settles a call replied null with the answer handed over later, by its id only", async () => {
    const bridge = inject();
    answer = () => null;
    const first = bridge.invoke("get_dashboard");
    const second = bridge.invoke("restore_session");
    await Promise.resolve();
    const [a, b] = posted.map((m) => m.call);
    bridge.__answer("someone-else.1", '{"ok":"not mine"}');
    bridge.__answer(b, '{"err":"Aucune session active"}');
    bridge.__answer(a, '{"ok":{"z":1,"a":2}}');
    // A second answer to a settled call changes nothing.
    bridge.__answer(a, '{"ok":"again"}');
    const value = await first;
    expect(Object.keys(value)).toEqual(["z", "a"]);
    await expect(second).rejects.toBe("Aucune session active");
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
