// A stand-in for the native side's page bridge: answers commands from per-test handlers, keeps page callbacks and
// event listeners the way the native side does, and lets a test emit events or hold a subscription back.

import { vi } from "vitest";
import type { KorvaneBridge } from "../../src/native/bridge";

type Handler = (args: Record<string, unknown>) => unknown;

export interface Deferred<T> {
  promise: Promise<T>;
  resolve: (value: T) => void;
  reject: (reason: unknown) => void;
}

export function deferred<T = unknown>(): Deferred<T> {
  let resolve!: (value: T) => void;
  let reject!: (reason: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

interface Listener {
  event: string;
  eventId: number;
  handler: number;
  pageEntry: boolean;
  native: boolean;
}

export function installBridge(handlers: Record<string, Handler> = {}) {
  const callbacks = new Map<number, (payload: unknown) => void>();
  const listeners: Listener[] = [];
  let nextCallback = 1;
  let nextListener = 100;
  let listenGate: Promise<unknown> | null = null;

  const invoke = vi.fn(async (cmd: string, args: Record<string, unknown>): Promise<unknown> => {
    if (cmd === "event.listen") {
      if (listenGate) await listenGate;
      const eventId = nextListener++;
      listeners.push({ event: String(args.event), eventId, handler: Number(args.handler), pageEntry: true, native: true });
      return eventId;
    }
    if (cmd === "event.unlisten") {
      const found = listeners.find((l) => l.event === args.event && l.eventId === args.eventId);
      if (found) found.native = false;
      return null;
    }
    const handler = handlers[cmd];
    if (!handler) throw `Command ${cmd} not found`;
    return handler(args);
  });

  const bridge: KorvaneBridge = {
    invoke,
    transformCallback: vi.fn((fn: (payload: unknown) => void) => {
      const id = nextCallback++;
      callbacks.set(id, fn);
      return id;
    }),
    unregisterCallback: vi.fn((id: number) => {
      callbacks.delete(id);
    }),
    unregisterListener: vi.fn((event: string, eventId: number) => {
      const found = listeners.find((l) => l.event === event && l.eventId === eventId);
      if (found) found.pageEntry = false;
    }),
  };
  window.__korvane = bridge;

  return {
    bridge,
    invoke,
    /** The argument objects of every call of `cmd`, in order. */
    calls(cmd: string): Record<string, unknown>[] {
      return invoke.mock.calls.filter(([name]) => name === cmd).map(([, args]) => args);
    },
    /** Delivers `payload` to every live page listener of `event`, as the native side's dispatch does. */
    emit(event: string, payload: unknown) {
      for (const l of listeners) {
        if (l.event === event && l.pageEntry && l.native) callbacks.get(l.handler)?.({ event, id: l.eventId, payload });
      }
    },
    /** Listeners of `event` still registered on both sides. */
    liveListeners(event: string): number {
      return listeners.filter((l) => l.event === event && l.pageEntry && l.native).length;
    },
    /** Makes every later "event.listen" wait until the returned function is called. */
    holdListen(): () => void {
      const gate = deferred<void>();
      listenGate = gate.promise;
      return () => {
        listenGate = null;
        gate.resolve();
      };
    },
  };
}

export type FakeBridge = ReturnType<typeof installBridge>;
