import { act, fireEvent, render, renderHook, screen } from "@testing-library/react";
import { StrictMode } from "react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { AppShell, NAVIGATE_EVENT, screenForRoute } from "../src/app/AppShell";
import type { Dashboard, EntTheme, EstablishmentConfig, SessionInfo } from "../src/native/types";
import { warmUpDashboardWhile } from "../src/features/dashboard/dashboardWarmUp";
import { useThemingEffect } from "../src/shared/theme/useThemingEffect";
import { deferred, installBridge, type Deferred, type FakeBridge } from "./support/fakeBridge";

// The real warm-up, watched: when it starts matters to the start sequence.
vi.mock("../src/features/dashboard/dashboardWarmUp", async (importOriginal) => {
  const actual = await importOriginal<typeof import("../src/features/dashboard/dashboardWarmUp")>();
  return { ...actual, warmUpDashboardWhile: vi.fn(actual.warmUpDashboardWhile) };
});
vi.mock("../src/shared/platforms/platformList", async () => ({
  RAW_PLATFORMS: (await import("./support/platformFixture")).FIXTURE_PLATFORMS,
}));

const config = (url: string | null): EstablishmentConfig => ({
  server: { url },
  features: { chat: true, notifications: true, videoconference: true, matrix: false },
});
const SESSION: SessionInfo = {
  server_url: "https://ent.fr",
  user: { userId: "u1", username: "jdoe", firstName: "Jeanne", lastName: null, type: null },
};
const ANSWERED = { next_course: false, homework: false, notifications: false, chat_rooms: false };
const EMPTY: Dashboard = { next_course: null, homework: [], notifications: [], chat_rooms: [], failed: ANSWERED };
const theme = (skin: string | null, primaryColor: string | null = null): EntTheme => ({
  skin,
  headerColor: null,
  siderColor: null,
  primaryColor,
  secondaryColor: null,
});

let fake: FakeBridge;
let configAnswer: Deferred<EstablishmentConfig>;
let restoreAnswer: Deferred<SessionInfo | null>;
let logoutAnswer: Deferred<null>;

beforeEach(() => {
  configAnswer = deferred();
  restoreAnswer = deferred();
  logoutAnswer = deferred();
  fake = installBridge({
    get_establishment_config: () => configAnswer.promise,
    restore_session: () => restoreAnswer.promise,
    get_ent_theme: () => theme("neo"),
    get_dashboard: () => EMPTY,
    logout: () => logoutAnswer.promise,
    save_establishment_config: () => null,
    login: () => SESSION,
  });
});

function renderShell() {
  render(
    <StrictMode>
      <AppShell />
    </StrictMode>,
  );
}

async function startWith(cfg: EstablishmentConfig, restored?: SessionInfo | null) {
  renderShell();
  await act(async () => configAnswer.resolve(cfg));
  if (restored !== undefined) await act(async () => restoreAnswer.resolve(restored));
}

const navigate = (detail: unknown) => act(() => void window.dispatchEvent(new CustomEvent(NAVIGATE_EVENT, { detail })));
const onSetup = () => screen.queryByText("Choisissez l'ENT de votre établissement pour commencer.") !== null;
const onLogin = () => screen.queryByRole("button", { name: "Se connecter" }) !== null;
const onDashboard = () => screen.queryByText("Connecté en tant que") !== null;

describe("AppShell: start sequence", () => {
  it("shows the loading view until the configuration is read", () => {
    renderShell();
    const loading = screen.getByText("Chargement…");
    expect(loading.className).toBe("muted");
    expect(loading.parentElement!.className).toBe("app app--centered");
    expect(fake.calls("get_establishment_config")).toHaveLength(1);
  });

  it.each([
    ["null", null],
    ["empty", ""],
  ])("goes to set-up when the address is %s, without restoring a session", async (_case, url) => {
    await startWith(config(url));
    expect(onSetup()).toBe(true);
    expect(fake.calls("restore_session")).toEqual([]);
  });

  it("starts the warm-up of a restore only once the theme's request has left", async () => {
    vi.mocked(warmUpDashboardWhile).mockClear();
    const warmUp = vi.mocked(warmUpDashboardWhile).mock;
    renderShell();
    await act(async () => configAnswer.resolve(config("https://ent.fr")));
    const themeAsked = fake.invoke.mock.calls.findIndex(([name]) => name === "get_ent_theme");
    expect(themeAsked).toBeGreaterThanOrEqual(0);
    expect(warmUp.calls).toHaveLength(1);
    expect(warmUp.invocationCallOrder[0]).toBeGreaterThan(fake.invoke.mock.invocationCallOrder[themeAsked]);
  });

  it("goes to sign-in when no session is restored", async () => {
    await startWith(config("https://ent.fr"), null);
    expect(onLogin()).toBe(true);
    expect(document.querySelector(".server-line")!.textContent).toBe("ent.fr modifier");
  });

  it("goes straight to the dashboard with a restored session", async () => {
    await startWith(config("https://ent.fr"), SESSION);
    expect(onDashboard()).toBe(true);
    expect(screen.getByRole("heading", { level: 1 }).textContent).toBe("Jeanne");
  });

  // The page loaded again at a tray request starts on the route asked for, once, and only when signed in.
  it.each([
    ["#/settings", SESSION, "settings"],
    ["#/", SESSION, "dashboard"],
    ["#/ailleurs", SESSION, "dashboard"],
    ["#/settings", null, "login"],
  ] as const)("starts at %s with session %j on the %s", async (hash, restored, expected) => {
    history.replaceState(null, "", `/index.html${hash}`);
    await startWith(config("https://ent.fr"), restored);
    const shown = onDashboard() ? "dashboard" : onLogin() ? "login" : screen.queryByText("Paramètres") ? "settings" : "?";
    expect(shown).toBe(expected);
    expect(window.location.hash).toBe("");
    expect(window.location.pathname).toBe("/index.html");
  });

  it("stays on the loading view and says why when the configuration cannot be read", async () => {
    renderShell();
    await act(async () => configAnswer.reject("Configuration invalide: ligne 3"));
    expect(screen.getByText("Chargement…")).toBeTruthy();
    expect(screen.getByText("Configuration invalide: ligne 3").className).toBe("error");
    expect(fake.calls("restore_session")).toEqual([]);
  });

  it("offers to set up again when the configuration cannot be read, and goes on to sign-in", async () => {
    renderShell();
    expect(screen.queryByRole("button", { name: "Configurer à nouveau" })).toBeNull();
    await act(async () => configAnswer.reject("Configuration invalide: ligne 3"));
    fireEvent.click(screen.getByRole("button", { name: "Configurer à nouveau" }));
    expect(onSetup()).toBe(true);
    fireEvent.click(screen.getByRole("button", { name: /Sélectionner une instance/ }));
    fireEvent.click(screen.getByText("Lumière (Île-de-France)"));
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Continuer" })));
    expect(fake.calls("save_establishment_config")).toHaveLength(1);
    expect(onLogin()).toBe(true);
  });
});

describe("AppShell: moving between screens", () => {
  it("walks set-up → sign-in → dashboard → sign-out → sign-in", async () => {
    await startWith(config(null));
    fireEvent.click(screen.getByRole("button", { name: /Sélectionner une instance/ }));
    fireEvent.click(screen.getByText("Lumière (Île-de-France)"));
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Continuer" })));
    expect(onLogin()).toBe(true);
    expect(document.querySelector(".server-line")!.textContent).toBe("lumiere.example modifier");

    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Se connecter" })));
    expect(fake.calls("login")[0]).toEqual({ serverUrl: "https://lumiere.example", email: "", password: "" });
    expect(onDashboard()).toBe(true);

    fireEvent.click(screen.getByTitle("Déconnexion"));
    expect(onDashboard()).toBe(true);
    await act(async () => logoutAnswer.resolve(null));
    expect(onLogin()).toBe(true);
  });

  it("keeps the dashboard when sign-out is refused", async () => {
    await startWith(config("https://ent.fr"), SESSION);
    fireEvent.click(screen.getByTitle("Déconnexion"));
    await act(async () => logoutAnswer.reject("Aucune session active"));
    expect(onDashboard()).toBe(true);
    expect(screen.queryByText("Aucune session active")).toBeNull();
  });

  it("goes back to set-up with \"modifier\", showing the configured platform chosen", async () => {
    await startWith(config("https://azurine.example"), null);
    fireEvent.click(screen.getByRole("button", { name: "modifier" }));
    expect(onSetup()).toBe(true);
    expect(document.querySelector(".platform-toggle-label")!.textContent).toBe("Azurine (Alpes-Maritimes)");
  });
});

describe("AppShell: navigation requests", () => {
  it.each([
    ["/", "dashboard"],
    ["/chat", "chat"],
    ["/settings", "settings"],
    ["/chat/", null],
    ["settings", null],
    [undefined, null],
    [42, null],
  ])("route %j asks for %s", (route, target) => {
    expect(screenForRoute(route)).toBe(target);
  });

  it("does nothing before sign-in", async () => {
    await startWith(config(null));
    for (const route of ["/", "/chat", "/settings"]) await navigate(route);
    expect(onSetup()).toBe(true);
    expect(fake.calls("get_dashboard")).toEqual([]);
  });

  it("changes nothing for \"/\" while the dashboard is shown", async () => {
    await startWith(config("https://ent.fr"), null);
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Se connecter" })));
    expect(onDashboard()).toBe(true);
    const fetches = fake.calls("get_dashboard").length;
    const listeners = fake.liveListeners("dashboard-updated");
    // "/" on the dashboard changes nothing: no new fetch, no second subscription.
    await navigate("/");
    expect(fake.calls("get_dashboard")).toHaveLength(fetches);
    expect(fake.liveListeners("dashboard-updated")).toBe(listeners);
  });
});

describe("AppShell: settings and the update banner", () => {
  const signedInHandlers = () => ({
    get_establishment_config: () => configAnswer.promise,
    restore_session: () => restoreAnswer.promise,
    get_ent_theme: () => theme("neo"),
    get_dashboard: () => EMPTY,
    get_preferences: () => new Promise(() => {}),
  });
  const onSettings = () => document.querySelector("header.topbar > h1")?.textContent === "Paramètres";

  it("opens the settings from the tray, closes them back to the dashboard, and signs out from them", async () => {
    fake = installBridge({ ...signedInHandlers(), logout: () => null });
    await startWith(config("https://ent.fr"), SESSION);
    await navigate("/settings");
    expect(onSettings()).toBe(true);
    await act(async () => fireEvent.click(screen.getByTitle("Fermer")));
    expect(onDashboard()).toBe(true);
    await navigate("/settings");
    await act(async () => fireEvent.click(screen.getByText("Se déconnecter")));
    expect(onLogin()).toBe(true);
  });

  it("shows the sign-in screen after the settings save an empty address, the session kept", async () => {
    fake = installBridge({ ...signedInHandlers(), save_preferences: () => null, save_establishment_config: () => null });
    await startWith({ ...config(null), server: { url: "https://ent.fr" } }, SESSION);
    await navigate("/settings");
    // The picker reports the empty text once the free address field is cleared.
    const field = document.querySelector<HTMLInputElement>(".ent-host-field input")!;
    await act(async () => fireEvent.change(field, { target: { value: "" } }));
    await act(async () => fireEvent.click(screen.getByText("Enregistrer")));
    expect(fake.calls("save_establishment_config")[0]).toMatchObject({ config: { server: { url: null } } });
    expect(onLogin()).toBe(true);
    expect(fake.calls("logout")).toEqual([]);
  });

  it("offers an update on the loading and set-up screens already", async () => {
    fake = installBridge({
      get_establishment_config: () => configAnswer.promise,
      "updater.check": () => ({ rid: 1, version: "0.1.4", currentVersion: "0.1.3", date: null, body: null, rawJson: {} }),
    });
    renderShell();
    await act(async () => {});
    expect(document.querySelector(".update-banner + main")?.textContent).toContain("Chargement…");
    await act(async () => configAnswer.resolve(config(null)));
    expect(onSetup()).toBe(true);
    expect(screen.getByText("Nouvelle version 0.1.4 disponible")).toBeTruthy();
  });
});

describe("theming effect", () => {
  let answers: Map<string, Deferred<EntTheme>>;
  beforeEach(() => {
    answers = new Map();
    fake = installBridge({
      get_ent_theme: ({ serverUrl }) => {
        const answer = deferred<EntTheme>();
        answers.set(String(serverUrl), answer);
        return answer.promise;
      },
    });
  });
  const primary = () => document.documentElement.style.getPropertyValue("--primary");

  it("applies only the answer for the current address, keeping the old colours meanwhile", async () => {
    const { result, rerender } = renderHook(({ url }) => useThemingEffect(url), { initialProps: { url: "https://un.fr/" } });
    await act(async () => answers.get("https://un.fr/")!.resolve(theme("un", "#111111")));
    expect(result.current?.skin).toBe("un");

    rerender({ url: "https://deux.fr" });
    rerender({ url: "https://trois.fr" });
    expect(primary()).toBe("#111111");
    await act(async () => answers.get("https://trois.fr")!.resolve(theme("trois", "#333333")));
    await act(async () => answers.get("https://deux.fr")!.resolve(theme("deux", "#222222")));
    expect(result.current?.skin).toBe("trois");
    expect(primary()).toBe("#333333");
    // The address goes to the command exactly as configured.
    expect(fake.calls("get_ent_theme").map((a) => a.serverUrl)).toEqual(["https://un.fr/", "https://deux.fr", "https://trois.fr"]);
  });

  it.each([null, ""])("resets at once, without asking, when the address is %j", async (url) => {
    const { result, rerender } = renderHook(({ url }: { url: string | null }) => useThemingEffect(url), {
      initialProps: { url: "https://un.fr" as string | null },
    });
    await act(async () => answers.get("https://un.fr")!.resolve(theme("un", "#111111")));
    rerender({ url });
    expect(result.current).toBeNull();
    expect(primary()).toBe("");
    expect(fake.calls("get_ent_theme")).toHaveLength(1);
  });

  it("drops the answer that arrives after the shell is gone", async () => {
    const { unmount } = renderHook(() => useThemingEffect("https://un.fr"));
    unmount();
    await act(async () => answers.get("https://un.fr")!.resolve(theme("un", "#111111")));
    expect(primary()).toBe("");
  });
});

describe("AppShell: the incoming-call banner", () => {
  const call = { room_id: "r1", label: "Classe", voice_only: false };

  it("is there from the loading view on, and a join starts the call, then dismisses", async () => {
    fake = installBridge({
      get_establishment_config: () => configAnswer.promise,
      restore_session: () => restoreAnswer.promise,
      get_ent_theme: () => theme("neo"),
      get_dashboard: () => EMPTY,
      start_call: () => null,
      dismiss_incoming_call: () => null,
    });
    renderShell();
    await act(async () => {});
    expect(fake.liveListeners("incoming-call")).toBe(1);
    await act(async () => configAnswer.resolve(config("https://ent.fr")));
    await act(async () => restoreAnswer.resolve(SESSION));
    await act(async () => fake.emit("incoming-call", call));
    expect(document.querySelector(".call-banner + main")).not.toBeNull();
    await act(async () => fireEvent.click(screen.getByText("Rejoindre")));
    expect(fake.calls("start_call")).toEqual([{ roomId: "r1", voiceOnly: false, label: "Classe" }]);
    expect(document.querySelector(".call-banner")).toBeNull();
    expect(fake.calls("dismiss_incoming_call")).toEqual([{ roomId: "r1" }]);
  });

  it("is not mounted when the establishment turns videoconference off", async () => {
    await startWith({ ...config("https://ent.fr"), features: { ...config(null).features, videoconference: false } }, null);
    expect(fake.liveListeners("incoming-call")).toBe(0);
    await act(async () => fake.emit("incoming-call", call));
    expect(document.querySelector(".call-banner")).toBeNull();
  });
});

describe("AppShell: the chat screen", () => {
  const rooms = [
    { _id: "r1", type: "group", title: null, name: "Maths", lastMessageAt: 2, unread: 1 },
    { _id: "r2", type: "dm", title: "Lucas", name: null, lastMessageAt: 1, unread: 0 },
  ];
  const onChat = () => document.querySelector("main")?.className ?? "";

  it("opens a room from the dashboard, goes back with ✕, and opens the room list from the tray", async () => {
    fake = installBridge({
      get_establishment_config: () => configAnswer.promise,
      restore_session: () => restoreAnswer.promise,
      get_ent_theme: () => theme("neo"),
      get_dashboard: () => ({ ...EMPTY, chat_rooms: rooms }),
      chat_rooms: () => ({ rooms, answered: true }),
      chat_messages: () => [],
    });
    await startWith(config("https://ent.fr"), SESSION);
    await act(async () => fireEvent.click(screen.getByText("Maths")));
    expect(onChat()).toBe("app app--chat");
    expect(document.querySelector(".chat-head__title")!.textContent).toBe("Maths");

    await act(async () => fireEvent.click(screen.getByTitle("Toutes les conversations")));
    await act(async () => fireEvent.click(screen.getByTitle("Retour")));
    expect(onDashboard()).toBe(true);

    await navigate("/chat");
    expect(screen.getByText("Conversations")).toBeTruthy();
    expect(onChat()).toBe("app");
  });
});

describe("AppShell: what the dashboard keeps of a section that could not be fetched", () => {
  const WITH_HOMEWORK: Dashboard = {
    ...EMPTY,
    homework: [{ id: 1, subject_id: "Français", due_date: "2025-03-10", description: "Rédaction", color: null, is_published: true }],
  };
  const HOMEWORK_FAILED: Dashboard = { ...EMPTY, failed: { ...ANSWERED, homework: true } };
  const homeworkCard = () => screen.getByRole("heading", { level: 2, name: "Devoirs à venir" }).closest("section")!.textContent;

  it("keeps it for the same session across the settings, and never for the session after a sign-out", async () => {
    let answer = WITH_HOMEWORK;
    fake = installBridge({
      get_establishment_config: () => configAnswer.promise,
      restore_session: () => restoreAnswer.promise,
      get_ent_theme: () => theme("neo"),
      get_dashboard: () => answer,
      get_preferences: () => new Promise(() => {}),
      logout: () => null,
      login: () => ({ ...SESSION, user: { ...SESSION.user, userId: "u2", firstName: "Paul" } }),
    });
    await startWith(config("https://ent.fr"), SESSION);
    expect(homeworkCard()).toContain("Rédaction");

    answer = HOMEWORK_FAILED;
    await navigate("/settings");
    await act(async () => fireEvent.click(screen.getByTitle("Fermer")));
    expect(homeworkCard()).toBe("Devoirs à venirFrançaislun. 10 marsRédactionImpossible d'actualiser pour le moment.");

    await act(async () => fireEvent.click(screen.getByTitle("Déconnexion")));
    expect(onLogin()).toBe(true);
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Se connecter" })));
    expect(screen.getByRole("heading", { level: 1 }).textContent).toBe("Paul");
    expect(homeworkCard()).toBe("Devoirs à venirImpossible de charger ces informations pour le moment.");
  });
});

describe("AppShell: a session that the platform ended", () => {
  const EXPIRED = "Votre session a expiré. Reconnectez-vous.";
  const rooms = [{ _id: "r1", type: "group", title: null, name: "Maths", lastMessageAt: 2, unread: 1 }];
  const WITH_DATA: Dashboard = {
    ...EMPTY,
    chat_rooms: rooms,
    homework: [{ id: 1, subject_id: "Français", due_date: "2025-03-10", description: "Rédaction", color: null, is_published: true }],
  };
  const PAUL = { ...SESSION, user: { ...SESSION.user, userId: "u2", firstName: "Paul" } };
  const never = () => new Promise(() => {});

  it("shows the sign-in form saying so, and the next user sees nothing of the last one's dashboard or rooms", async () => {
    let dashboardAnswer: () => unknown = () => WITH_DATA;
    let roomsAnswer: () => unknown = () => ({ rooms, answered: true });
    fake = installBridge({
      get_establishment_config: () => configAnswer.promise,
      restore_session: () => restoreAnswer.promise,
      get_ent_theme: () => theme("neo"),
      get_dashboard: () => dashboardAnswer(),
      chat_rooms: () => roomsAnswer(),
      get_preferences: never,
      logout: () => null,
      login: () => PAUL,
    });
    await startWith(config("https://ent.fr"), SESSION);
    expect(screen.getByText("Rédaction")).toBeTruthy();
    await act(async () => fireEvent.click(screen.getByText("Ouvrir la messagerie")));
    expect(screen.getByText("Maths")).toBeTruthy();
    expect(fake.liveListeners("session-expired")).toBe(1);

    await act(async () => fake.emit("session-expired", null));
    expect(onLogin()).toBe(true);
    expect(screen.getByText(EXPIRED).className).toBe("error");

    // Paul signs in while the platform is slow: loading, never what was kept for Jeanne.
    dashboardAnswer = never;
    roomsAnswer = never;
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Se connecter" })));
    expect(screen.getByRole("heading", { level: 1 }).textContent).toBe("Paul");
    expect(screen.queryByText("Rédaction")).toBeNull();
    expect([...document.querySelectorAll("section > p.muted")].map((p) => p.textContent)).toEqual(Array(4).fill("Chargement…"));
    await navigate("/chat");
    expect(screen.getByText("Chargement…")).toBeTruthy();
    expect(screen.queryByText("Maths")).toBeNull();

    // The message went with the sign-in.
    await navigate("/settings");
    await act(async () => fireEvent.click(screen.getByText("Se déconnecter")));
    expect(onLogin()).toBe(true);
    expect(screen.queryByText(EXPIRED)).toBeNull();
  });
});
