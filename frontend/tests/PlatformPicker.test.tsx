import { fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { describe, expect, it, vi } from "vitest";
import { CUSTOM_HOSTS_KEY } from "../src/shared/platforms/customHosts";
import { placePanel, PlatformPicker } from "../src/shared/platforms/PlatformPicker";

vi.mock("../src/shared/platforms/platformList", async () => ({
  RAW_PLATFORMS: (await import("./support/platformFixture")).FIXTURE_PLATFORMS,
}));

function renderPicker(initialUrl?: string | null) {
  const onChange = vi.fn();
  const onSubmit = vi.fn((event: React.FormEvent) => event.preventDefault());
  render(
    <>
      <form onSubmit={onSubmit}>
        <PlatformPicker initialUrl={initialUrl} onChange={onChange} />
      </form>
      <p>ailleurs</p>
    </>,
  );
  const toggle = document.querySelector<HTMLButtonElement>(".platform-toggle")!;
  return { onChange, onSubmit, toggle, user: userEvent.setup() };
}

const label = () => document.querySelector(".platform-toggle-label")!.textContent;
const options = () => screen.getAllByRole("option");
const optionNames = () => options().map((o) => o.querySelector(".platform-option-name")!.textContent);
const activeName = () => document.querySelector(".platform-option.is-active .platform-option-name")?.textContent ?? null;
const filterField = () => document.querySelector<HTMLInputElement>(".platform-filter");
const freeField = () => document.querySelector<HTMLInputElement>(".ent-host-field input");

async function focusSettles(element: () => HTMLElement | null) {
  await waitFor(() => expect(document.activeElement).toBe(element()));
}

describe("PlatformPicker: list and initial choice", () => {
  it("lists built-in rows, then remembered addresses, then the free-address row", async () => {
    window.localStorage.setItem(
      CUSTOM_HOSTS_KEY,
      JSON.stringify(["perso.example/", 5, "https://azurine.example", "", "https://autre.example", "PERSO.example"]),
    );
    const { toggle, user } = renderPicker();
    await user.click(toggle);
    expect(optionNames()).toEqual([
      "Azurine (Alpes-Maritimes)",
      "Lumière (Île-de-France)",
      "Développement — démo locale",
      "https://perso.example",
      "https://autre.example",
      "Autre — saisir une adresse",
    ]);
    // Logos: the built-in row's image, a school for the others, a pencil for the free-address row.
    const [azurine, lumiere] = options();
    expect(azurine.querySelector("img.platform-logo")!.getAttribute("src")).toBe("/ent/platforms/azurine.svg");
    expect(lumiere.querySelector(".platform-logo--placeholder")!.textContent).toBe("🏫");
    expect(options().at(-1)!.querySelector(".platform-logo--placeholder")!.textContent).toBe("✏️");
    expect(options().at(-1)!.querySelector(".platform-option-url")).toBeNull();
  });

  // The free-address row also hands over the text as typed, beside its normalised form.
  it.each([
    ["nothing", undefined, "Sélectionner une instance…", null, [""]],
    ["a built-in address with a trailing slash", "https://azurine.example/", "Azurine (Alpes-Maritimes)", null, ["https://azurine.example"]],
    ["an unknown address, shown as typed", " Perso.Example/ ", "Autre — saisir une adresse", " Perso.Example/ ", ["https://perso.example", " Perso.Example/ "]],
    ["an address that does not normalise", "https://a b", "Autre — saisir une adresse", "https://a b", ["", "https://a b"]],
  ])("initial %s", (_case, initialUrl, toggleLabel, freeText, reported) => {
    const { onChange } = renderPicker(initialUrl);
    expect(label()).toBe(toggleLabel);
    expect(freeField()?.value ?? null).toBe(freeText);
    expect(onChange).toHaveBeenLastCalledWith(...reported);
  });

  it("uses the first row's address as the free field's placeholder", () => {
    renderPicker("perso.example");
    expect(freeField()!.placeholder).toBe("https://azurine.example");
  });
});

describe("PlatformPicker: keyboard and focus", () => {
  it("walks the rows with the keys of the table and selects with Enter", async () => {
    const { toggle, onChange, user } = renderPicker();
    toggle.focus();
    await user.keyboard("{ArrowDown}");
    expect(toggle.getAttribute("aria-expanded")).toBe("true");
    expect(activeName()).toBeNull(); // nothing selected: no active row
    await focusSettles(filterField);

    await user.keyboard("{ArrowUp}"); // from none, up lands on the first row
    expect(activeName()).toBe("Azurine (Alpes-Maritimes)");
    await user.keyboard("{ArrowUp}");
    expect(activeName()).toBe("Azurine (Alpes-Maritimes)");
    await user.keyboard("{End}");
    expect(activeName()).toBe("Autre — saisir une adresse");
    await user.keyboard("{ArrowDown}");
    expect(activeName()).toBe("Autre — saisir une adresse");
    await user.keyboard("{Home}{ArrowDown}");
    expect(activeName()).toBe("Lumière (Île-de-France)");

    onChange.mockClear();
    await user.keyboard("{Enter}");
    expect(filterField()).toBeNull();
    expect(document.activeElement).toBe(toggle);
    expect(label()).toBe("Lumière (Île-de-France)");
    expect(onChange).toHaveBeenCalledExactlyOnceWith("https://lumiere.example");
  });

  it.each(["{Enter}", " "])("opens with %j on the toggle without submitting the form", async (key) => {
    const { toggle, onSubmit, user } = renderPicker();
    toggle.focus();
    await user.keyboard(key);
    expect(filterField()).not.toBeNull();
    expect(onSubmit).not.toHaveBeenCalled();
  });

  it("reopens on the selected row, with the search emptied", async () => {
    const { toggle, user } = renderPicker("https://lumiere.example");
    await user.click(toggle);
    await user.type(filterField()!, "dev");
    expect(optionNames()).toEqual(["Développement — démo locale", "Autre — saisir une adresse"]);
    await user.click(toggle); // closes
    await user.click(toggle); // opens again
    expect(filterField()!.value).toBe("");
    expect(optionNames()).toHaveLength(4);
    expect(activeName()).toBe("Lumière (Île-de-France)");
    expect(screen.getByRole("option", { selected: true })).toBe(options()[1]);
  });

  it.each([
    ["accents and capitals folded", "LUMIERE", ["Lumière (Île-de-France)"]],
    ["accented query", "île", ["Lumière (Île-de-France)"]],
    ["part of an address", "127.0.0", ["Développement — démo locale"]],
    ["blanks around the query", "  azur ", ["Azurine (Alpes-Maritimes)"]],
    ["no match at all", "zzz", []],
  ])("filters: %s", async (_case, query, names) => {
    const { toggle, user } = renderPicker();
    await user.click(toggle);
    await user.type(filterField()!, query);
    expect(optionNames()).toEqual([...names, "Autre — saisir une adresse"]);
    expect(activeName()).toBe(optionNames()[0]);
  });

  it("selects the free-address row from an empty search and moves the focus into its field", async () => {
    const { toggle, onChange, onSubmit, user } = renderPicker();
    await user.click(toggle);
    await user.type(filterField()!, "zzz{Enter}");
    expect(onSubmit).not.toHaveBeenCalled();
    await focusSettles(freeField);
    await user.type(freeField()!, "Mon.ENT.fr/");
    expect(onChange).toHaveBeenLastCalledWith("https://mon.ent.fr", "Mon.ENT.fr/");
    // Inside the owner's form, Enter in the free field submits it.
    await user.keyboard("{Enter}");
    expect(onSubmit).toHaveBeenCalledTimes(1);
  });

  it("Escape closes and gives the focus back to the toggle, keeping the choice", async () => {
    const { toggle, onChange, user } = renderPicker("https://lumiere.example");
    await user.click(toggle);
    await focusSettles(filterField);
    onChange.mockClear();
    await user.keyboard("{ArrowDown}{Escape}");
    expect(filterField()).toBeNull();
    expect(document.activeElement).toBe(toggle);
    expect(label()).toBe("Lumière (Île-de-France)");
    expect(onChange).not.toHaveBeenCalled();
  });

  it("a click outside closes without moving the focus; moving the focus away does not", async () => {
    const { toggle, user } = renderPicker();
    await user.click(toggle);
    await focusSettles(filterField);
    await user.tab();
    expect(filterField()).not.toBeNull();
    const outside = screen.getByText("ailleurs");
    const focused = document.activeElement;
    fireEvent.mouseDown(outside);
    expect(filterField()).toBeNull();
    expect(document.activeElement).toBe(focused);
  });

  it("re-selecting the selected row closes the panel and reports nothing", async () => {
    const { toggle, onChange, user } = renderPicker("https://azurine.example");
    onChange.mockClear();
    await user.click(toggle);
    await user.click(within(screen.getByRole("listbox")).getByText("Azurine (Alpes-Maritimes)"));
    expect(filterField()).toBeNull();
    expect(onChange).not.toHaveBeenCalled();
  });

  it("a list opening under a resting pointer keeps the keyboard's row; a moving pointer takes it", async () => {
    const { toggle, onChange, user } = renderPicker("https://lumiere.example");
    const at = (screenX: number, screenY: number) => ({ screenX, screenY });
    await user.pointer({ keys: "[MouseLeft]", target: toggle, coords: at(40, 300) });
    await focusSettles(filterField);
    // The first row now lies under the pointer, which has not moved: the webview still reports it there.
    await user.pointer({ target: options()[0], coords: at(40, 300) });
    expect(activeName()).toBe("Lumière (Île-de-France)");
    onChange.mockClear();
    await user.keyboard("{Enter}");
    expect(label()).toBe("Lumière (Île-de-France)");
    expect(onChange).not.toHaveBeenCalled();

    // Opened from the keyboard, the picker does not know where the pointer rests: its first report is no move.
    await user.keyboard("{Enter}");
    await user.pointer({ target: options()[0], coords: at(40, 300) });
    expect(activeName()).toBe("Lumière (Île-de-France)");
    await user.pointer({ target: options()[2], coords: at(42, 340) });
    expect(activeName()).toBe("Développement — démo locale");
  });

  it("reports a typed built-in address as that address while the free row stays chosen", async () => {
    const { onChange, user } = renderPicker("perso.example");
    await user.clear(freeField()!);
    await user.type(freeField()!, "LUMIERE.example");
    expect(label()).toBe("Autre — saisir une adresse");
    expect(onChange).toHaveBeenLastCalledWith("https://lumiere.example", "LUMIERE.example");
  });
});

describe("placePanel", () => {
  // A panel of 290 px whose list takes 220 px of it, 4 px below or above the picker.
  const natural = { panel: 290, list: 220 };
  it.each([
    ["room below", { top: 100, bottom: 140 }, 640, { up: false, listMaxHeight: null }],
    ["more room above, enough for all", { top: 340, bottom: 380 }, 640, { up: true, listMaxHeight: null }],
    ["short window, more room above", { top: 267, bottom: 307 }, 480, { up: true, listMaxHeight: 185 }],
    ["short window, more room below", { top: 150, bottom: 190 }, 400, { up: false, listMaxHeight: 128 }],
    ["hardly any room anywhere", { top: 60, bottom: 100 }, 160, { up: false, listMaxHeight: 80 }],
  ])("%s", (_case, picker, windowHeight, expected) => {
    expect(placePanel(picker, natural, windowHeight, 4)).toEqual(expected);
  });
});
