import { act, fireEvent, render, screen } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { DEFAULT_PREFERENCES, type EstablishmentConfig, type UserPreferences } from "../src/native/types";
import { CUSTOM_HOSTS_KEY } from "../src/shared/platforms/customHosts";
import { SettingsScreen } from "../src/features/settings/SettingsScreen";
import { deferred, installBridge, type Deferred, type FakeBridge } from "./support/fakeBridge";

vi.mock("../src/shared/platforms/platformList", async () => ({
  RAW_PLATFORMS: (await import("./support/platformFixture")).FIXTURE_PLATFORMS,
}));

const stored: UserPreferences = {
  notifications: {
    messages: false,
    homework: true,
    schedule: false,
    grades: true,
    announcements: true,
    videoconference: false,
  },
  quiet_hours: { enabled: true, start: "21:30", end: "06:45" },
  poll_interval_secs: 45,
  launch_at_startup: false,
};

const configOf = (url: string | null): EstablishmentConfig => ({
  server: { url },
  features: { chat: true, notifications: false, videoconference: true, matrix: true },
});

let fake: FakeBridge;
let preferences: Deferred<UserPreferences>;
let savePrefs: (args: Record<string, unknown>) => unknown;
let saveConfig: (args: Record<string, unknown>) => unknown;

beforeEach(() => {
  preferences = deferred<UserPreferences>();
  savePrefs = () => null;
  saveConfig = () => null;
  fake = installBridge({
    get_preferences: () => preferences.promise,
    save_preferences: (args) => savePrefs(args),
    save_establishment_config: (args) => saveConfig(args),
  });
});

function renderSettings(url: string | null = "https://lumiere.example") {
  const props = { config: configOf(url), onConfigChange: vi.fn(), onLogout: vi.fn(), onClose: vi.fn() };
  render(<SettingsScreen {...props} />);
  return props;
}

const answerPreferences = (value: UserPreferences) => act(async () => preferences.resolve(value));
const checkbox = (label: string) => screen.getByLabelText(label) as HTMLInputElement;
const timeField = (label: string) => screen.getByLabelText(label) as HTMLInputElement;
// Clicks, then lets every step of the save that the answers allow run.
const click = (element: Element) => act(async () => fireEvent.click(element));
const save = () => click(screen.getByText("Enregistrer"));
const savedPreferences = () => fake.calls("save_preferences").map((a) => a.preferences);
const savedConfigs = () => fake.calls("save_establishment_config").map((a) => a.config);
const customHosts = () => JSON.parse(window.localStorage.getItem(CUSTOM_HOSTS_KEY) ?? "[]");
const confirmation = () => screen.queryByText("Préférences enregistrées.");
const errorLine = () => document.querySelector(".error")?.textContent ?? null;

describe("SettingsScreen: the form", () => {
  it("shows the defaults, then the stored preferences, in cards of its own layout", async () => {
    const { onClose, onLogout } = renderSettings();
    expect(document.querySelector("header.topbar > h1.title")?.textContent).toBe("Paramètres");
    expect([...document.querySelectorAll("section.card > h2.section-title")].map((h) => h.textContent)).toEqual([
      "Établissement",
      "Notifications",
      "Mode silencieux",
    ]);
    const rows = ["Messages", "Devoirs", "Emploi du temps", "Notes", "Annonces", "Visioconférences"];
    expect(rows.map((r) => checkbox(r).checked)).toEqual([true, true, true, false, true, true]);
    expect(checkbox("Activé").checked).toBe(false);
    expect(screen.queryByLabelText("De")).toBeNull();

    await answerPreferences(stored);
    expect(rows.map((r) => checkbox(r).checked)).toEqual([false, true, false, true, true, false]);
    expect([timeField("De").value, timeField("À").value]).toEqual(["21:30", "06:45"]);

    await click(screen.getByTitle("Fermer"));
    expect(onClose).toHaveBeenCalledTimes(1);
    await click(screen.getByText("Se déconnecter"));
    expect(onLogout).toHaveBeenCalledTimes(1);
  });

  it("lets the stored preferences overwrite an edit made before they arrive", async () => {
    renderSettings();
    fireEvent.click(checkbox("Notes"));
    expect(checkbox("Notes").checked).toBe(true);
    await answerPreferences({ ...stored, notifications: { ...stored.notifications, grades: false } });
    expect(checkbox("Notes").checked).toBe(false);
  });
});

describe("SettingsScreen: saving", () => {
  it("saves the preferences, then the configuration, remembers a typed address and hands the configuration up", async () => {
    const { onConfigChange } = renderSettings("perso.example");
    await answerPreferences(stored);
    await click(checkbox("Messages"));
    await save();

    expect(fake.invoke.mock.calls.map(([cmd]) => cmd).filter((c) => c.startsWith("save_"))).toEqual([
      "save_preferences",
      "save_establishment_config",
    ]);
    // The two values without a control go back as they came.
    expect(savedPreferences()).toEqual([{ ...stored, notifications: { ...stored.notifications, messages: true } }]);
    const expected = { server: { url: "https://perso.example" }, features: configOf(null).features };
    expect(savedConfigs()).toEqual([expected]);
    expect(customHosts()).toEqual(["https://perso.example"]);
    expect(onConfigChange).toHaveBeenCalledWith(expected);
    expect(confirmation()).not.toBeNull();
  });

  it.each([
    ["no address", null, null],
    ["an address of the built-in list", "https://lumiere.example", "https://lumiere.example"],
  ])("with %s remembers nothing", async (_, url, savedUrl) => {
    const { onConfigChange } = renderSettings(url);
    await save();
    expect(savedConfigs()).toEqual([{ server: { url: savedUrl }, features: configOf(null).features }]);
    expect(window.localStorage.getItem(CUSTOM_HOSTS_KEY)).toBeNull();
    expect(onConfigChange).toHaveBeenCalledWith({ server: { url: savedUrl }, features: configOf(null).features });
  });

  it("saves the defaults when pressed before the stored preferences arrive, or when they cannot be read", async () => {
    renderSettings();
    await save();
    await act(async () => preferences.reject("Erreur interne: lecture impossible"));
    expect(errorLine()).toBe("Erreur interne: lecture impossible");
    await save();
    expect(savedPreferences()).toEqual([DEFAULT_PREFERENCES, DEFAULT_PREFERENCES]);
    expect(errorLine()).toBeNull();
  });

  it("stops at a refused preferences save, with nothing else changed", async () => {
    const { onConfigChange } = renderSettings("perso.example");
    savePrefs = () => Promise.reject("Erreur interne: disque plein");
    await save();
    expect(errorLine()).toBe("Erreur interne: disque plein");
    expect(savedConfigs()).toEqual([]);
    expect(window.localStorage.getItem(CUSTOM_HOSTS_KEY)).toBeNull();
    expect(onConfigChange).not.toHaveBeenCalled();
    expect(confirmation()).toBeNull();
  });

  it("keeps the saved preferences and an earlier confirmation when the configuration save is refused", async () => {
    const { onConfigChange } = renderSettings("perso.example");
    await save();
    expect(onConfigChange).toHaveBeenCalledTimes(1);
    window.localStorage.clear();
    saveConfig = () => Promise.reject("Configuration invalide: fichier illisible");
    await save();
    expect(savedPreferences()).toHaveLength(2);
    expect(errorLine()).toBe("Configuration invalide: fichier illisible");
    expect(confirmation()).not.toBeNull();
    expect(window.localStorage.getItem(CUSTOM_HOSTS_KEY)).toBeNull();
    expect(onConfigChange).toHaveBeenCalledTimes(1);
  });
});

describe("SettingsScreen: quiet hours and the confirmation", () => {
  it("keeps hidden times, saves a cleared one as empty and a stored odd one unchanged", async () => {
    renderSettings();
    await answerPreferences({ ...stored, quiet_hours: { enabled: true, start: "tard", end: "06:45" } });
    expect(timeField("De").value).toBe("");
    fireEvent.change(timeField("À"), { target: { value: "" } });
    await click(checkbox("Activé"));
    expect(screen.queryByLabelText("De")).toBeNull();
    await save();
    expect(savedPreferences()[0]).toMatchObject({ quiet_hours: { enabled: false, start: "tard", end: "" } });
  });

  it("hides the confirmation when a notification switch flips, not when the quiet hours change", async () => {
    renderSettings();
    await answerPreferences(stored);
    await save();
    await click(checkbox("Activé"));
    await click(checkbox("Activé"));
    fireEvent.change(timeField("De"), { target: { value: "23:00" } });
    expect(confirmation()).not.toBeNull();
    await click(checkbox("Annonces"));
    expect(confirmation()).toBeNull();
  });
});
