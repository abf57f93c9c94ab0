// What the dashboard has shown of each section for the signed-in user, so that a section the native side could not
// fetch goes on showing it instead of reading as "nothing". AppShell keeps one for each session (a new one at each
// sign-in, sign-out and restore) and hands it to the screen: it outlives the screen's visits (back from the settings
// or the chat), and nothing of one user is ever shown to the next.

import type { Dashboard, Sections } from "../../native/types";

export type SectionName = keyof Sections;

/** A section as a card shows it. */
export type SectionView<T> =
  | { kind: "loading" } // no dashboard yet on this visit
  | { kind: "unavailable" } // failed, and nothing shown of it yet for this user
  | { kind: "shown"; value: T; stale: boolean }; // stale: failed this time, the value is the one shown before

const SECTION_NAMES: SectionName[] = ["next_course", "homework", "notifications", "chat_rooms"];
const LOADING = { kind: "loading" } as const;
const UNAVAILABLE = { kind: "unavailable" } as const;

export class ShownSections {
  private readonly kept: Partial<Pick<Dashboard, SectionName>> = {};

  /** Keeps the sections of a dashboard that has just arrived whose data the platform gave, an empty list included. */
  keep(dashboard: Dashboard): void {
    for (const name of SECTION_NAMES) {
      if (!dashboard.failed[name]) Object.assign(this.kept, { [name]: dashboard[name] });
    }
  }

  /** What a card shows of its section, given the last dashboard of this visit (null before the first). */
  view<K extends SectionName>(name: K, dashboard: Dashboard | null): SectionView<Dashboard[K]> {
    if (dashboard === null) return LOADING;
    if (!dashboard.failed[name]) return { kind: "shown", value: dashboard[name], stale: false };
    const kept = this.kept[name] as Dashboard[K] | undefined;
    return kept === undefined ? UNAVAILABLE : { kind: "shown", value: kept, stale: true };
  }
}
