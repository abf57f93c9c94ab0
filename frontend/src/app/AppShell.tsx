// The root of the front end: the application-wide state (screen, configuration, session, theme, room to open, what the
// dashboard and the chat screen have shown for the session), the start sequence, the tray's navigation requests, the
// end of a session that the platform no longer knows, the choice of the screen and the banners above it.

import { useCallback, useEffect, useLayoutEffect, useRef, useState } from "react";
import { flushSync } from "react-dom";
import { ChatScreen } from "../features/chat/ChatScreen";
import { ShownRooms } from "../features/chat/shownRooms";
import { errorText, listenEvent } from "../native/bridge";
import { commandApi } from "../native/commandApi";
import { serverAddressOf } from "../native/establishment";
import type { EstablishmentConfig, SessionInfo } from "../native/types";
import { IncomingCallBanner } from "../features/calls/IncomingCallBanner";
import { UpdateBanner } from "../features/update/UpdateBanner";
import { DashboardScreen } from "../features/dashboard/DashboardScreen";
import { warmUpDashboardAfterPaint, warmUpDashboardWhile } from "../features/dashboard/dashboardWarmUp";
import { ShownSections } from "../features/dashboard/shownSections";
import { LoginScreen } from "../features/session/LoginScreen";
import { SettingsScreen } from "../features/settings/SettingsScreen";
import { SetupScreen } from "../features/session/SetupScreen";
import { useThemingEffect } from "../shared/theme/useThemingEffect";

export type Screen = "loading" | "setup" | "login" | "dashboard" | "chat" | "settings";

/** What the sign-in screen says after the platform ended the session. */
export const SESSION_EXPIRED_TEXT = "Votre session a expiré. Reconnectez-vous.";

/** The DOM event through which the tray asks the page for a screen; its detail is the route. */
export const NAVIGATE_EVENT = "korvane-desktop://navigate";

/**
 * The screen that the page's address asks for at start ("#/chat": the native side loaded the page again on a tray
 * request for that route), or null; the address then loses it, so that nothing else reads it again.
 */
function takeStartRoute(): "dashboard" | "chat" | "settings" | null {
  const target = screenForRoute(window.location.hash.slice(1));
  if (window.location.hash) history.replaceState(null, "", window.location.pathname + window.location.search);
  return target;
}

/** The screen a tray route asks for, or null for a route we do not know. */
export function screenForRoute(route: unknown): "dashboard" | "chat" | "settings" | null {
  switch (route) {
    case "/":
      return "dashboard";
    case "/chat":
      return "chat";
    case "/settings":
      return "settings";
    default:
      return null;
  }
}

function LoadingView({ error, onSetUpAgain }: { error: string | null; onSetUpAgain: () => void }) {
  return (
    <main className="app app--centered">
      <p className="muted">Chargement…</p>
      {/* Without a readable configuration the start cannot go on: say why, and offer a way forward. The native
          side keeps the unreadable file beside the new one (".bak") when set-up saves. */}
      {error !== null && (
        <>
          <p className="error">{error}</p>
          <button type="button" className="button button--primary" onClick={onSetUpAgain}>
            Configurer à nouveau
          </button>
        </>
      )}
    </main>
  );
}

export function AppShell() {
  const [screen, setScreen] = useState<Screen>("loading");
  const [config, setConfig] = useState<EstablishmentConfig | null>(null);
  const [session, setSession] = useState<SessionInfo | null>(null);
  // What the dashboard has shown of each section and the chat screen of the rooms, for this session only: new ones
  // whenever the session changes.
  const [shownSections, setShownSections] = useState(() => new ShownSections());
  const [shownRooms, setShownRooms] = useState(() => new ShownRooms());
  const changeSession = useCallback((next: SessionInfo | null) => {
    setSession(next);
    setShownSections(new ShownSections());
    setShownRooms(new ShownRooms());
  }, []);
  // Said by the sign-in screen once the platform has ended the session, until the user signs in again.
  const [signInNotice, setSignInNotice] = useState<string | null>(null);
  // Read by the chat screen when it opens: null shows the room list.
  const [roomToOpen, setRoomToOpen] = useState<string | null>(null);
  const [startError, setStartError] = useState<string | null>(null);
  const theme = useThemingEffect(config?.server?.url);

  // Start sequence, once per page (the ref also holds across the development double mount). Started as the loading
  // view is committed, before its first paint: the configuration is read while the view is painted, not after.
  const started = useRef(false);
  // Set while a saved session is being checked, until the warm-up below has been started for it.
  const warmUpDuringRestore = useRef<(() => boolean) | null>(null);
  useLayoutEffect(() => {
    if (started.current) return;
    started.current = true;
    const startRoute = takeStartRoute();
    (async () => {
      let loaded: EstablishmentConfig;
      try {
        loaded = await commandApi.getEstablishmentConfig();
      } catch (failure) {
        setStartError(errorText(failure));
        return;
      }
      setConfig(loaded);
      if (serverAddressOf(loaded) === null) {
        setScreen("setup");
        return;
      }
      let checking = true;
      const restoring = commandApi.restoreSession().catch(() => null);
      // The platform checks the saved session meanwhile: the page, idle until it answers, prepares the dashboard,
      // once the configuration is committed (below).
      warmUpDuringRestore.current = () => checking;
      const restored = await restoring;
      checking = false;
      if (restored) {
        // Committed in the answer's own task: a theme applied right after it is painted in the dashboard's first
        // frame, not in a frame of its own before it.
        flushSync(() => {
          changeSession(restored);
          setScreen(startRoute ?? "dashboard");
        });
      } else {
        setScreen("login");
      }
    })();
  }, [changeSession]);

  // The warm-up during the restore starts after the configuration's commit, never before it: the theming effect of
  // that commit sends the theme's request first, and the theme is back before the dashboard is painted instead of
  // arriving between its shell and its data.
  useLayoutEffect(() => {
    const waiting = warmUpDuringRestore.current;
    if (!waiting) return;
    warmUpDuringRestore.current = null;
    warmUpDashboardWhile(waiting);
  }, [config]);

  // The sign-in screen stands while the user types: time enough to prepare the dashboard's first layout.
  useEffect(() => {
    if (screen === "login") warmUpDashboardAfterPaint();
  }, [screen]);

  // Navigation requests of the tray. Installed anew with each session so that the check sees the current one.
  useEffect(() => {
    const onNavigate = (event: Event) => {
      if (!session) return;
      const target = screenForRoute((event as CustomEvent<unknown>).detail);
      if (!target) return;
      // Rendered before the dispatch returns: the tray shows the window once the page is on the route.
      flushSync(() => {
        if (target === "chat") setRoomToOpen(null);
        setScreen(target);
      });
    };
    window.addEventListener(NAVIGATE_EVENT, onNavigate);
    return () => window.removeEventListener(NAVIGATE_EVENT, onNavigate);
  }, [session]);

  // The platform no longer knows the session: the native side has ended it as a sign-out does; the page drops it too
  // and asks the user to sign in again. Set-up, or a start still under way, is left to go on.
  useEffect(() => {
    const subscription = listenEvent("session-expired", () => {
      changeSession(null);
      setSignInNotice(SESSION_EXPIRED_TEXT);
      setScreen((current) => (current === "loading" || current === "setup" ? current : "login"));
    });
    subscription.catch(() => {});
    return () => {
      subscription.then((unlisten) => unlisten()).catch(() => {});
    };
  }, [changeSession]);

  const openChat = useCallback((roomId?: string | null) => {
    setRoomToOpen(roomId ?? null);
    setScreen("chat");
  }, []);

  const signOut = useCallback(() => {
    commandApi.logout().then(
      () => {
        changeSession(null);
        setScreen("login");
      },
      () => {
        // Nobody was signed in on the native side: nothing to change, nothing to say.
      },
    );
  }, [changeSession]);

  const address = serverAddressOf(config);

  let content;
  if (screen === "loading") {
    content = <LoadingView error={startError} onSetUpAgain={() => setScreen("setup")} />;
  } else if (screen === "setup") {
    content = (
      <SetupScreen
        initialUrl={config?.server?.url ?? undefined}
        onDone={(saved) => {
          setConfig(saved);
          setScreen("login");
        }}
      />
    );
  } else if (screen === "login" || !session || address === null) {
    content = (
      <LoginScreen
        serverUrl={config?.server?.url ?? ""}
        skin={theme ? theme.skin : undefined}
        notice={signInNotice}
        onEditServerUrl={() => setScreen("setup")}
        onLoggedIn={(signedIn) => {
          setSignInNotice(null);
          changeSession(signedIn);
          setScreen("dashboard");
        }}
      />
    );
  } else if (screen === "settings" && config) {
    content = (
      <SettingsScreen
        config={config}
        onConfigChange={setConfig}
        onLogout={signOut}
        onClose={() => setScreen("dashboard")}
      />
    );
  } else if (screen === "chat") {
    content = (
      <ChatScreen
        session={session}
        shownRooms={shownRooms}
        initialRoomId={roomToOpen}
        calls={config?.features?.videoconference ?? true}
        onBack={() => setScreen("dashboard")}
      />
    );
  } else {
    content = (
      <DashboardScreen
        session={session}
        shown={shownSections}
        chat={config?.features?.chat ?? true}
        onOpenSettings={() => setScreen("settings")}
        onOpenChat={openChat}
        onLogout={signOut}
      />
    );
  }

  return (
    <>
      <UpdateBanner />
      {config?.features?.videoconference !== false && <IncomingCallBanner onJoined={openChat} />}
      {content}
    </>
  );
}
