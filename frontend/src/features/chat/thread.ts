// The open room's messages as the chat screen keeps them: blocks of at most BLOCK_SIZE messages in display order.
// Appending copies the last block and the list of blocks, never the whole thread, so a live message costs the same
// in a long thread as in a short one, and every block that did not change keeps its identity, so that its rows are
// not drawn again.

import type { ChatMessage } from "../../native/types";

export const BLOCK_SIZE = 64;

export interface Thread {
  readonly blocks: readonly (readonly ChatMessage[])[];
  readonly length: number;
}

export const EMPTY_THREAD: Thread = { blocks: [], length: 0 };

export function threadOf(messages: readonly ChatMessage[]): Thread {
  if (messages.length === 0) return EMPTY_THREAD;
  const blocks: ChatMessage[][] = [];
  for (let i = 0; i < messages.length; i += BLOCK_SIZE) blocks.push(messages.slice(i, i + BLOCK_SIZE));
  return { blocks, length: messages.length };
}

export function appendToThread(thread: Thread, batch: readonly ChatMessage[]): Thread {
  if (batch.length === 0) return thread;
  const blocks = thread.blocks.slice();
  const open = blocks.length > 0 && blocks[blocks.length - 1].length < BLOCK_SIZE;
  let last = open ? [...blocks.pop()!] : [];
  for (const message of batch) {
    if (last.length === BLOCK_SIZE) {
      blocks.push(last);
      last = [];
    }
    last.push(message);
  }
  blocks.push(last);
  return { blocks, length: thread.length + batch.length };
}
