// The first paint of the dashboard is the page's most expensive: WebKit resolves each new text style against the
// system's fonts (one Fontconfig match per family of the style sheet's stacks, a fallback search for the header's
// glyphs), and Intl builds its French date formats. Done while the page would otherwise wait (the sign-in screen
// waiting for the user, a saved session being checked with the platform), that work is off the road to the painted
// dashboard.
//
// The warm-up lays out the dashboard in stages, cheapest first (its header, then the whole screen loading, then with
// one item of each kind and the line of a section kept from before), each time in a node that it then takes away:
// nothing is painted, and no other code of the page can see it. Each stage is laid out once per page.

import { Fragment, type ReactNode } from "react";
import { flushSync } from "react-dom";
import { createRoot } from "react-dom/client";
import type { Dashboard, SessionInfo } from "../../native/types";
import { DashboardHeader, DashboardView } from "./DashboardScreen";
import { ShownSections } from "./shownSections";

const SAMPLE_SESSION: SessionInfo = {
  server_url: "",
  user: { userId: "", username: null, firstName: "Élève", lastName: null, type: null },
};

const SAMPLE_DASHBOARD: Dashboard = {
  next_course: {
    subjectId: "Histoire-Géographie",
    roomLabels: ["A11"],
    startDate: "2000-01-03T08:00:00",
    endDate: "2000-01-03T09:00:00",
    teacherIds: [],
  },
  homework: [
    {
      id: 0,
      subject_id: "Français",
      due_date: "2000-01-04",
      description: "Rédiger un paragraphe argumenté (15 lignes).",
      color: null,
      is_published: true,
    },
  ],
  notifications: [{ type: null, "event-type": null, message: "Nouvelle actualité : réunion à 17h30.", date: null }],
  chat_rooms: [{ _id: "0", type: "dm", title: "Lucas Bernard", name: null, lastMessageAt: 0, unread: 3 }],
  failed: { next_course: false, homework: false, notifications: false, chat_rooms: false },
};

// The sample shown once, then its notifications failing: kept, with the line that says so.
function sampleSections(): { dashboard: Dashboard; shown: ShownSections } {
  const shown = new ShownSections();
  shown.keep(SAMPLE_DASHBOARD);
  const dashboard = { ...SAMPLE_DASHBOARD, notifications: [], failed: { ...SAMPLE_DASHBOARD.failed, notifications: true } };
  return { dashboard, shown };
}

const none = () => {};

function view(dashboard: Dashboard | null, shown = new ShownSections()): ReactNode {
  return (
    <DashboardView
      session={SAMPLE_SESSION}
      dashboard={dashboard}
      shown={shown}
      error={null}
      chat
      onOpenSettings={none}
      onOpenChat={none}
      onLogout={none}
      onOpenInBrowser={none}
    />
  );
}

const STAGES: (() => ReactNode)[] = [
  () => (
    <main className="app">
      <DashboardHeader session={SAMPLE_SESSION} onOpenSettings={none} onLogout={none} />
    </main>
  ),
  () => view(null),
  () => {
    const { dashboard, shown } = sampleSections();
    return view(dashboard, shown);
  },
];

// Stages laid out so far.
let done = 0;

/** Lays the next `count` stages out together, now, in this task. */
function layOut(count: number): void {
  if (typeof document === "undefined" || !document.body) return;
  const stages = STAGES.slice(done, done + count);
  if (stages.length === 0) return;
  done += stages.length;
  const host = document.createElement("div");
  host.setAttribute("aria-hidden", "true");
  host.inert = true;
  // Laid out like the page's own content, never painted.
  host.style.cssText = "position:absolute;top:0;left:0;width:100%;visibility:hidden;pointer-events:none";
  document.body.appendChild(host);
  const root = createRoot(host);
  try {
    flushSync(() => root.render(<>{stages.map((stage, at) => <Fragment key={at}>{stage()}</Fragment>)}</>));
    // Reading a size makes WebKit lay the subtree out now, fonts and all.
    host.getBoundingClientRect();
  } finally {
    root.unmount();
    host.remove();
  }
}

/** Lays out, in this task, whatever the page has not laid out yet. */
export function warmUpDashboard(): void {
  layOut(STAGES.length);
}

/** Runs the rest of the warm-up once the frame being prepared has been painted, so that it never delays what the user sees. */
export function warmUpDashboardAfterPaint(): void {
  if (done >= STAGES.length || typeof requestAnimationFrame === "undefined") return;
  requestAnimationFrame(() => setTimeout(warmUpDashboard, 0));
}

/**
 * In the next task, if `waiting()` still holds, lays out the next stage alone: time the page would spend waiting for
 * an answer (a saved session being checked with the platform) goes to the dashboard's first layout. One stage only
 * (the header, some 30 ms of WebKit's font work), so that an answer that comes in meanwhile waits for that at most;
 * the work is the dashboard's own, so what it may cost the answer it saves on the dashboard's first layout.
 */
export function warmUpDashboardWhile(waiting: () => boolean): void {
  setTimeout(() => {
    if (waiting()) layOut(1);
  }, 0);
}
