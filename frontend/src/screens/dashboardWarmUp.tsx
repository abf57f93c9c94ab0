// The first paint of the dashboard is the page's most expensive: WebKit resolves each new text style against the
// system's fonts (one Fontconfig match per family of the style sheet's stacks, a fallback search for the header's
// glyphs), and Intl builds its French date formats. Done once while the sign-in screen waits for the user, that work
// is off the road from the sign-in to the painted dashboard.
//
// The warm-up lays out, in one task, the dashboard as it shows without data and with one item of each kind, then
// takes it away: nothing is painted, and no other code of the page can see it.

import { flushSync } from "react-dom";
import { createRoot } from "react-dom/client";
import type { Dashboard, SessionInfo } from "../native/types";
import { DashboardView } from "./DashboardScreen";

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
};

let warmed = false;

/** Lays the dashboard out once per page, unseen; later calls do nothing. */
export function warmUpDashboard(): void {
  if (warmed || typeof document === "undefined" || !document.body) return;
  warmed = true;
  const host = document.createElement("div");
  host.setAttribute("aria-hidden", "true");
  host.inert = true;
  // Laid out like the page's own content, never painted.
  host.style.cssText = "position:absolute;top:0;left:0;width:100%;visibility:hidden;pointer-events:none";
  document.body.appendChild(host);
  const root = createRoot(host);
  try {
    const none = () => {};
    flushSync(() =>
      root.render(
        <>
          {[null, SAMPLE_DASHBOARD].map((dashboard, at) => (
            <DashboardView
              key={at}
              session={SAMPLE_SESSION}
              dashboard={dashboard}
              error={null}
              chat
              onOpenSettings={none}
              onOpenChat={none}
              onLogout={none}
              onOpenInBrowser={none}
            />
          ))}
        </>,
      ),
    );
    // Reading a size makes WebKit lay the subtree out now, fonts and all.
    host.getBoundingClientRect();
  } finally {
    root.unmount();
    host.remove();
  }
}

/** Runs the warm-up once the frame being prepared has been painted, so that it never delays what the user sees. */
export function warmUpDashboardAfterPaint(): void {
  if (warmed || typeof requestAnimationFrame === "undefined") return;
  requestAnimationFrame(() => setTimeout(warmUpDashboard, 0));
}
