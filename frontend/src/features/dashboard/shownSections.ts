// What the dashboard has shown of each section for the signed-in user, so that a section the native side could not
// fetch goes on showing it instead of reading as "nothing", and a screen shown again draws at once what it showed before
// while it asks for the dashboard. AppShell keeps one for each session (a new one at each sign-in, sign-out, restore and
// expiry) and hands it to the screen: it outlives the screen's visits (back from the settings or the chat), and nothing
// of one user is ever shown to the next.

import type { Dashboard, Sections } from "../../native/types";

export type SectionName = keyof Sections;

/** A section as a card shows it. */
export type SectionView<T> =
  | { kind: "loading" } // no dashboard yet on this visit, and nothing shown of it yet for this user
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

  /**
   * What a card shows of its section, given the last dashboard of this visit (null before the first) and whether the
   * visit's request for the dashboard was refused. Before the first dashboard, a section shown earlier in the session
   * is drawn as it was (with the line that it could not be refreshed once the request is refused); one never shown is
   * loading, or could not be loaded once the request is refused.
   */
  view<K extends SectionName>(name: K, dashboard: Dashboard | null, refused = false): SectionView<Dashboard[K]> {
    if (dashboard !== null && !dashboard.failed[name]) return { kind: "shown", value: dashboard[name], stale: false };
    const kept = this.kept[name] as Dashboard[K] | undefined;
    const failed = dashboard !== null || refused;
    if (kept !== undefined) return { kind: "shown", value: kept, stale: failed };
    return failed ? UNAVAILABLE : LOADING;
  }
}
