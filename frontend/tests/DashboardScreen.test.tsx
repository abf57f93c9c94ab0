import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import type { ChatRoom, Dashboard, Homework, SessionInfo, TimelineNotification } from "../src/native/types";
import { courseTimeLine, formatDueDate, htmlToText, timeOfDay } from "../src/features/dashboard/dashboardFormat";
import { DashboardScreen } from "../src/features/dashboard/DashboardScreen";
import { ShownSections } from "../src/features/dashboard/shownSections";
import { deferred, installBridge, type Deferred, type FakeBridge } from "./support/fakeBridge";
// @ts-ignore -- the front end's type check knows no Node modules; Vitest runs under Node.
import { readFileSync } from "node:fs";

// The shared table of rich-text cases (Vitest runs in the front end's folder). A row marked "jsdom": false holds what
// the product's engine and the standard give where jsdom's tree differs ("why" says how); Vitest passes over it.
const richTextCases: { name: string; html: string; text: string; jsdom?: boolean }[] = JSON.parse(
  readFileSync("../tests/data/rich_text_cases.json", "utf8"),
);

const session = (firstName: string | null, username: string | null): SessionInfo => ({
  server_url: "https://ent.fr",
  user: { userId: "u1", username, firstName, lastName: null, type: null },
});

const room = (id: string, unread: number, lastMessageAt: number, name: string | null = id, title: string | null = null): ChatRoom => ({
  _id: id,
  type: "group",
  title,
  name,
  lastMessageAt,
  unread,
});

const homework = (id: number, subject: string | null, due = "2025-03-10", description = `<p>Devoir ${id}</p>`): Homework => ({
  id,
  subject_id: subject,
  due_date: due,
  description,
  color: null,
  is_published: true,
});

const notification = (message: string | null): TimelineNotification => ({ type: "x", "event-type": "y", message, date: null });

// The local date, as the platform writes it, `offset` days from now.
const localDay = (offset: number) => {
  const d = new Date();
  d.setDate(d.getDate() + offset);
  return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, "0")}-${String(d.getDate()).padStart(2, "0")}`;
};

const ANSWERED = { next_course: false, homework: false, notifications: false, chat_rooms: false };
const EMPTY: Dashboard = { next_course: null, homework: [], notifications: [], chat_rooms: [], failed: ANSWERED };

let fake: FakeBridge;
let dashboard: Deferred<Dashboard>;
beforeEach(() => {
  dashboard = deferred<Dashboard>();
  fake = installBridge({ get_dashboard: () => dashboard.promise, korvane_in_browser: () => Promise.reject("x") });
});

function renderDashboard(options: { chat?: boolean; user?: SessionInfo; shown?: ShownSections } = {}) {
  const props = { onOpenSettings: vi.fn(), onOpenChat: vi.fn(), onLogout: vi.fn() };
  const view = render(
    <DashboardScreen
      session={options.user ?? session("Jeanne", "jdoe")}
      shown={options.shown ?? new ShownSections()}
      chat={options.chat ?? true}
      {...props}
    />,
  );
  return { ...props, unmount: view.unmount };
}

const show = (value: Dashboard) => act(async () => dashboard.resolve(value));
const card = (title: string) => screen.getByRole("heading", { level: 2, name: title }).closest("section")!;
const texts = (root: ParentNode, selector: string) => [...root.querySelectorAll(selector)].map((el) => el.textContent);
const EMPTY_TEXTS = [
  "Aucun cours prévu dans les prochaines 48h.",
  "Aucun message non lu.",
  "Rien à faire pour les prochains jours.",
  "Aucune notification récente.",
];

describe("dashboard formats", () => {
  it.each([
    ["2025-03-10T08:30:00", "08:30"],
    ["2025-03-10T08:30+02:00", "08:30"],
    ["2025-03-10T08:30:00.000Z", "08:30"],
    ["xT1:30 puis T09:15", "09:15"],
    ["2025-03-10 08:30", "2025-03-10 08:30"],
    ["2025-03-10T8:30", "2025-03-10T8:30"],
    ["", ""],
  ])("time of day of %j is %j", (text, expected) => {
    expect(timeOfDay(text)).toBe(expected);
  });

  // The tests run in Europe/Paris (see vitest.config.ts).
  it.each([
    ["a date alone (midnight UTC)", "2025-03-10", "lun. 10 mars"],
    ["a local date and time", "2025-03-10T23:30:00", "lun. 10 mars"],
    ["an instant that is the next day in Paris", "2025-03-10T23:30:00Z", "mar. 11 mars"],
    ["no date at all", "bientôt", "bientôt"],
    ["an empty text", "", ""],
  ])("due date: %s", (_case, text, expected) => {
    expect(formatDueDate(text)).toBe(expected);
  });

  // Monday 10 March 2025, 09:00 in Paris. The day comes from the written date, never from a conversion.
  it.each([
    ["today: the times alone", "2025-03-10T10:05:00", "2025-03-10T11:55:00", "10:05 – 11:55"],
    ["tomorrow: its day first", "2025-03-11T10:05:00", "2025-03-11T11:55:00", "mar. 11 mars, 10:05 – 11:55"],
    ["an offset moves neither day nor time", "2025-03-11T23:30:00-05:00", "2025-03-12T00:30:00-05:00", "mar. 11 mars, 23:30 – 00:30"],
    ["the same day of another year", "2026-03-10T08:00:00", "2026-03-10T09:00:00", "mar. 10 mars, 08:00 – 09:00"],
    ["no readable date", "x", "y", "x – y"],
    ["a day that does not exist", "2025-02-30T08:00", "2025-02-30T09:00", "08:00 – 09:00"],
  ])("next course line, %s", (_case, startDate, endDate, expected) => {
    expect(courseTimeLine({ startDate, endDate }, new Date(2025, 2, 10, 9, 0))).toBe(expected);
  });

  // The table that the native reading of notifications passes too, so that the two readings never drift apart.
  it.each(richTextCases.filter((c) => c.jsdom !== false).map((c) => [c.name, c.html, c.text]))("HTML to text: %s", (_case, html, expected) => {
    expect(htmlToText(html)).toBe(expected);
  });

  it("HTML to text of no description is empty", () => {
    expect(htmlToText(null)).toBe("");
  });

  it("parses inertly: in a document without a browsing context, so no image is fetched and no handler runs", async () => {
    const win = window as unknown as Record<string, unknown>;
    const created = vi.spyOn(document.implementation, "createHTMLDocument");
    const text = htmlToText(
      '<img src="https://ent.exemple.fr/x.png" onload="window.__loaded = 1" onerror="window.__pwned = 1">Texte' +
        "<script>window.__ran = 1</script>",
    );
    await new Promise((resolve) => setTimeout(resolve, 20));
    expect(text).toBe("Texte");
    // A document without a browsing context fetches no image and runs nothing; the page's own document is never used.
    expect(created).toHaveBeenCalledTimes(1);
    const parsed = created.mock.results[0].value as Document;
    expect(parsed.defaultView).toBeNull();
    expect(parsed.querySelector("img")?.getAttribute("src")).toBe("https://ent.exemple.fr/x.png");
    expect(document.querySelector("img[src*='ent.exemple.fr']")).toBeNull();
    expect(win.__loaded).toBeUndefined();
    expect(win.__pwned).toBeUndefined();
    expect(win.__ran).toBeUndefined();
    created.mockRestore();
  });
});

describe("DashboardScreen", () => {
  it("greets the user by first name, else user name, else \"Bienvenue\"", () => {
    for (const [user, name] of [
      [session("Jeanne", "jdoe"), "Jeanne"],
      [session(null, "jdoe"), "jdoe"],
      [session(null, null), "Bienvenue"],
    ] as const) {
      const { unmount } = renderDashboard({ user });
      expect(screen.getByRole("heading", { level: 1 }).textContent).toBe(name);
      unmount();
    }
  });

  it("says that each card is loading until the first dashboard arrives, then shows the empty texts of empty lists", async () => {
    renderDashboard();
    expect(texts(document, "section > p.muted")).toEqual(Array(4).fill("Chargement…"));
    expect(screen.getByRole("button", { name: "Ouvrir la messagerie" })).toBeTruthy();
    await show(EMPTY);
    expect(texts(document, "section > p.muted")).toEqual(EMPTY_TEXTS);
    expect(document.querySelector(".card__stale")).toBeNull();
  });

  it("shows the next course with its times as written, its subject and its rooms", async () => {
    renderDashboard();
    await show({
      ...EMPTY,
      next_course: { subjectId: null, roomLabels: ["A101", "Labo 2"], startDate: `${localDay(0)}T08:30:00`, endDate: "demain", teacherIds: [] },
    });
    const block = card("Prochain cours").querySelector(".next-course")!;
    expect(texts(block, ":scope > div")).toEqual(["08:30 – demain", "Cours", "Salle A101, Labo 2"]);
    expect(block.querySelector(".muted.small")!.textContent).toBe("Salle A101, Labo 2");
  });

  it("puts the day before the times of a course that is not today", async () => {
    renderDashboard();
    await show({ ...EMPTY, next_course: { subjectId: "Maths", roomLabels: [], startDate: `${localDay(1)}T10:05:00`, endDate: `${localDay(1)}T11:55:00`, teacherIds: [] } });
    const line = card("Prochain cours").querySelector(".next-course-time")!.textContent!;
    expect(line).toBe(`${formatDueDate(`${localDay(1)}T10:05:00`)}, 10:05 – 11:55`);
  });

  it("shows no room line for a course without rooms", async () => {
    renderDashboard();
    await show({ ...EMPTY, next_course: { subjectId: "Maths", roomLabels: [], startDate: "x", endDate: "y", teacherIds: [] } });
    expect(texts(card("Prochain cours"), ".next-course > div")).toEqual(["x – y", "Maths"]);
  });

  it("lists the five most recent rooms with unread messages, ties in the platform's order", async () => {
    const { onOpenChat } = renderDashboard();
    await show({
      ...EMPTY,
      chat_rooms: [
        room("lu", 0, 9_000),
        room("a", 1, 100),
        room("b", 2, 500),
        room("c", 3, 300),
        room("d", 4, 500),
        room("e", 5, 200),
        room("f", 6, 50),
        room("g", 7, 400),
      ],
    });
    const messages = card("Messages");
    expect(texts(messages, ".list-item-title")).toEqual(["b", "d", "g", "c", "e"]);
    expect(texts(messages, ".badge")).toEqual(["2", "4", "7", "3", "5"]);
    fireEvent.click(within(messages).getByText("g"));
    expect(onOpenChat).toHaveBeenLastCalledWith("g");
    fireEvent.click(within(messages).getByText("Ouvrir la messagerie"));
    expect(onOpenChat).toHaveBeenLastCalledWith();
  });

  it("labels rooms by name, else title, else \"Conversation\"; an empty name counts as none", async () => {
    renderDashboard();
    await show({
      ...EMPTY,
      chat_rooms: [room("1", 1, 4, "Nom", "Titre"), room("2", 1, 3, null, "Titre"), room("3", 1, 2, null, null), room("4", 1, 1, "", "Titre")],
    });
    expect(texts(card("Messages"), ".list-item-title")).toEqual(["Nom", "Titre", "Conversation", "Titre"]);
  });

  it("has no Messages card, and no way to the chat, when chat is off", async () => {
    renderDashboard({ chat: false });
    await show({ ...EMPTY, chat_rooms: [room("a", 3, 1)] });
    expect(screen.queryByRole("heading", { name: "Messages" })).toBeNull();
    expect(screen.queryByText("Ouvrir la messagerie")).toBeNull();
    expect(texts(document, "h2")).toEqual(["Prochain cours", "Devoirs à venir", "Notifications récentes"]);
  });

  it("lists the first five homework items in the order received, as text", async () => {
    renderDashboard();
    const items = [homework(1, null, "2025-03-10", "<p>Lire&nbsp;p.&nbsp;12</p>")];
    for (let id = 2; id <= 9; id++) items.push(homework(id, `Matière ${id}`, "bientôt"));
    await show({ ...EMPTY, homework: items });
    const list = card("Devoirs à venir");
    expect(texts(list, ".list-item-title")).toEqual(["Devoir", "Matière 2", "Matière 3", "Matière 4", "Matière 5"]);
    expect(texts(list, ".list-item-main .muted.small")[0]).toBe("lun. 10 mars");
    expect(texts(list, ".list-item-desc")[0]).toBe("Lire\u00a0p.\u00a012");
    expect(list.querySelector(".list-item-desc p")).toBeNull();
  });

  it("shows platform markup as text only and runs nothing of it", async () => {
    renderDashboard();
    await show({
      ...EMPTY,
      notifications: [notification('<b>Note</b> <img src="x" onerror="window.__pwned = 1">publiée'), notification(null)],
    });
    const list = card("Notifications récentes");
    expect(texts(list, "li > p.small")).toEqual(["Note publiée", ""]);
    expect(list.querySelector("img, b")).toBeNull();
    expect((window as unknown as Record<string, unknown>).__pwned).toBeUndefined();
  });

  it("lists at most five notifications", async () => {
    renderDashboard();
    await show({ ...EMPTY, notifications: ["1", "2", "3", "4", "5", "6"].map(notification) });
    expect(texts(card("Notifications récentes"), "li")).toEqual(["1", "2", "3", "4", "5"]);
  });

  it("wires the header buttons and opens the platform without waiting", () => {
    const { onOpenSettings, onLogout } = renderDashboard();
    fireEvent.click(screen.getByTitle("Paramètres"));
    fireEvent.click(screen.getByTitle("Déconnexion"));
    fireEvent.click(screen.getByRole("button", { name: "Ouvrir Korvane" }));
    expect(onOpenSettings).toHaveBeenCalledTimes(1);
    expect(onLogout).toHaveBeenCalledTimes(1);
    expect(fake.calls("korvane_in_browser")).toEqual([{}]);
  });
});

describe("DashboardScreen: data and events", () => {
  it("shows an event that beats the first answer, then the answer that follows", async () => {
    renderDashboard();
    await act(async () => {}); // let the subscription register
    act(() => fake.emit("dashboard-updated", { ...EMPTY, homework: [homework(1, "Par l'événement")] }));
    expect(texts(document, ".list-item-title")).toEqual(["Par l'événement"]);
    await show({ ...EMPTY, homework: [homework(2, "Par la réponse")] });
    expect(texts(document, ".list-item-title")).toEqual(["Par la réponse"]);
  });

  it("shows a refused fetch between the header and the first card, and keeps it while events bring data", async () => {
    renderDashboard();
    await act(async () => dashboard.reject("Aucune session active"));
    const error = screen.getByText("Aucune session active");
    expect(error.tagName).toBe("P");
    expect(error.className).toBe("error");
    expect(error.previousElementSibling!.tagName).toBe("HEADER");
    expect(error.nextElementSibling!.textContent).toContain("Prochain cours");
    // Nothing is coming: each card says that it could not be loaded, none that it is loading.
    expect(texts(document, "section > p.muted")).toEqual(Array(4).fill("Impossible de charger ces informations pour le moment."));
    act(() => fake.emit("dashboard-updated", { ...EMPTY, homework: [homework(1, "Maths")] }));
    expect(texts(document, "section > p.muted")).toEqual([EMPTY_TEXTS[0], EMPTY_TEXTS[1], EMPTY_TEXTS[3]]);
    expect(screen.getByText("Maths")).toBeTruthy();
    expect(screen.getByText("Aucune session active")).toBeTruthy();
  });

  it("subscribes once while shown and unsubscribes when left", async () => {
    const { unmount } = renderDashboard();
    await show(EMPTY);
    expect(fake.calls("get_dashboard")).toHaveLength(1);
    expect(fake.liveListeners("dashboard-updated")).toBe(1);
    unmount();
    await act(async () => {});
    expect(fake.liveListeners("dashboard-updated")).toBe(0);
    expect(fake.bridge.unregisterListener).toHaveBeenCalledTimes(1);
  });

  it("removes a subscription still pending at unmount as soon as it completes", async () => {
    const release = fake.holdListen();
    const { unmount } = renderDashboard();
    unmount();
    expect(fake.calls("event.unlisten")).toHaveLength(0);
    await act(async () => release());
    expect(fake.calls("event.unlisten")).toHaveLength(1);
    expect(fake.liveListeners("dashboard-updated")).toBe(0);
  });

  it("puts the answer on the page in the answer's own task, without waiting for React's scheduler", async () => {
    renderDashboard();
    await act(async () => {});
    // Outside act, as on the page: a render left to the scheduler would come in a later task.
    const global = globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean };
    const actEnvironment = global.IS_REACT_ACT_ENVIRONMENT;
    global.IS_REACT_ACT_ENVIRONMENT = false;
    try {
      dashboard.resolve({ ...EMPTY, homework: [homework(1, "Maths")] });
      for (let turn = 0; turn < 10; turn++) await Promise.resolve();
      expect(texts(document, ".list-item-title")).toEqual(["Maths"]);
    } finally {
      global.IS_REACT_ACT_ENVIRONMENT = actEnvironment;
    }
  });

  it("ignores an answer that arrives after the screen was left", async () => {
    const errors = vi.spyOn(console, "error");
    const { unmount } = renderDashboard();
    unmount();
    await show({ ...EMPTY, homework: [homework(1, "Trop tard")] });
    expect(errors).not.toHaveBeenCalled();
  });
});

describe("DashboardScreen: sections that could not be fetched", () => {
  const FULL: Dashboard = {
    next_course: { subjectId: "Maths", roomLabels: ["B12"], startDate: "x", endDate: "y", teacherIds: [] },
    homework: [homework(1, "Français", "bientôt", "<p>Rédaction</p>")],
    notifications: [notification("Sortie au musée")],
    chat_rooms: [room("Club", 2, 1)],
    failed: ANSWERED,
  };
  const FAILED_EVERYWHERE: Dashboard = {
    ...EMPTY,
    failed: { next_course: true, homework: true, notifications: true, chat_rooms: true },
  };
  const OPEN_CHAT = "Ouvrir la messagerie";
  const NOT_LOADED = "Impossible de charger ces informations pour le moment.";
  const NOT_REFRESHED = "Impossible d'actualiser pour le moment.";
  // Each card: its title, its section, what it shows of FULL and of an empty answer (the chat button last).
  const CARDS = [
    ["Prochain cours", "next_course", ["x – yMathsSalle B12"], ["Aucun cours prévu dans les prochaines 48h."]],
    ["Messages", "chat_rooms", ["Club2"], ["Aucun message non lu."]],
    ["Devoirs à venir", "homework", ["FrançaisbientôtRédaction"], ["Rien à faire pour les prochains jours."]],
    ["Notifications récentes", "notifications", ["Sortie au musée"], ["Aucune notification récente."]],
  ] as const;
  // A card's content under its heading.
  const body = (title: string) => [...card(title).children].slice(1).map((el) => el.textContent);
  const withChat = (title: string, lines: readonly string[]) => (title === "Messages" ? [...lines, OPEN_CHAT] : [...lines]);
  const failing = (name: keyof Dashboard["failed"], from: Dashboard = FULL): Dashboard => ({
    ...from,
    [name]: name === "next_course" ? null : [],
    failed: { ...from.failed, [name]: true },
  });

  it.each(CARDS)("%s failed at the first dashboard: says it could not be loaded, the other cards shown", async (title, name) => {
    renderDashboard();
    await show(failing(name));
    expect(body(title)).toEqual(withChat(title, [NOT_LOADED]));
    for (const [other, , full] of CARDS) if (other !== title) expect(body(other)).toEqual(withChat(other, full));
  });

  it.each(CARDS)("%s failed at a later event: keeps what it showed, with a discreet line", async (title, name, full, empty) => {
    renderDashboard();
    await show(FULL);
    act(() => fake.emit("dashboard-updated", failing(name)));
    expect(body(title)).toEqual(withChat(title, [...full, NOT_REFRESHED]));
    const line = card(title).querySelector(".card__stale")!;
    expect(line.tagName).toBe("P");
    expect(line.className).toBe("muted small card__stale");

    // Answered empty, it reads empty; failed again, it keeps that.
    act(() => fake.emit("dashboard-updated", EMPTY));
    expect(body(title)).toEqual(withChat(title, empty));
    act(() => fake.emit("dashboard-updated", failing(name, EMPTY)));
    expect(body(title)).toEqual(withChat(title, [...empty, NOT_REFRESHED]));
  });

  it("keeps what it showed across the screen's visits with the same memory, and nothing with a new one", async () => {
    const shown = new ShownSections();
    const first = renderDashboard({ shown });
    await show(FULL);
    first.unmount();

    // Back from the settings: drawn at once as it was, before the answer; then a poll whose every request failed.
    dashboard = deferred<Dashboard>();
    const again = renderDashboard({ shown });
    for (const [title, , full] of CARDS) expect(body(title)).toEqual(withChat(title, full));
    await show(FAILED_EVERYWHERE);
    for (const [title, , full] of CARDS) expect(body(title)).toEqual(withChat(title, [...full, NOT_REFRESHED]));
    again.unmount();

    // The request refused: the same, under the error line.
    dashboard = deferred<Dashboard>();
    const refused = renderDashboard({ shown });
    await act(async () => dashboard.reject("Erreur réseau: injoignable"));
    expect(screen.getByText("Erreur réseau: injoignable").className).toBe("error");
    for (const [title, , full] of CARDS) expect(body(title)).toEqual(withChat(title, [...full, NOT_REFRESHED]));
    refused.unmount();

    // Another session's memory: nothing of the first.
    dashboard = deferred<Dashboard>();
    renderDashboard({ shown: new ShownSections() });
    await show(FAILED_EVERYWHERE);
    for (const [title] of CARDS) expect(body(title)).toEqual(withChat(title, [NOT_LOADED]));
  });

  it.each(CARDS)("draws %s as loading on a visit when it was never shown, the cards shown before at once", async (title, name) => {
    const shown = new ShownSections();
    const first = renderDashboard({ shown });
    await show(failing(name));
    first.unmount();

    dashboard = deferred<Dashboard>();
    renderDashboard({ shown });
    expect(body(title)).toEqual(withChat(title, ["Chargement…"]));
    for (const [other, , full] of CARDS) if (other !== title) expect(body(other)).toEqual(withChat(other, full));
    await show(FULL);
    for (const [other, , full] of CARDS) expect(body(other)).toEqual(withChat(other, full));
  });
});

describe("DashboardScreen warm-up", () => {
  it("lays out the loading and the filled dashboard in one task, then leaves the page as it was", async () => {
    vi.resetModules();
    const { warmUpDashboard } = await import("../src/features/dashboard/dashboardWarmUp");
    const before = document.body.innerHTML;
    const laidOut: string[] = [];
    const measure = vi.spyOn(Element.prototype, "getBoundingClientRect").mockImplementation(function (this: Element) {
      laidOut.push(this.textContent ?? "");
      return new DOMRect();
    });
    try {
      warmUpDashboard();
      warmUpDashboard();
    } finally {
      measure.mockRestore();
    }
    // Both states were in the document when WebKit was asked for a size: the loading cards and the filled ones, with
    // the line of a section kept from before.
    expect(laidOut).toHaveLength(1);
    expect(laidOut[0]).toContain("Chargement…");
    expect(laidOut[0]).toContain("Histoire-Géographie");
    expect(laidOut[0]).toContain("Impossible d'actualiser pour le moment.");
    expect(laidOut[0]).toContain("Ouvrir Korvane");
    expect(document.body.innerHTML).toBe(before);
    expect(fake.bridge.invoke).not.toHaveBeenCalled();
  });

  it("uses a wait for its first stage only, and leaves the rest to the next warm-up", async () => {
    vi.resetModules();
    const { warmUpDashboard, warmUpDashboardWhile } = await import("../src/features/dashboard/dashboardWarmUp");
    const laidOut: string[] = [];
    const measure = vi.spyOn(Element.prototype, "getBoundingClientRect").mockImplementation(function (this: Element) {
      laidOut.push(this.textContent ?? "");
      return new DOMRect();
    });
    vi.useFakeTimers();
    try {
      // The answer came first: the wait is over, nothing is laid out.
      warmUpDashboardWhile(() => false);
      vi.runAllTimers();
      expect(laidOut).toEqual([]);

      warmUpDashboardWhile(() => true);
      vi.runAllTimers();
      expect(laidOut).toHaveLength(1);
      expect(laidOut[0]).toContain("Connecté en tant que");
      expect(laidOut[0]).not.toContain("Prochain cours");

      // The rest, once, without the header's stage again.
      warmUpDashboard();
      warmUpDashboard();
      expect(laidOut).toHaveLength(2);
      expect(laidOut[1]).toContain("Chargement…");
      expect(laidOut[1]).toContain("Histoire-Géographie");
      expect(laidOut[1].split("Connecté en tant que")).toHaveLength(3);
    } finally {
      vi.useRealTimers();
      measure.mockRestore();
    }
    expect(fake.bridge.invoke).not.toHaveBeenCalled();
  });
});
