import { act, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { UPDATE_CHECK_PERIOD_MS, UpdateBanner } from "../src/features/update/UpdateBanner";
import type { Update } from "../src/native/updater";
import { deferred, installBridge, type Deferred, type FakeBridge } from "./support/fakeBridge";

const update = (version: string, rid = 7): Update => ({
  rid,
  version,
  currentVersion: "0.1.3",
  date: "2026-12-01T09:00:00Z",
  body: "Corrections",
  rawJson: { version },
});

let fake: FakeBridge;
let checks: Deferred<Update | null>[];
let installs: Deferred<null>[];
let restarts: Deferred<null>[];

beforeEach(() => {
  vi.useFakeTimers({ toFake: ["setInterval", "clearInterval"] });
  checks = [];
  installs = [];
  restarts = [];
  const pending = <T,>(list: Deferred<T>[]) => () => {
    const d = deferred<T>();
    list.push(d);
    return d.promise;
  };
  fake = installBridge({
    "updater.check": pending(checks),
    "updater.download_and_install": pending(installs),
    "process.restart": pending(restarts),
  });
});
afterEach(() => {
  vi.useRealTimers();
});

const settle = (d: Deferred<any>, value: unknown) => act(async () => d.resolve(value));
const fail = (d: Deferred<any>) => act(async () => d.reject("network down"));
const tick = () => act(() => vi.advanceTimersByTime(UPDATE_CHECK_PERIOD_MS));
const button = () => screen.getByRole("button") as HTMLButtonElement;
const message = () => document.querySelector(".update-banner span")?.textContent;

describe("UpdateBanner", () => {
  it("checks at mount and every six hours, shows nothing without an update and stays silent on failure", async () => {
    const { container } = render(<UpdateBanner />);
    expect(checks).toHaveLength(1);
    expect(fake.calls("updater.check")).toEqual([{}]);
    await settle(checks[0], null);
    expect(container.innerHTML).toBe("");
    act(() => vi.advanceTimersByTime(UPDATE_CHECK_PERIOD_MS - 1));
    expect(checks).toHaveLength(1);
    act(() => vi.advanceTimersByTime(1));
    expect(checks).toHaveLength(2);
    await fail(checks[1]);
    expect(container.innerHTML).toBe("");
  });

  it("offers a found update, keeps it when a later check finds nothing and shows a newer one found later", async () => {
    render(<UpdateBanner />);
    await settle(checks[0], update("0.1.4"));
    expect(message()).toBe("Nouvelle version 0.1.4 disponible");
    expect(button().textContent).toBe("Mettre à jour");
    expect(document.querySelector(".update-banner > button.button.button--primary")).not.toBeNull();
    tick();
    await settle(checks[1], null);
    tick();
    await fail(checks[2]);
    expect(message()).toBe("Nouvelle version 0.1.4 disponible");
    tick();
    await settle(checks[3], update("0.2.0", 9));
    expect(message()).toBe("Nouvelle version 0.2.0 disponible");
  });

  it("installs with a progress channel, then restarts; a failure puts the button back, ready to try again", async () => {
    render(<UpdateBanner />);
    await settle(checks[0], update("0.1.4"));
    await act(async () => button().click());
    expect(button().textContent).toBe("Installation…");
    expect(button().disabled).toBe(true);
    const [args] = fake.calls("updater.download_and_install");
    expect(args).toEqual({ rid: 7, onEvent: expect.any(Number) });
    // A newer release found meanwhile changes the text, not the installation under way.
    tick();
    await settle(checks[1], update("0.1.5", 8));
    expect(message()).toBe("Nouvelle version 0.1.5 disponible");
    expect(button().textContent).toBe("Installation…");

    await fail(installs[0]);
    expect(fake.bridge.unregisterCallback).toHaveBeenCalledWith(args.onEvent);
    expect(restarts).toHaveLength(0);
    expect(button().textContent).toBe("Mettre à jour");
    expect(button().disabled).toBe(false);

    await act(async () => button().click());
    expect(fake.calls("updater.download_and_install")[1]).toMatchObject({ rid: 8 });
    await settle(installs[1], null);
    expect(restarts).toHaveLength(1);
    await fail(restarts[0]);
    expect(button().textContent).toBe("Mettre à jour");
  });

  it("drops a check that answers after the banner is gone, and stops checking", async () => {
    const { container, unmount } = render(<UpdateBanner />);
    unmount();
    await settle(checks[0], update("0.1.4"));
    tick();
    expect(checks).toHaveLength(1);
    expect(container.innerHTML).toBe("");
  });
});
