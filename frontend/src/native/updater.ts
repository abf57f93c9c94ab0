// The update checker and process control, as the page reaches them through the bridge: a found update is a native
// resource held by id, and its download reports progress on a channel (a page callback handed to the native side).

import { invokeCommand, registerCallback, unregisterCallback } from "./bridge";
import type { UpdateHandle } from "./types";

/** An update that the checker found: the native side holds it under `rid`. */
export type Update = UpdateHandle;

/** The progress messages of a download, in order: one Started, a Progress per chunk, one Finished. */
export type DownloadEvent =
  | { event: "Started"; data: { contentLength: number | null } }
  | { event: "Progress"; data: { chunkLength: number } }
  | { event: "Finished" };

/** Asks the checker for a newer release: null when there is none. */
export function checkForUpdate(): Promise<Update | null> {
  return invokeCommand("updater.check");
}

/** Downloads, verifies and installs the update; progress goes to `onEvent` (dropped when none is given). */
export async function downloadAndInstall(update: Update, onEvent?: (message: DownloadEvent) => void): Promise<void> {
  const channel = registerCallback<DownloadEvent>(onEvent ?? (() => {}));
  try {
    await invokeCommand("updater.download_and_install", { rid: update.rid, onEvent: channel });
  } finally {
    unregisterCallback(channel);
  }
}

/** Ends this process and starts the program again; nothing after it runs in the page. */
export async function relaunch(): Promise<void> {
  await invokeCommand("process.restart");
}
