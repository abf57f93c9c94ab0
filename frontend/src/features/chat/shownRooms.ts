// The room list that the chat screen showed for the signed-in user, so that the screen, shown again, draws it at once
// while it asks for the rooms, and keeps it when that load fails. AppShell keeps one for each session (a new one at
// each sign-in, sign-out, restore and expiry) and hands it to the screen: it outlives the screen's visits, and nothing
// of one user is ever shown to the next.

import type { ChatRoom } from "../../native/types";

export class ShownRooms {
  private kept: readonly ChatRoom[] | null = null;

  /** The rooms last shown in this session, as the screen last drew them; null while it has shown none from the platform. */
  get rooms(): readonly ChatRoom[] | null {
    return this.kept;
  }

  /** Keeps the room list as the screen shows it now. */
  keep(rooms: readonly ChatRoom[]): void {
    this.kept = rooms;
  }
}
