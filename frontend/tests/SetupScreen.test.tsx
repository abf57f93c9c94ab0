import { act, fireEvent, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { EntTheme } from "../src/native/types";
import { CUSTOM_HOSTS_KEY } from "../src/shared/platforms/customHosts";
import { SetupScreen } from "../src/features/session/SetupScreen";
import { FALLBACK_LOGO } from "../src/shared/theme/logoCandidates";
import { deferred, installBridge, type Deferred, type FakeBridge } from "./support/fakeBridge";

vi.mock("../src/shared/platforms/platformList", async () => ({
  RAW_PLATFORMS: (await import("./support/platformFixture")).FIXTURE_PLATFORMS,
}));

const theme = (skin: string | null, primaryColor: string | null = null): EntTheme => ({
  skin,
  headerColor: null,
  siderColor: null,
  primaryColor,
  secondaryColor: null,
});

let fake: FakeBridge;
let themeAnswers: Map<string, Deferred<EntTheme>>;
let save: Deferred<null>;

beforeEach(() => {
  themeAnswers = new Map();
  save = deferred<null>();
  fake = installBridge({
    get_ent_theme: ({ serverUrl }) => {
      const answer = deferred<EntTheme>();
      themeAnswers.set(String(serverUrl), answer);
      return answer.promise;
    },
    save_establishment_config: () => save.promise,
  });
});

function renderSetup(initialUrl?: string) {
  const onDone = vi.fn();
  const view = render(<SetupScreen initialUrl={initialUrl} onDone={onDone} />);
  return { onDone, unmount: view.unmount, user: userEvent.setup() };
}

const themeRequests = () => fake.calls("get_ent_theme").map((args) => args.serverUrl);
const logo = () => document.querySelector(".brand-logo")!.getAttribute("src");
const rootPrimary = () => document.documentElement.style.getPropertyValue("--primary");
const freeField = () => document.querySelector<HTMLInputElement>(".ent-host-field input")!;
const submit = () => screen.getByRole("button", { name: /Continuer|Vérification…/ });
const advance = (ms: number) => act(() => vi.advanceTimersByTime(ms));
// Typing with fake timers: one change event per key, as the field sees it.
const typeInto = (field: HTMLInputElement, value: string) => fireEvent.change(field, { target: { value } });
const answer = async (address: string, value: EntTheme) =>
  act(async () => {
    themeAnswers.get(address)!.resolve(value);
  });

describe("SetupScreen: theme preview", () => {
  beforeEach(() => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
  });
  afterEach(() => {
    vi.useRealTimers();
  });

  it("previews a configured address once, 300 ms after the screen is shown", async () => {
    renderSetup("https://Azurine.example/");
    expect(screen.getByText("Azurine (Alpes-Maritimes)")).toBeTruthy();
    advance(299);
    expect(themeRequests()).toEqual([]);
    advance(1);
    expect(themeRequests()).toEqual(["https://azurine.example"]);
    await answer("https://azurine.example", theme("neo", "#19aa4b"));
    expect(rootPrimary()).toBe("#19aa4b");
    expect(logo()).toBe("https://azurine.example/assets/themes/neo/img/illustrations/logo-dashboard.png");
  });

  it("asks once for an address typed in quick keys, 300 ms after the last one", async () => {
    renderSetup("perso");
    for (const value of ["perso.", "perso.f", "perso.fr"]) {
      advance(120);
      typeInto(freeField(), value);
    }
    advance(299);
    expect(themeRequests()).toEqual([]);
    advance(1);
    expect(themeRequests()).toEqual(["https://perso.fr"]);
  });

  it("drops the answer of a superseded address, and of a screen that is gone", async () => {
    const { unmount } = renderSetup("un.fr");
    advance(300);
    typeInto(freeField(), "deux.fr");
    advance(300);
    expect(themeRequests()).toEqual(["https://un.fr", "https://deux.fr"]);

    await answer("https://deux.fr", theme("deux", "#222222"));
    await answer("https://un.fr", theme("un", "#111111"));
    expect(rootPrimary()).toBe("#222222");
    expect(logo()).toContain("/themes/deux/");

    typeInto(freeField(), "trois.fr");
    advance(300);
    unmount();
    await answer("https://trois.fr", theme("trois", "#333333"));
    expect(rootPrimary()).toBe("#222222");
  });

  it("resets the colours and the logo at once when the address empties", async () => {
    renderSetup("un.fr");
    advance(300);
    await answer("https://un.fr", theme("un", "#111111"));
    expect(rootPrimary()).toBe("#111111");
    typeInto(freeField(), "");
    expect(rootPrimary()).toBe("");
    expect(logo()).toBe(FALLBACK_LOGO);
    advance(1000);
    expect(themeRequests()).toEqual(["https://un.fr"]);
  });
});

describe("SetupScreen: submission", () => {
  it("refuses to go on without a choice and calls nothing", async () => {
    const { onDone, user } = renderSetup();
    await user.click(submit());
    expect(screen.getByText("Choisissez votre établissement, ou saisissez l'adresse de votre ENT.").className).toBe("error");
    expect(fake.invoke).not.toHaveBeenCalled();
    expect(onDone).not.toHaveBeenCalled();
  });

  it("names a typed address that does not normalise, and drops the message once it does", async () => {
    const { user } = renderSetup("ecole exemple.fr");
    await user.click(submit());
    expect(screen.getByText("Adresse invalide : « ecole exemple.fr ». Vérifiez l'adresse de votre ENT.").className).toBe(
      "error",
    );
    expect(fake.calls("save_establishment_config")).toEqual([]);
    await user.clear(freeField());
    await user.click(submit()); // an empty field is no choice at all
    expect(screen.getByText(/^Choisissez votre établissement/)).toBeTruthy();
    await user.type(freeField(), "ecole.exemple.fr");
    expect(document.querySelector(".error")).toBeNull();
  });

  it("drops the message once a platform is picked from the list", async () => {
    const { user } = renderSetup();
    await user.click(submit());
    expect(document.querySelector(".error")).not.toBeNull();
    await user.click(document.querySelector<HTMLButtonElement>(".platform-toggle")!);
    await user.click(screen.getByText("Lumière (Île-de-France)"));
    expect(document.querySelector(".error")).toBeNull();
  });

  it("saves every feature on, remembers the typed address, then hands the configuration over", async () => {
    const { onDone, user } = renderSetup("Perso.fr/");
    await user.click(submit());
    const expected = {
      server: { url: "https://perso.fr" },
      features: { chat: true, notifications: true, videoconference: true, matrix: false },
    };
    expect(fake.calls("save_establishment_config")).toEqual([{ config: expected }]);
    expect(submit().textContent).toBe("Vérification…");
    expect((submit() as HTMLButtonElement).disabled).toBe(true);
    expect(window.localStorage.getItem(CUSTOM_HOSTS_KEY)).toBeNull();

    await act(async () => save.resolve(null));
    expect(JSON.parse(window.localStorage.getItem(CUSTOM_HOSTS_KEY)!)).toEqual(["https://perso.fr"]);
    expect(onDone).toHaveBeenCalledExactlyOnceWith(expected);
  });

  it("shows a refused save, remembers nothing and lets the user try again", async () => {
    const { onDone, user } = renderSetup("perso.fr");
    await user.click(submit());
    await act(async () => save.reject("Erreur interne: disque plein"));
    expect(screen.getByText("Erreur interne: disque plein").className).toBe("error");
    expect(submit().textContent).toBe("Continuer");
    expect((submit() as HTMLButtonElement).disabled).toBe(false);
    expect(window.localStorage.getItem(CUSTOM_HOSTS_KEY)).toBeNull();
    expect(onDone).not.toHaveBeenCalled();
  });

  it("submits with Enter in the free address field, without remembering a built-in address", async () => {
    const { onDone, user } = renderSetup("perso.fr");
    await user.clear(freeField());
    await user.type(freeField(), "lumiere.example{Enter}");
    expect(fake.calls("save_establishment_config")[0]).toMatchObject({ config: { server: { url: "https://lumiere.example" } } });
    await act(async () => save.resolve(null));
    expect(onDone).toHaveBeenCalledTimes(1);
    expect(window.localStorage.getItem(CUSTOM_HOSTS_KEY)).toBeNull();
  });
});
