// The dashboard: the next course, chat rooms with unread messages, upcoming homework and recent notifications.
// Fetched once when shown, then kept current by the native poller's "dashboard-updated" event. A section that the native
// side could not fetch keeps what the page showed of it for this user, with a line saying so. Shown again in the same
// session, the screen draws at once what it showed before while it asks for the dashboard; a card that has shown
// nothing yet says that it is loading, or, once the request is refused, that it could not be loaded.

import { useLayoutEffect, useState, type ReactNode } from "react";
import { flushSync } from "react-dom";
import { errorText, listenEvent } from "../../native/bridge";
import { commandApi } from "../../native/commandApi";
import type { Dashboard, SessionInfo } from "../../native/types";
import {
  chatRoomLabel,
  courseTimeLine,
  DASHBOARD_LIST_LIMIT,
  displayName,
  formatDueDate,
  htmlToText,
  unreadRooms,
} from "./dashboardFormat";
import type { SectionName, SectionView, ShownSections } from "./shownSections";

export interface DashboardScreenProps {
  session: SessionInfo;
  /** What the page has shown of each section for this session; AppShell keeps it across the screen's visits. */
  shown: ShownSections;
  chat: boolean;
  onOpenSettings: () => void;
  onOpenChat: (roomId?: string) => void;
  onLogout: () => void;
}

export function DashboardScreen({ session, shown, chat, onOpenSettings, onOpenChat, onLogout }: DashboardScreenProps) {
  const [dashboard, setDashboard] = useState<Dashboard | null>(null);
  const [error, setError] = useState<string | null>(null);

  // Started as the screen is committed, before its first paint: the request then travels while the page paints the
  // loading cards, instead of after them.
  useLayoutEffect(() => {
    // Whatever arrives after the screen is left changes nothing.
    let gone = false;
    commandApi.getDashboard().then(
      (answer) => {
        if (gone) return;
        shown.keep(answer);
        // Committed in the answer's own task: a render left to React's scheduler runs a task later, at times after a
        // frame of the loading cards that the data would otherwise have been part of.
        flushSync(() => {
          setDashboard(answer);
          setError(null);
        });
      },
      (failure) => {
        if (!gone) setError(errorText(failure));
      },
    );
    const subscription = listenEvent("dashboard-updated", (record) => {
      if (gone) return;
      shown.keep(record.payload);
      setDashboard(record.payload);
    });
    // A refused subscription leaves the screen with what get_dashboard gave.
    subscription.catch(() => {});
    return () => {
      gone = true;
      // Still pending at unmount: the listener goes as soon as its registration completes.
      subscription.then((unlisten) => unlisten()).catch(() => {});
    };
  }, []);

  return (
    <DashboardView
      session={session}
      dashboard={dashboard}
      shown={shown}
      error={error}
      chat={chat}
      onOpenSettings={onOpenSettings}
      onOpenChat={onOpenChat}
      onLogout={onLogout}
      onOpenInBrowser={() => {
        // Fire and forget: the browser opens on its own, nothing on the page changes.
        commandApi.korvaneInBrowser().catch(() => {});
      }}
    />
  );
}

export interface DashboardViewProps {
  session: SessionInfo;
  dashboard: Dashboard | null;
  shown: ShownSections;
  error: string | null;
  chat: boolean;
  onOpenSettings: () => void;
  onOpenChat: (roomId?: string) => void;
  onLogout: () => void;
  onOpenInBrowser: () => void;
}

/** The dashboard's header: who is signed in, and the ways to the settings and out. */
export function DashboardHeader({
  session,
  onOpenSettings,
  onLogout,
}: Pick<DashboardViewProps, "session" | "onOpenSettings" | "onLogout">) {
  return (
    <header className="topbar">
      <div>
        <p className="muted small">Connecté en tant que</p>
        <h1 className="title">{displayName(session.user)}</h1>
      </div>
      <div className="topbar-actions">
        <button type="button" className="icon-button" title="Paramètres" aria-label="Paramètres" onClick={onOpenSettings}>
          ⚙️
        </button>
        <button type="button" className="icon-button" title="Déconnexion" aria-label="Déconnexion" onClick={onLogout}>
          ⏻
        </button>
      </div>
    </header>
  );
}

/**
 * A card's content for its section: "loading" while nothing of it has been shown yet and the dashboard is awaited, the
 * section drawn by `children`, with a discreet line when it is kept from before because it could not be fetched this
 * time, or a line saying that it could not be loaded when nothing of it was shown yet.
 */
function SectionContent<T>({ section, children }: { section: SectionView<T>; children: (value: T) => ReactNode }) {
  if (section.kind === "loading") return <p className="muted">Chargement…</p>;
  if (section.kind === "unavailable") return <p className="muted">Impossible de charger ces informations pour le moment.</p>;
  return (
    <>
      {children(section.value)}
      {section.stale && <p className="muted small card__stale">Impossible d'actualiser pour le moment.</p>}
    </>
  );
}

/** What the dashboard shows for a given state: the screen's markup, without its requests. */
export function DashboardView({
  session,
  dashboard,
  shown,
  error,
  chat,
  onOpenSettings,
  onOpenChat,
  onLogout,
  onOpenInBrowser,
}: DashboardViewProps) {
  // The error line is a refused request for the dashboard: the cards then say that they could not be had.
  const section = <K extends SectionName>(name: K) => shown.view(name, dashboard, error !== null);

  return (
    <main className="app">
      <DashboardHeader session={session} onOpenSettings={onOpenSettings} onLogout={onLogout} />

      {error !== null && <p className="error">{error}</p>}

      <section className="card">
        <h2 className="section-title">Prochain cours</h2>
        <SectionContent section={section("next_course")}>
          {(course) =>
            course ? (
              <div className="next-course">
                <div className="next-course-time">{courseTimeLine(course)}</div>
                <div className="next-course-subject">{course.subjectId ?? "Cours"}</div>
                {(course.roomLabels ?? []).length > 0 && (
                  <div className="muted small">Salle {course.roomLabels.join(", ")}</div>
                )}
              </div>
            ) : (
              <p className="muted">Aucun cours prévu dans les prochaines 48h.</p>
            )
          }
        </SectionContent>
      </section>

      {chat && (
        <section className="card">
          <h2 className="section-title">Messages</h2>
          <SectionContent section={section("chat_rooms")}>
            {(chatRooms) => {
              const rooms = unreadRooms(chatRooms);
              return rooms.length > 0 ? (
                <ul className="list">
                  {rooms.map((room) => (
                    <li className="list-item" key={room._id}>
                      <button type="button" className="chat-room" onClick={() => onOpenChat(room._id)}>
                        <span className="list-item-title">{chatRoomLabel(room)}</span>
                        <span className="badge">{room.unread}</span>
                      </button>
                    </li>
                  ))}
                </ul>
              ) : (
                <p className="muted">Aucun message non lu.</p>
              );
            }}
          </SectionContent>
          <button type="button" className="button button--block chat-open" onClick={() => onOpenChat()}>
            Ouvrir la messagerie
          </button>
        </section>
      )}

      <section className="card">
        <h2 className="section-title">Devoirs à venir</h2>
        <SectionContent section={section("homework")}>
          {(all) => {
            const homework = all.slice(0, DASHBOARD_LIST_LIMIT);
            return homework.length > 0 ? (
              <ul className="list">
                {homework.map((item) => (
                  <li className="list-item" key={item.id}>
                    <div className="list-item-main">
                      <span className="list-item-title">{item.subject_id ?? "Devoir"}</span>
                      <span className="muted small list-item-date">{formatDueDate(item.due_date)}</span>
                    </div>
                    <p className="muted small list-item-desc">{htmlToText(item.description)}</p>
                  </li>
                ))}
              </ul>
            ) : (
              <p className="muted">Rien à faire pour les prochains jours.</p>
            );
          }}
        </SectionContent>
      </section>

      <section className="card">
        <h2 className="section-title">Notifications récentes</h2>
        <SectionContent section={section("notifications")}>
          {(all) => {
            const notifications = all.slice(0, DASHBOARD_LIST_LIMIT);
            return notifications.length > 0 ? (
              <ul className="list">
                {notifications.map((notification, position) => (
                  <li className="list-item" key={position}>
                    <p className="small">{htmlToText(notification.message)}</p>
                  </li>
                ))}
              </ul>
            ) : (
              <p className="muted">Aucune notification récente.</p>
            );
          }}
        </SectionContent>
      </section>

      <button
        type="button"
        className="button button--primary button--block"
        onClick={onOpenInBrowser}
      >
        Ouvrir Korvane
      </button>
    </main>
  );
}
