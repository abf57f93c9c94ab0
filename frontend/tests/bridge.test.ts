import { beforeEach, describe, expect, it, vi } from "vitest";
import { errorText, invokeCommand, listenEvent } from "../src/native/bridge";
import { commandApi } from "../src/native/commandApi";
import { installBridge, type FakeBridge } from "./support/fakeBridge";

let fake: FakeBridge;
beforeEach(() => {
  fake = installBridge({
    chat_messages: (args) => args,
    start_call: (args) => args,
    logout: () => {
      throw "Aucune session active";
    },
  });
});

describe("invokeCommand", () => {
  it("sends an empty object by default and leaves undefined members out", async () => {
    await invokeCommand("start_call", { roomId: "r0" });
    await invokeCommand("logout").catch(() => {});
    await invokeCommand("start_call", { roomId: "r1", voiceOnly: undefined, label: "Maths" });
    expect(fake.calls("logout")).toEqual([{}]);
    expect(fake.calls("start_call")).toEqual([{ roomId: "r0" }, { roomId: "r1", label: "Maths" }]);
    expect(Object.keys(fake.calls("start_call")[1])).toEqual(["roomId", "label"]);
  });

  it("resolves with the answer and rejects with the error value unchanged", async () => {
    await expect(invokeCommand("chat_messages", { roomId: "r1", limit: 5 })).resolves.toEqual({ roomId: "r1", limit: 5 });
    await expect(invokeCommand("logout")).rejects.toBe("Aucune session active");
  });

  it("rejects instead of throwing when the page has no bridge", async () => {
    delete window.__korvane;
    await expect(invokeCommand("logout")).rejects.toBeInstanceOf(Error);
  });
});

describe("listenEvent", () => {
  it("delivers payloads until unlisten, which drops the page entry before the native listener", async () => {
    const seen: unknown[] = [];
    const unlisten = await listenEvent("dashboard-updated", (record) => seen.push(record.payload));
    expect(fake.calls("event.listen")).toEqual([{ event: "dashboard-updated", handler: expect.any(Number) }]);

    fake.emit("dashboard-updated", 1);
    fake.emit("chat-message", 2);
    fake.emit("dashboard-updated", 3);
    expect(seen).toEqual([1, 3]);

    await unlisten();
    const eventId = fake.calls("event.unlisten")[0].eventId;
    expect(fake.bridge.unregisterListener).toHaveBeenCalledWith("dashboard-updated", eventId);
    expect(fake.bridge.unregisterCallback).toHaveBeenCalledWith(fake.calls("event.listen")[0].handler);
    expect(vi.mocked(fake.bridge.unregisterListener).mock.invocationCallOrder[0]).toBeLessThan(
      fake.invoke.mock.invocationCallOrder.at(-1)!,
    );
    fake.emit("dashboard-updated", 4);
    expect(seen).toEqual([1, 3]);
  });

  it("drops its callback when the event service refuses the subscription", async () => {
    window.__korvane!.invoke = vi.fn(async () => {
      throw "not allowed";
    });
    await expect(listenEvent("dashboard-updated", () => {})).rejects.toBe("not allowed");
    const id = vi.mocked(fake.bridge.transformCallback).mock.results[0].value;
    expect(fake.bridge.unregisterCallback).toHaveBeenCalledWith(id);
  });
});

describe("errorText", () => {
  it.each([
    ["a text, unchanged", "Identifiants invalides", "Identifiants invalides"],
    ["an empty text, unchanged", "", ""],
    ["an error object, its message", new TypeError("boom"), "boom"],
    ["null", null, "Une erreur inattendue est survenue"],
    ["a number", 42, "Une erreur inattendue est survenue"],
    ["a plain object with a message", { message: "x" }, "Une erreur inattendue est survenue"],
  ])("%s", (_case, failure, expected) => {
    expect(errorText(failure)).toBe(expected);
  });
});

describe("commandApi", () => {
  const config = { server: { url: "https://a.fr" }, features: { chat: true, notifications: true, videoconference: true, matrix: false } };
  const cases: Array<[string, () => Promise<unknown>, string, Record<string, unknown>]> = [
    ["getEstablishmentConfig", () => commandApi.getEstablishmentConfig(), "get_establishment_config", {}],
    ["saveEstablishmentConfig", () => commandApi.saveEstablishmentConfig(config), "save_establishment_config", { config }],
    ["getPreferences", () => commandApi.getPreferences(), "get_preferences", {}],
    ["restoreSession", () => commandApi.restoreSession(), "restore_session", {}],
    ["currentSession", () => commandApi.currentSession(), "current_session", {}],
    ["login", () => commandApi.login("https://a.fr", "e", "p"), "login", { serverUrl: "https://a.fr", email: "e", password: "p" }],
    ["logout", () => commandApi.logout(), "logout", {}],
    ["getDashboard", () => commandApi.getDashboard(), "get_dashboard", {}],
    ["korvaneInBrowser", () => commandApi.korvaneInBrowser(), "korvane_in_browser", {}],
    ["getEntTheme", () => commandApi.getEntTheme("https://a.fr"), "get_ent_theme", { serverUrl: "https://a.fr" }],
    ["chatRooms", () => commandApi.chatRooms(), "chat_rooms", {}],
    ["chatMessages with one argument", () => commandApi.chatMessages("r1"), "chat_messages", { roomId: "r1" }],
    ["chatMessages with a limit", () => commandApi.chatMessages("r1", 20), "chat_messages", { roomId: "r1", limit: 20 }],
    ["chatSend", () => commandApi.chatSend("r1", "salut"), "chat_send", { roomId: "r1", body: "salut" }],
    ["chatMarkRead", () => commandApi.chatMarkRead("r1", 7), "chat_mark_read", { roomId: "r1", seq: 7 }],
    ["startCall", () => commandApi.startCall("r1", true, "Maths"), "start_call", { roomId: "r1", voiceOnly: true, label: "Maths" }],
    ["startCall with the room only", () => commandApi.startCall("r1"), "start_call", { roomId: "r1" }],
    ["closeCall", () => commandApi.closeCall(), "close_call", {}],
    ["openCallInBrowser", () => commandApi.openCallInBrowser("r1"), "open_call_in_browser", { roomId: "r1" }],
  ];

  it.each(cases)("%s", async (_name, call, cmd, args) => {
    fake = installBridge({ [cmd]: () => null });
    await call();
    expect(fake.invoke).toHaveBeenCalledTimes(1);
    const [sentCmd, sentArgs] = fake.invoke.mock.calls[0];
    expect(sentCmd).toBe(cmd);
    // Keys in parameter order, nothing more.
    expect(Object.entries(sentArgs)).toEqual(Object.entries(args));
  });

  it("has one method per native command except dismiss_incoming_call", () => {
    expect(Object.keys(commandApi)).toHaveLength(18);
  });
});
