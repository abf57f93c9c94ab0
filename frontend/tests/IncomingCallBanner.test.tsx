import { act, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { IncomingCallBanner } from "../src/features/calls/IncomingCallBanner";
import { RING_PERIOD_MS } from "../src/features/calls/useRingTone";
import type { IncomingCall } from "../src/native/types";
import { deferred, installBridge, type Deferred, type FakeBridge } from "./support/fakeBridge";

// A Web Audio stand-in that records what each ring schedules.
class FakeParam {
  events: [string, number, number][] = [];
  value = 1;
  setValueAtTime(v: number, t: number) {
    this.events.push(["set", v, t]);
  }
  linearRampToValueAtTime(v: number, t: number) {
    this.events.push(["ramp", v, t]);
  }
}
class FakeOscillator {
  type = "";
  frequency = { value: 0 };
  started = -1;
  stopped = -1;
  connect = vi.fn();
  start(t: number) {
    this.started = t;
  }
  stop(t: number) {
    this.stopped = t;
  }
}
class FakeAudioContext {
  static all: FakeAudioContext[] = [];
  currentTime = 10;
  destination = {};
  oscillators: FakeOscillator[] = [];
  gains: { gain: FakeParam; connect: ReturnType<typeof vi.fn> }[] = [];
  closed = false;
  constructor() {
    FakeAudioContext.all.push(this);
  }
  createOscillator() {
    const o = new FakeOscillator();
    this.oscillators.push(o);
    return o;
  }
  createGain() {
    const g = { gain: new FakeParam(), connect: vi.fn() };
    this.gains.push(g);
    return g;
  }
  close() {
    this.closed = true;
    return Promise.resolve();
  }
}

const video: IncomingCall = { room_id: "r-1", label: "Classe 2nde 3", voice_only: false };
const voice: IncomingCall = { room_id: "r 2/é", label: "Claire Roussel", voice_only: true };

let fake: FakeBridge;
let starts: Deferred<null>[];
let browserOpens: Deferred<null>[];

beforeEach(() => {
  vi.useFakeTimers({ toFake: ["setInterval", "clearInterval"] });
  FakeAudioContext.all = [];
  vi.stubGlobal("AudioContext", FakeAudioContext);
  starts = [];
  browserOpens = [];
  const pending = (list: Deferred<null>[]) => () => {
    const d = deferred<null>();
    list.push(d);
    return d.promise;
  };
  fake = installBridge({
    start_call: pending(starts),
    open_call_in_browser: pending(browserOpens),
    dismiss_incoming_call: () => null,
  });
});
afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

async function mount(onJoined = vi.fn()) {
  const view = render(<IncomingCallBanner onJoined={onJoined} />);
  await act(async () => {});
  return { ...view, onJoined };
}

async function announce(call: IncomingCall) {
  await act(async () => fake.emit("incoming-call", call));
}

const label = () => document.querySelector(".call-banner__label")?.textContent;
const banner = () => document.querySelector(".call-banner");

describe("IncomingCallBanner", () => {
  it("shows nothing until a call is announced, then the kind, the room and the three answers", async () => {
    await mount();
    expect(banner()).toBeNull();
    for (const [call, text] of [
      [video, "🎥 Appel vidéo entrant — Classe 2nde 3"],
      [voice, "📞 Appel vocal entrant — Claire Roussel"],
    ] as const) {
      await announce(call);
      expect(label()).toBe(text);
    }
    expect(banner()?.getAttribute("role")).toBe("alert");
    const buttons = [...document.querySelectorAll(".call-banner__actions button")];
    expect(buttons.map((b) => [b.textContent, b.className, b.getAttribute("title")])).toEqual([
      ["Rejoindre", "button button--primary", null],
      ["↗", "button", "Rejoindre dans le navigateur"],
      ["Ignorer", "button", null],
    ]);
    expect(buttons.some((b) => (b as HTMLButtonElement).disabled)).toBe(false);
  });

  it("joins the call shown when pressed, opens the chat at its room, then dismisses", async () => {
    const { onJoined } = await mount();
    await announce(voice);
    fireEvent.click(screen.getByText("Rejoindre"));
    expect(fake.calls("start_call")).toEqual([{ roomId: "r 2/é", voiceOnly: true, label: "Claire Roussel" }]);
    // A second call arrives while the join is pending: the join still goes to the first room, and the
    // dismissal hides the second call too.
    await announce(video);
    expect(label()).toContain("Classe 2nde 3");
    await act(async () => starts[0].resolve(null));
    expect(onJoined).toHaveBeenCalledWith("r 2/é");
    expect(banner()).toBeNull();
    // The native side ends the ring of the call joined only: the second one still rings for a page loaded again.
    expect(fake.calls("dismiss_incoming_call")).toEqual([{ roomId: "r 2/é" }]);
  });

  it("stays and keeps ringing when the join is refused", async () => {
    const { onJoined } = await mount();
    await announce(video);
    fireEvent.click(screen.getByText("Rejoindre"));
    await act(async () => starts[0].reject("Aucune session active"));
    expect(banner()).not.toBeNull();
    expect(onJoined).not.toHaveBeenCalled();
    expect(fake.calls("dismiss_incoming_call")).toEqual([]);
    expect(document.body.textContent).not.toContain("Aucune session active");
    expect(FakeAudioContext.all[0].closed).toBe(false);
  });

  it("the browser answer dismisses once the command settles, whatever its outcome; Ignorer at once", async () => {
    await mount();
    for (const outcome of ["resolve", "reject"] as const) {
      await announce(video);
      fireEvent.click(screen.getByText("↗"));
      expect(banner()).not.toBeNull();
      await act(async () => (outcome === "resolve" ? browserOpens.at(-1)!.resolve(null) : browserOpens.at(-1)!.reject("x")));
      expect(banner()).toBeNull();
    }
    expect(fake.calls("open_call_in_browser")).toEqual([{ roomId: "r-1" }, { roomId: "r-1" }]);

    await announce(voice);
    fireEvent.click(screen.getByText("Ignorer"));
    expect(banner()).toBeNull();
    expect(fake.calls("dismiss_incoming_call")).toEqual([{ roomId: "r-1" }, { roomId: "r-1" }, { roomId: "r 2/é" }]);
    expect(fake.calls("start_call")).toEqual([]);
  });

  it("goes and stops ringing when the user it rang for has left, without a dismissal of its own", async () => {
    const { unmount } = await mount();
    await announce(video);
    await act(async () => fake.emit("incoming-call-withdrawn", null));
    expect(banner()).toBeNull();
    expect(FakeAudioContext.all[0].closed).toBe(true);
    expect(fake.calls("dismiss_incoming_call")).toEqual([]);
    // A withdrawal with nothing shown changes nothing; a later call rings again.
    await act(async () => fake.emit("incoming-call-withdrawn", null));
    await announce(voice);
    expect(label()).toContain("Claire Roussel");
    unmount();
    await act(async () => {});
    expect(fake.liveListeners("incoming-call-withdrawn")).toBe(0);
  });

  it("rings two tones at once and every 2.5 s, without restarting for a new call, and stops when dismissed", async () => {
    await mount();
    await announce(video);
    expect(FakeAudioContext.all).toHaveLength(1);
    const ctx = FakeAudioContext.all[0];
    const round = (t: number) => Math.round(t * 1000) / 1000;
    expect(ctx.oscillators.map((o) => [o.type, o.frequency.value, round(o.started), round(o.stopped)])).toEqual([
      ["sine", 880, 10, 10.32],
      ["sine", 660, 10.35, 10.67],
    ]);
    expect(ctx.gains[1].gain.events.map(([kind, v, t]) => [kind, v, round(t)])).toEqual([
      ["set", 0, 10.35],
      ["ramp", 0.18, 10.38],
      ["ramp", 0, 10.65],
    ]);
    expect(ctx.gains[0].connect).toHaveBeenCalledWith(ctx.destination);

    await announce(voice);
    expect(FakeAudioContext.all).toHaveLength(1);
    act(() => vi.advanceTimersByTime(RING_PERIOD_MS - 1));
    expect(ctx.oscillators).toHaveLength(2);
    act(() => vi.advanceTimersByTime(1));
    expect(ctx.oscillators).toHaveLength(4);

    fireEvent.click(screen.getByText("Ignorer"));
    expect(ctx.closed).toBe(true);
    act(() => vi.advanceTimersByTime(RING_PERIOD_MS * 3));
    expect(ctx.oscillators).toHaveLength(4);

    // A later call starts a new period with a new context.
    await announce(voice);
    expect(FakeAudioContext.all).toHaveLength(2);
  });

  it("stays visible without sound when Web Audio is missing, and unsubscribes on unmount", async () => {
    vi.stubGlobal("AudioContext", undefined);
    const { unmount } = await mount();
    await announce(video);
    expect(label()).toContain("Classe 2nde 3");
    expect(fake.liveListeners("incoming-call")).toBe(1);
    unmount();
    await act(async () => {});
    expect(fake.liveListeners("incoming-call")).toBe(0);
  });
});
