import { act, fireEvent, render, screen } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { chatRefusalText, messageTimeLabel, sortRooms } from "../src/features/chat/chatFormat";
import { ChatScreen } from "../src/features/chat/ChatScreen";
import { readMarkSender } from "../src/features/chat/readMarks";
import { ShownRooms } from "../src/features/chat/shownRooms";
import { appendToThread, BLOCK_SIZE, EMPTY_THREAD, threadOf } from "../src/features/chat/thread";
import type { ChatMessage, ChatRoom, ChatRoomList, SessionInfo } from "../src/native/types";
import { chatRoomLabel } from "../src/shared/chatRoomLabel";
// The table that the native side's tests read too, so that the page's labels and the notifications' never differ.
import roomLabels from "../../tests/data/room_labels.json";
import { deferred, installBridge, type Deferred, type FakeBridge } from "./support/fakeBridge";

const SESSION: SessionInfo = {
  server_url: "https://ent.fr",
  user: { userId: "me", username: "moi", firstName: "Léa", lastName: null, type: null },
};

const room = (id: string, lastMessageAt: number, unread = 0, extra: Partial<ChatRoom> = {}): ChatRoom => ({
  _id: id,
  type: "group",
  title: null,
  name: id.toUpperCase(),
  lastMessageAt,
  unread,
  ...extra,
});

const message = (id: string, roomId: string, seq: number, extra: Partial<ChatMessage> = {}): ChatMessage => ({
  _id: id,
  roomId,
  seq,
  senderId: "other",
  senderName: "Lucas",
  body: `texte ${id}`,
  createdAt: 0,
  deletedAt: null,
  ...extra,
});

let fake: FakeBridge;
let roomsAnswers: Deferred<ChatRoomList>[];
let messageAnswers: Map<string, Deferred<ChatMessage[]>[]>;

beforeEach(() => {
  roomsAnswers = [];
  messageAnswers = new Map();
  fake = installBridge({
    chat_rooms: () => {
      const d = deferred<ChatRoomList>();
      roomsAnswers.push(d);
      return d.promise;
    },
    chat_messages: (args) => {
      const d = deferred<ChatMessage[]>();
      const id = String(args.roomId);
      messageAnswers.set(id, [...(messageAnswers.get(id) ?? []), d]);
      return d.promise;
    },
    chat_mark_read: () => null,
    chat_send: () => null,
    start_call: () => null,
    close_call: () => null,
  });
});

function renderChat(props: { initialRoomId?: string | null; calls?: boolean; shownRooms?: ShownRooms } = {}) {
  const onBack = vi.fn();
  const view = render(
    <ChatScreen
      session={SESSION}
      shownRooms={props.shownRooms ?? new ShownRooms()}
      initialRoomId={props.initialRoomId ?? null}
      calls={props.calls ?? true}
      onBack={onBack}
    />,
  );
  return { onBack, unmount: view.unmount };
}

const answerRooms = (rooms: ChatRoom[], index = roomsAnswers.length - 1) =>
  act(async () => roomsAnswers[index].resolve({ rooms, answered: true }));
// The platform answered something that is not the rooms (a 503, a maintenance page): an empty list, not answered.
const failRooms = (index = roomsAnswers.length - 1) =>
  act(async () => roomsAnswers[index].resolve({ rooms: [], answered: false }));
const rejectRooms = (text: string, index = roomsAnswers.length - 1) =>
  act(async () => roomsAnswers[index].reject(text));
const answerMessages = (roomId: string, list: ChatMessage[], index = -1) =>
  act(async () => messageAnswers.get(roomId)!.at(index)!.resolve(list));
const emit = (event: string, payload: unknown) => act(async () => fake.emit(event, payload));
const texts = (selector: string) => [...document.querySelectorAll(selector)].map((el) => el.textContent);
const roomTitles = () => texts(".chat-room .list-item-title");
const badges = () => [...document.querySelectorAll(".chat-room")].map((el) => el.querySelector(".badge")?.textContent ?? "");
const openRoom = async (label: string) =>
  act(async () =>
    fireEvent.click([...document.querySelectorAll(".chat-room")].find((b) => b.querySelector(".list-item-title")!.textContent === label)!),
  );

describe("chat formats", () => {
  it("sorts rooms newest first, equal times in their order", () => {
    const rooms = [room("a", 1), room("b", 5), room("c", 1), room("d", 5)];
    expect(sortRooms(rooms).map((r) => r._id)).toEqual(["b", "d", "a", "c"]);
  });

  it.each([
    [0, ""],
    [null, ""],
    [new Date(2025, 2, 10, 9, 5).getTime(), "09:05"],
    [new Date(2025, 1, 7, 9, 5).getTime(), "7 févr. 09:05"],
    [new Date(2019, 2, 10, 23, 59).getTime(), "10 mars 23:59"],
  ])("labels time %j as %j on 10 March 2025", (time, label) => {
    expect(messageTimeLabel(time, new Date(2025, 2, 10, 18, 0))).toBe(label);
  });

  it.each(roomLabels.map((c) => [c.what, c]))("labels a room: %s", (_what, c) => {
    expect(chatRoomLabel({ name: c.name ?? null, title: c.title ?? null })).toBe(c.label);
  });

  it.each([
    ["messaging-excluded", "Votre accès à la messagerie est temporairement suspendu : vous pouvez lire, pas écrire."],
    ["messaging-hours-closed", "La messagerie est fermée en dehors des horaires définis par l'établissement."],
    ["forbidden", "Message non envoyé."],
    ["toString", "Message non envoyé."],
    [undefined, "Message non envoyé."],
  ])("refusal %j reads %j", (code, text) => {
    expect(chatRefusalText(code)).toBe(text);
  });
});

describe("chat thread blocks", () => {
  const ids = (n: number, from = 0) => Array.from({ length: n }, (_, i) => message(`m${from + i}`, "a", from + i));
  const flat = (t: { blocks: readonly (readonly ChatMessage[])[] }) => t.blocks.flat().map((m) => m._id);

  it("appends across block boundaries in order, sharing the full blocks and leaving the old thread as it was", () => {
    const start = threadOf(ids(BLOCK_SIZE * 2 - 1));
    const before = flat(start);
    const grown = appendToThread(start, ids(3, 500));
    expect(flat(grown)).toEqual([...before, "m500", "m501", "m502"]);
    expect(grown.length).toBe(BLOCK_SIZE * 2 + 2);
    expect(grown.blocks.map((b) => b.length)).toEqual([BLOCK_SIZE, BLOCK_SIZE, 2]);
    expect(grown.blocks[0]).toBe(start.blocks[0]);
    expect(flat(start)).toEqual(before);
    expect(appendToThread(EMPTY_THREAD, ids(1)).blocks).toEqual([[ids(1)[0]]]);
    expect(appendToThread(grown, [])).toBe(grown);
  });
});

describe("chat read marks", () => {
  it("sends every mark in the order asked, a few at a time, past a failed one", async () => {
    const answers: Deferred<unknown>[] = [];
    const sent: number[] = [];
    const markRead = readMarkSender((_room, seq) => {
      sent.push(seq);
      const d = deferred();
      answers.push(d);
      return d.promise;
    }, 2);
    for (let seq = 1; seq <= 5; seq++) markRead("a", seq);
    expect(sent).toEqual([1, 2]);
    answers[0].reject("Erreur réseau");
    await Promise.resolve();
    await Promise.resolve();
    expect(sent).toEqual([1, 2, 3]);
    for (let i = 1; i < 5; i++) {
      answers[i]?.resolve(null);
      for (let k = 0; k < 3; k++) await Promise.resolve();
    }
    expect(sent).toEqual([1, 2, 3, 4, 5]);
  });
});

describe("ChatScreen: room list", () => {
  it("shows the loading text until the first answer, then the rooms newest first with badges and labels", async () => {
    renderChat();
    expect(screen.getByText("Chargement…")).toBeTruthy();
    await answerRooms([
      room("a", 1, 0),
      room("b", 3, 2, { name: null, title: "Titre B" }),
      room("c", 1, 0, { name: " ", title: "Titre C" }),
      room("d", 2, 0, { name: null }),
    ]);
    expect(roomTitles()).toEqual(["Titre B", "Conversation", "A", "Titre C"]);
    expect(badges()).toEqual(["2", "", "", ""]);
    expect(texts(".topbar .muted.small")).toEqual(["Messagerie instantanée"]);
  });

  const cardText = () => document.querySelector(".card")!.textContent;

  it.each([
    ["not the rooms", () => failRooms(), null],
    ["rejected", () => rejectRooms("Erreur réseau: injoignable"), "Erreur réseau: injoignable"],
  ])("a first load %s says the conversations could not be loaded and loads again on demand", async (_how, fail, notice) => {
    renderChat();
    await fail();
    expect(cardText()).toBe("Impossible de charger les conversations.Réessayer");
    expect(texts(".error")).toEqual(notice === null ? [] : [notice]);
    await act(async () => fireEvent.click(screen.getByText("Réessayer")));
    expect(fake.calls("chat_rooms")).toHaveLength(2);
    expect(cardText()).toBe("Chargement…");
    await failRooms();
    expect(cardText()).toBe("Impossible de charger les conversations.Réessayer");
    await act(async () => fireEvent.click(screen.getByText("Réessayer")));
    await answerRooms([room("a", 1)]);
    expect(roomTitles()).toEqual(["A"]);
    expect(screen.queryByText(/Impossible/)).toBeNull();
    // The failed load's error line goes with it.
    expect(texts(".error")).toEqual([]);
  });

  it("reads an empty list that the platform answered as no conversation", async () => {
    renderChat();
    await answerRooms([]);
    expect(cardText()).toBe("Aucune conversation.");
    await emit("chat-rooms", { event: "rooms" });
    await failRooms();
    expect(cardText()).toBe("Impossible de charger les conversations.Réessayer");
  });

  it("keeps the rooms shown when a reload fails, and an answered reload clears the failure", async () => {
    renderChat();
    await answerRooms([room("a", 2, 1), room("b", 1)]);
    const stale = "Impossible d'actualiser les conversations pour le moment.";
    await emit("chat-rooms", { event: "rooms" });
    await failRooms();
    expect(roomTitles()).toEqual(["A", "B"]);
    expect(screen.getByText(stale).className).toBe("muted small");
    // A rejection is told by its error, as any other; the rooms stay.
    await emit("chat-rooms-stale", { event: "room-deleted" });
    await rejectRooms("Erreur réseau: injoignable");
    expect(roomTitles()).toEqual(["A", "B"]);
    expect(screen.getByText("Erreur réseau: injoignable").className).toBe("error");
    expect(screen.queryByText(stale)).toBeNull();
    await emit("chat-rooms", { event: "rooms" });
    await failRooms();
    expect(screen.getByText(stale)).toBeTruthy();
    await emit("chat-rooms", { event: "rooms" });
    await answerRooms([room("b", 3)]);
    expect(roomTitles()).toEqual(["B"]);
    expect(screen.queryByText(stale)).toBeNull();
    expect(screen.queryByText("Réessayer")).toBeNull();
    expect(texts(".error")).toEqual([]);
    // A notice of something else stays through a load that brings the rooms.
    await emit("chat-rooms", { event: "rooms" });
    await rejectRooms("Erreur réseau: injoignable");
    await emit("chat-error", { event: "error" });
    await emit("chat-rooms", { event: "rooms" });
    await answerRooms([room("b", 3)]);
    expect(texts(".error")).toEqual(["Message non envoyé."]);
  });

  it("keeps the rooms it showed across the screen's visits with the same memory, and nothing with a new one", async () => {
    const shownRooms = new ShownRooms();
    const first = renderChat({ shownRooms });
    await answerRooms([room("a", 2, 1), room("b", 1)]);
    // As last drawn: a live message moved B up and raised its badge.
    await emit("chat-message", message("m1", "b", 1, { createdAt: 5 }));
    first.unmount();

    // Shown again: the rooms at once, before the answer, which then replaces them.
    const again = renderChat({ shownRooms });
    expect(roomTitles()).toEqual(["B", "A"]);
    expect(badges()).toEqual(["1", "1"]);
    expect(screen.queryByText("Chargement…")).toBeNull();
    await answerRooms([room("c", 3), room("a", 2)]);
    expect(roomTitles()).toEqual(["C", "A"]);
    again.unmount();

    // A load that fails keeps them, with its line: the platform's answer that is not the rooms, or a rejection.
    const stale = "Impossible d'actualiser les conversations pour le moment.";
    for (const [fail, line] of [
      [() => failRooms(), stale],
      [() => rejectRooms("Erreur réseau: injoignable"), "Erreur réseau: injoignable"],
    ] as const) {
      const visit = renderChat({ shownRooms });
      await fail();
      expect(roomTitles()).toEqual(["C", "A"]);
      expect(screen.getByText(line)).toBeTruthy();
      expect(screen.queryByText("Réessayer")).toBeNull();
      visit.unmount();
    }

    // A room asked for on entry opens at once from the kept list.
    const inRoom = renderChat({ shownRooms, initialRoomId: "c" });
    expect(document.querySelector(".chat-head__title")!.textContent).toBe("C");
    inRoom.unmount();

    // Another session's memory: nothing of the first.
    renderChat({ shownRooms: new ShownRooms() });
    expect(roomTitles()).toEqual([]);
    expect(screen.getByText("Chargement…")).toBeTruthy();
  });

  it("reloads on chat-rooms and chat-rooms-stale and closes with ✕", async () => {
    const { onBack } = renderChat();
    await answerRooms([room("a", 1)]);
    await emit("chat-rooms", { event: "rooms" });
    await emit("chat-rooms-stale", { event: "room-deleted" });
    expect(fake.calls("chat_rooms")).toHaveLength(3);
    await answerRooms([room("z", 9)]);
    expect(roomTitles()).toEqual(["Z"]);
    fireEvent.click(screen.getByTitle("Retour"));
    expect(onBack).toHaveBeenCalledOnce();
  });

  it("moves a room on a live message: another's raises the badge, one's own resets it, an unknown room changes nothing", async () => {
    renderChat();
    await answerRooms([room("a", 5, 1), room("b", 3, 2), room("c", 3, 4)]);
    await emit("chat-message", message("m1", "c", 1, { createdAt: 10 }));
    expect(roomTitles()).toEqual(["C", "A", "B"]);
    expect(badges()).toEqual(["5", "1", "2"]);
    await emit("chat-message", message("m2", "b", 1, { createdAt: 11, senderId: "me" }));
    expect(roomTitles()).toEqual(["B", "C", "A"]);
    expect(badges()).toEqual(["", "5", "1"]);
    await emit("chat-message", message("m3", "x", 1, { createdAt: 12 }));
    expect(roomTitles()).toEqual(["B", "C", "A"]);
    expect(fake.calls("chat_rooms")).toHaveLength(1);
    expect(fake.calls("chat_mark_read")).toEqual([]);
  });

  it("shows the offline banner from chat-connection and the refusal texts from chat-error", async () => {
    renderChat();
    await answerRooms([]);
    await emit("chat-connection", false);
    expect(screen.getByText("Hors ligne — reconnexion en cours…").className).toBe("chat-offline");
    await emit("chat-error", { event: "error", code: "messaging-hours-closed" });
    expect(screen.getByText("La messagerie est fermée en dehors des horaires définis par l'établissement.")).toBeTruthy();
    await emit("chat-error", { event: "error" });
    expect(screen.getByText("Message non envoyé.")).toBeTruthy();
    await emit("chat-connection", true);
    expect(screen.queryByText("Hors ligne — reconnexion en cours…")).toBeNull();
  });
});

describe("ChatScreen: room view", () => {
  async function inRoom(rooms: ChatRoom[], label: string, id: string, list: ChatMessage[]) {
    renderChat();
    await answerRooms(rooms);
    await openRoom(label);
    await answerMessages(id, list);
  }

  it("loads the thread without a limit, marks it read up to the last message and clears the badge", async () => {
    await inRoom([room("a", 1, 3)], "A", "a", [message("m1", "a", 7), message("m2", "a", 8, { senderId: "me" })]);
    expect(fake.calls("chat_messages")).toEqual([{ roomId: "a" }]);
    expect(fake.calls("chat_mark_read")).toEqual([{ roomId: "a", seq: 8 }]);
    expect(texts(".chat-msg__body")).toEqual(["texte m1", "texte m2"]);
    expect(texts(".chat-msg--mine .chat-msg__body")).toEqual(["texte m2"]);
    expect(texts(".chat-msg__sender")).toEqual(["Lucas"]);
    await act(async () => fireEvent.click(screen.getByTitle("Toutes les conversations")));
    expect(badges()).toEqual([""]);
  });

  it("keeps the badge and sends no read mark for an empty thread", async () => {
    await inRoom([room("a", 1, 3)], "A", "a", []);
    expect(screen.getByText("Aucun message pour l'instant.")).toBeTruthy();
    expect(fake.calls("chat_mark_read")).toEqual([]);
    await act(async () => fireEvent.click(screen.getByTitle("Toutes les conversations")));
    expect(badges()).toEqual(["3"]);
  });

  it("shows markup as text, deleted messages, the sender fallback, and no sender line in a dm", async () => {
    await inRoom([room("a", 1)], "A", "a", [
      message("m1", "a", 1, { body: "<b>gras</b>", senderName: null }),
      message("m2", "a", 2, { body: null }),
    ]);
    expect(texts(".chat-msg__body")).toEqual(["<b>gras</b>"]);
    expect(document.querySelector("b")).toBeNull();
    expect(texts(".chat-msg__sender")).toEqual(["—", "Lucas"]);
    expect(screen.getByText("Message supprimé").className).toBe("muted");
  });

  it("shows no sender line in a one-to-one room", async () => {
    await inRoom([room("d", 1, 0, { type: "dm" })], "D", "d", [message("m1", "d", 1)]);
    expect(texts(".chat-msg__sender")).toEqual([]);
  });

  it("appends a live message once by id, marking it read each time", async () => {
    await inRoom([room("a", 1)], "A", "a", [message("m1", "a", 1)]);
    await emit("chat-message", message("m2", "a", 2));
    await emit("chat-message", message("m2", "a", 2));
    expect(texts(".chat-msg__body")).toEqual(["texte m1", "texte m2"]);
    expect(fake.calls("chat_mark_read")).toEqual([
      { roomId: "a", seq: 1 },
      { roomId: "a", seq: 2 },
      { roomId: "a", seq: 2 },
    ]);
  });

  it("takes from a live payload what it reads, and nothing from one that is no message", async () => {
    await inRoom([room("a", 5), room("b", 4, 2)], "A", "a", [message("m1", "a", 1)]);
    // Payloads as the native side passes them on, the chat service's message as it came.
    const cases: { payload: unknown; shown: boolean }[] = [
      { payload: null, shown: false },
      { payload: "texte", shown: false },
      { payload: [1, "x"], shown: false },
      { payload: { roomId: "a", seq: 2, body: "sans identifiant" }, shown: false },
      { payload: { _id: 7, roomId: "a", seq: 2, body: "identifiant numérique" }, shown: false },
      { payload: { _id: "n1", seq: 2, body: "sans salle" }, shown: false },
      // Without a number `seq`, a message reads as the history reads it: seq 0.
      { payload: { _id: "s1", roomId: "a", seq: "2", body: "seq en texte" }, shown: true },
      { payload: { _id: "s2", roomId: "a", body: "sans seq" }, shown: true },
      { payload: { _id: "x1", roomId: "a", seq: 2, body: "clés en plus", x: { y: [1] }, senderId: "other", createdAt: 20 }, shown: true },
      { payload: { _id: "x2", roomId: "a", seq: 3, body: "expéditeur nul", senderId: null, senderName: null }, shown: true },
      { payload: { _id: "x3", roomId: "a", seq: 4, body: "heure fractionnaire", createdAt: 30.5 }, shown: true },
      { payload: { _id: "x4", roomId: "a", seq: 5, body: { html: "<b>" }, senderName: 5, createdAt: "2025-03-10T08:00:00Z" }, shown: true },
      { payload: { _id: "x5", roomId: "b", seq: 6, body: "heure en texte", createdAt: "2025-03-10T08:00:00Z" }, shown: false },
      // Shown, but marked read only when that does not take the room's mark back (5 by now).
      { payload: { _id: "r1", roomId: "a", seq: 6, body: "seq 6" }, shown: true },
      { payload: { _id: "r2", roomId: "a", body: "sans seq après 6" }, shown: true },
      { payload: { _id: "r3", roomId: "a", seq: -3, body: "seq négatif" }, shown: true },
      { payload: { _id: "r1", roomId: "a", seq: 6, body: "seq 6 encore" }, shown: false },
    ];
    for (const { payload } of cases) await emit("chat-message", payload);

    const threadBodies = ["texte m1", ...cases.flatMap(({ payload, shown }) => (shown ? [(payload as { body: unknown }).body] : []))];
    expect(texts(".chat-msg__body, .chat-msg em")).toEqual(threadBodies.map((body) => (typeof body === "string" ? body : "Message supprimé")));
    expect(texts(".chat-msg__sender")).toEqual(["Lucas", "—", "—", "—", "—", "—", "—", "—", "—", "—"]);
    expect(texts(".chat-msg__time").map((label) => label !== "")).toEqual([
      false, false, false, true, false, true, false, false, false, false,
    ]);
    // The seqs read as 0 come after the history's mark 1; the message seen again is marked again.
    expect(fake.calls("chat_mark_read").map((args) => args.seq)).toEqual([1, 2, 3, 4, 5, 6, 6]);
    // Room b counts its message but keeps its time: the message had none that reads.
    await act(async () => fireEvent.click(screen.getByTitle("Toutes les conversations")));
    expect(roomTitles()).toEqual(["A", "B"]);
    expect(badges()).toEqual(["", "3"]);
    expect(texts(".chat-room__meta .muted")).toEqual([messageTimeLabel(30.5), messageTimeLabel(4)]);
  });

  it("applies a burst delivered at once in order, once per id, with a read mark per event that does not go back", async () => {
    await inRoom([room("a", 1), room("b", 1)], "A", "a", [message("m1", "a", 1), message("m1", "a", 1)]);
    expect(texts(".chat-msg__body")).toEqual(["texte m1", "texte m1"]);
    await act(async () => {
      for (const m of [message("m2", "a", 2), message("m1", "a", 1), message("m3", "a", 3), message("m2", "a", 2)])
        fake.emit("chat-message", m);
      fake.emit("chat-message", null);
    });
    expect(texts(".chat-msg__body")).toEqual(["texte m1", "texte m1", "texte m2", "texte m3"]);
    expect(fake.calls("chat_mark_read").map((args) => args.seq)).toEqual([1, 2, 3]);
  });

  it("draws a long burst in steps, all of it in order", async () => {
    await inRoom([room("a", 1)], "A", "a", []);
    await act(async () => {
      for (let i = 0; i < 1200; i++) fake.emit("chat-message", message(`b${i}`, "a", i));
    });
    for (let step = 0; step < 5 && document.querySelectorAll(".chat-msg").length < 1200; step++)
      await act(async () => new Promise((resolve) => setTimeout(resolve, 0)));
    const bodies = texts(".chat-msg__body");
    expect(bodies).toHaveLength(1200);
    expect([bodies[0], bodies[499], bodies[500], bodies[1199]]).toEqual(["texte b0", "texte b499", "texte b500", "texte b1199"]);
  });

  it("orders rooms after a burst as if each message had been applied alone", async () => {
    renderChat();
    await answerRooms([room("a", 1, 0), room("b", 1, 0)]);
    await act(async () => {
      fake.emit("chat-message", message("x1", "b", 1, { createdAt: 3 }));
      fake.emit("chat-message", message("x2", "a", 1, { createdAt: 3 }));
    });
    expect(roomTitles()).toEqual(["B", "A"]);
    expect(badges()).toEqual(["1", "1"]);
  });

  it("drops a late thread answer of a room left before it came", async () => {
    renderChat();
    await answerRooms([room("a", 2), room("b", 1)]);
    await openRoom("A");
    await act(async () => fireEvent.click(screen.getByTitle("Toutes les conversations")));
    await openRoom("B");
    await answerMessages("a", [message("ma", "a", 1)]);
    await answerMessages("b", [message("mb", "b", 1)]);
    expect(texts(".chat-msg__body")).toEqual(["texte mb"]);
    expect(fake.calls("chat_mark_read")).toEqual([{ roomId: "b", seq: 1 }]);
  });

  it("replaces live messages received while the thread was loading", async () => {
    renderChat();
    await answerRooms([room("a", 1)]);
    await openRoom("A");
    await emit("chat-message", message("live", "a", 5));
    expect(texts(".chat-msg__body")).toEqual(["texte live"]);
    await answerMessages("a", [message("m1", "a", 1)]);
    expect(texts(".chat-msg__body")).toEqual(["texte m1"]);
  });

  it("sends the trimmed text, clears the composer on success and keeps it on failure", async () => {
    await inRoom([room("a", 1)], "A", "a", []);
    const field = screen.getByLabelText("Message") as HTMLInputElement;
    const button = screen.getByRole("button", { name: "Envoyer" }) as HTMLButtonElement;
    fireEvent.change(field, { target: { value: "  \u00a0 " } });
    expect(button.disabled).toBe(true);
    await act(async () => fireEvent.submit(field.form!));
    expect(fake.calls("chat_send")).toEqual([]);

    fireEvent.change(field, { target: { value: "  Bonjour\n" } });
    await act(async () => fireEvent.click(button));
    expect(fake.calls("chat_send")).toEqual([{ roomId: "a", body: "Bonjour" }]);
    expect(field.value).toBe("");
    // Not shown until the chat service sends it back.
    expect(texts(".chat-msg__body")).toEqual([]);

    const offline = "Erreur interne: La messagerie instantanée est hors ligne : le message n'a pas été envoyé.";
    fake.invoke.mockImplementationOnce(async () => Promise.reject(offline));
    fireEvent.change(field, { target: { value: "Encore" } });
    await act(async () => fireEvent.click(button));
    expect(field.value).toBe("Encore");
    expect(screen.getByText(offline).className).toBe("error chat-notice");
  });

  it("disables the composer while offline", async () => {
    await inRoom([room("a", 1)], "A", "a", []);
    await emit("chat-connection", false);
    const field = screen.getByLabelText("Message") as HTMLInputElement;
    expect(field.disabled).toBe(true);
    expect(field.placeholder).toBe("Hors ligne");
  });

  it("starts a call with the room's label, shows the hang-up button and the hint until the call ends", async () => {
    await inRoom([room("a", 1, 0, { type: "dm", name: "", title: "Lucas Bernard" })], "Lucas Bernard", "a", []);
    expect(document.querySelector(".chat-head__title")!.textContent).toBe("Lucas Bernard");
    await act(async () => fireEvent.click(screen.getByTitle("Appel vocal")));
    expect(fake.calls("start_call")).toEqual([{ roomId: "a", voiceOnly: true, label: "Lucas Bernard" }]);
    expect(screen.getByText(/Appel en cours dans une fenêtre dédiée/).className).toBe("chat-call-hint");
    await emit("call-ended", null);
    expect(screen.queryByTitle("Raccrocher")).toBeNull();

    await act(async () => fireEvent.click(screen.getByTitle("Appel vidéo")));
    expect(fake.calls("start_call")[1]).toEqual({ roomId: "a", voiceOnly: false, label: "Lucas Bernard" });
    await act(async () => fireEvent.click(screen.getByTitle("Raccrocher")));
    expect(fake.calls("close_call")).toHaveLength(1);
    expect(screen.getByTitle("Appel vocal")).toBeTruthy();
  });

  it("shows a refused call and no call controls at all without the feature", async () => {
    fake.invoke.mockImplementation(async (cmd: string) => {
      if (cmd === "start_call") return Promise.reject("Command start_call not found");
      if (cmd === "chat_rooms") return { rooms: [room("a", 1)], answered: true };
      if (cmd === "chat_messages") return [];
      return cmd === "event.listen" ? 1 : null;
    });
    renderChat();
    await act(async () => {});
    await openRoom("A");
    await act(async () => fireEvent.click(screen.getByTitle("Appel vocal")));
    expect(screen.getByText("Command start_call not found")).toBeTruthy();
    expect(screen.queryByText(/Appel en cours/)).toBeNull();
  });

  it("opens the room given on entry once the list holds it, and shows the list when it does not", async () => {
    renderChat({ initialRoomId: "b" });
    expect(fake.calls("chat_messages")).toEqual([{ roomId: "b" }]);
    await answerRooms([room("a", 1)]);
    await answerMessages("b", [message("m1", "b", 4)]);
    expect(roomTitles()).toEqual(["A"]);
    expect(fake.calls("chat_mark_read")).toEqual([{ roomId: "b", seq: 4 }]);
  });

  it("has no call controls without the videoconference feature", async () => {
    renderChat({ calls: false });
    await answerRooms([room("a", 1)]);
    await openRoom("A");
    expect(screen.queryByTitle("Appel vocal")).toBeNull();
    expect(screen.queryByTitle("Raccrocher")).toBeNull();
  });

  it("drops its six listeners when left, also those still pending", async () => {
    const release = fake.holdListen();
    const { unmount } = renderChat();
    unmount();
    await act(async () => release());
    for (const event of ["chat-message", "chat-connection", "chat-error", "chat-rooms", "chat-rooms-stale", "call-ended"])
      expect(fake.liveListeners(event)).toBe(0);
  });
});
