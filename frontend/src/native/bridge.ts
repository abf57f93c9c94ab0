// The page's side of the native bridge: command calls, page callbacks, event subscriptions and resource release,
// plus the one rule that turns any failure into the text a screen shows.
//
// The native side injects `window.__korvane` into the local page of the window "main" before any script runs.
// Everything in the front end goes through this module, so tests replace that one global with a fake.
// Commands are typed by the page's contract (types.ts): a name the native side does not declare, arguments
// that are not its record, or an answer used as another type fail the type check.

import type { Commands, Events } from "./types";

export interface KorvaneBridge {
  invoke(cmd: string, args: object): Promise<unknown>;
  transformCallback(fn: (payload: any) => void, once?: boolean): number;
  unregisterCallback(id: number): void;
  unregisterListener(event: string, eventId: number): void;
}

declare global {
  interface Window {
    __korvane?: KorvaneBridge;
  }
}

/** What an event delivery hands to a listener. */
export interface EventRecord<T> {
  event: string;
  id: number;
  payload: T;
}

export type UnlistenFn = () => Promise<void>;

export type EventName = keyof Events;

function bridge(): KorvaneBridge {
  const b = window.__korvane;
  if (!b) throw new Error("Le pont natif de Korvane Desktop est indisponible.");
  return b;
}

export type CommandName = keyof Commands;
export type CommandArgs<C extends CommandName> = Commands[C]["args"];
export type CommandResult<C extends CommandName> = Commands[C]["result"];
// The arguments may be left out when the command takes none, or only keys that may be left out.
type ArgsParameter<C extends CommandName> = {} extends CommandArgs<C> ? [args?: CommandArgs<C>] : [args: CommandArgs<C>];

// Members set to undefined stand for "not given": the native argument reader must not see them at all.
function withoutUndefined(args: object): Record<string, unknown> {
  const out: Record<string, unknown> = {};
  for (const [key, value] of Object.entries(args)) {
    if (value !== undefined) out[key] = value;
  }
  return out;
}

/**
 * Calls a named native command. Resolves with its JSON answer (null when it answers nothing) and rejects with its
 * error value, which for the application's commands is the French error text itself.
 */
export async function invokeCommand<C extends CommandName>(
  cmd: C,
  ...[args = {}]: ArgsParameter<C>
): Promise<CommandResult<C>> {
  return (await bridge().invoke(cmd, withoutUndefined(args))) as CommandResult<C>;
}

/** Hands a page function to the native side; the returned id is how the native side calls it. */
export function registerCallback<T>(fn: (payload: T) => void, once = false): number {
  return bridge().transformCallback(fn, once);
}

export function unregisterCallback(id: number): void {
  bridge().unregisterCallback(id);
}

/** Asks the native side to release a resource that it handed out by id. */
export async function closeResource(rid: number): Promise<void> {
  await invokeCommand("resources.close", { rid });
}

/**
 * Subscribes `handler` to every emission of `event`, whose payload is the contract's for that name. Resolves, once the event service has answered a listener id,
 * to the function that ends the subscription.
 */
export async function listenEvent<E extends EventName>(
  event: E,
  handler: (record: EventRecord<Events[E]>) => void,
): Promise<UnlistenFn> {
  const handlerId = registerCallback<EventRecord<Events[E]>>(handler);
  let eventId: number;
  try {
    eventId = await invokeCommand("event.listen", { event, handler: handlerId });
  } catch (err) {
    // Nobody will ever unlisten a subscription that was refused: drop its callback now.
    unregisterCallback(handlerId);
    throw err;
  }
  return async () => {
    // The page's own entry goes first so that a delivery already in flight finds no handler; the callback goes with
    // it (a second removal of an id is harmless if the bridge already dropped it).
    bridge().unregisterListener(event, eventId);
    unregisterCallback(handlerId);
    await invokeCommand("event.unlisten", { event, eventId });
  };
}

/** The text a screen shows for a failure: a text as is, an error's message, else a generic French sentence. */
export function errorText(failure: unknown): string {
  if (typeof failure === "string") return failure;
  if (failure instanceof Error) return failure.message;
  return "Une erreur inattendue est survenue";
}
