// The searchable drop-down in which the user names the establishment's platform: the built-in platforms, the
// addresses typed on earlier occasions, and a last row that opens a free address field. It only reports the chosen
// address (normalised) to its owner; saving it is the owner's business.

import { useEffect, useMemo, useRef, useState, type KeyboardEvent } from "react";
import { readCustomHosts } from "./customHosts";
import { normalizeServerUrl } from "./normalizeServerUrl";
import { builtInPlatforms, CUSTOM_ROW, type PlatformRow } from "./platformRows";

// Shown as the free field's placeholder only when the list is empty, which the shipped list never is.
const EXAMPLE_ADDRESS = "https://ent.exemple.fr";

/** Folds a text for searching: accents dropped, lower case, no blanks at the ends. */
export function foldForSearch(text: string): string {
  return text
    .normalize("NFD")
    .replace(/[\u0300-\u036f]/g, "")
    .toLowerCase()
    .trim();
}

/**
 * The built-in rows, then the remembered addresses. A remembered address that is empty, built-in, or a second
 * spelling of one already listed is skipped, so that row ids stay unique.
 */
export function buildPickerList(): PlatformRow[] {
  const rows: PlatformRow[] = [...builtInPlatforms()];
  for (const entry of readCustomHosts()) {
    const url = normalizeServerUrl(entry);
    if (url === "" || rows.some((row) => row.url === url)) continue;
    rows.push({ id: `custom:${url}`, name: url, url, custom: true });
  }
  return rows;
}

function initialSelection(list: PlatformRow[], initialUrl: string | null | undefined) {
  if (initialUrl) {
    const normalized = normalizeServerUrl(initialUrl);
    const match = normalized === "" ? undefined : list.find((row) => row.url === normalized);
    if (match) return { selectedId: match.id, freeText: "" };
    // Kept exactly as configured, so the user sees what the file holds.
    return { selectedId: CUSTOM_ROW.id, freeText: initialUrl };
  }
  return { selectedId: "", freeText: "" };
}

function RowLogo({ row }: { row: PlatformRow }) {
  if (row.icon) return <img className="platform-logo" src={row.icon} alt="" />;
  return (
    <span className="platform-logo platform-logo--placeholder">{row.id === CUSTOM_ROW.id ? "✏️" : "🏫"}</span>
  );
}

export interface PlatformPickerProps {
  initialUrl?: string | null;
  onChange: (address: string) => void;
}

export function PlatformPicker({ initialUrl, onChange }: PlatformPickerProps) {
  const [list] = useState(buildPickerList);
  const [initial] = useState(() => initialSelection(list, initialUrl));
  const [selectedId, setSelectedId] = useState(initial.selectedId);
  const [freeText, setFreeText] = useState(initial.freeText);
  const [open, setOpen] = useState(false);
  const [filter, setFilter] = useState("");
  const [active, setActive] = useState(-1);

  const containerRef = useRef<HTMLDivElement>(null);
  const toggleRef = useRef<HTMLButtonElement>(null);
  const filterRef = useRef<HTMLInputElement>(null);
  const freeFieldRef = useRef<HTMLInputElement>(null);
  const listRef = useRef<HTMLUListElement>(null);

  const allRows = useMemo(() => [...list, CUSTOM_ROW], [list]);
  const filtered = useMemo(() => {
    const query = foldForSearch(filter);
    if (query === "") return allRows;
    return allRows.filter((row) => row === CUSTOM_ROW || foldForSearch(`${row.name} ${row.url}`).includes(query));
  }, [allRows, filter]);
  const selectedRow = allRows.find((row) => row.id === selectedId);

  const onChangeRef = useRef(onChange);
  useEffect(() => {
    onChangeRef.current = onChange;
  });

  // Reported when first shown and after every change of the choice or of the typed text; re-selecting the same row
  // changes neither, so it reports nothing.
  useEffect(() => {
    const address =
      selectedId === CUSTOM_ROW.id
        ? normalizeServerUrl(freeText)
        : (list.find((row) => row.id === selectedId)?.url ?? "");
    onChangeRef.current(address);
  }, [list, selectedId, freeText]);

  // A click anywhere outside the picker closes the panel and leaves the focus where the click put it.
  useEffect(() => {
    if (!open) return;
    const onPointerDown = (event: MouseEvent) => {
      if (!containerRef.current?.contains(event.target as Node)) setOpen(false);
    };
    document.addEventListener("mousedown", onPointerDown);
    return () => document.removeEventListener("mousedown", onPointerDown);
  }, [open]);

  // Keep the keyboard cursor visible in a list that scrolls.
  useEffect(() => {
    if (!open || active < 0) return;
    const item = listRef.current?.children[active] as HTMLElement | undefined;
    item?.scrollIntoView?.({ block: "nearest" });
  }, [open, active]);

  function openPanel() {
    setFilter("");
    setOpen(true);
    setActive(allRows.findIndex((row) => row.id === selectedId));
    requestAnimationFrame(() => filterRef.current?.focus());
  }

  function closePanel(refocus: boolean) {
    setOpen(false);
    if (refocus) toggleRef.current?.focus();
  }

  function select(row: PlatformRow) {
    setSelectedId(row.id);
    closePanel(true);
    if (row.id === CUSTOM_ROW.id) requestAnimationFrame(() => freeFieldRef.current?.focus());
  }

  // Shared by the toggle and the search field.
  function onKeyDown(event: KeyboardEvent<HTMLElement>) {
    if (!open) {
      if (event.key === "ArrowDown" || event.key === "Enter" || event.key === " ") {
        event.preventDefault();
        openPanel();
      }
      return;
    }
    const last = filtered.length - 1;
    switch (event.key) {
      case "ArrowDown":
        setActive((position) => Math.min(position + 1, last));
        break;
      case "ArrowUp":
        setActive((position) => Math.max(position - 1, 0));
        break;
      case "Home":
        setActive(0);
        break;
      case "End":
        setActive(last);
        break;
      case "Enter":
        if (active >= 0 && active <= last) select(filtered[active]);
        break;
      case "Escape":
        closePanel(true);
        break;
      default:
        return;
    }
    event.preventDefault();
  }

  return (
    <div className="platform-picker" ref={containerRef}>
      <button
        type="button"
        className="platform-toggle"
        aria-expanded={open}
        aria-haspopup="listbox"
        ref={toggleRef}
        onClick={() => (open ? closePanel(false) : openPanel())}
        onKeyDown={onKeyDown}
      >
        {selectedRow && <RowLogo row={selectedRow} />}
        <span className="platform-toggle-label">{selectedRow ? selectedRow.name : "Sélectionner une instance…"}</span>
        <span className="platform-toggle-caret">▾</span>
      </button>
      {open && (
        <div className="platform-panel">
          <input
            type="text"
            className="platform-filter"
            placeholder="Rechercher un établissement, une académie…"
            value={filter}
            ref={filterRef}
            onChange={(event) => {
              setFilter(event.target.value);
              setActive(0);
            }}
            onKeyDown={onKeyDown}
          />
          <ul className="platform-list" role="listbox" ref={listRef}>
            {filtered.map((row, position) => (
              <li
                key={row.id}
                role="option"
                aria-selected={row.id === selectedId}
                className={position === active ? "platform-option is-active" : "platform-option"}
                onClick={() => select(row)}
                onMouseEnter={() => setActive(position)}
              >
                <RowLogo row={row} />
                <div className="platform-option-text">
                  <span className="platform-option-name">{row.name}</span>
                  {row.url !== "" && <span className="platform-option-url">{row.url}</span>}
                </div>
              </li>
            ))}
          </ul>
        </div>
      )}
      {selectedId === CUSTOM_ROW.id && (
        <label className="field ent-host-field">
          <span>Adresse de l'ENT</span>
          <input
            type="text"
            value={freeText}
            placeholder={list[0]?.url ?? EXAMPLE_ADDRESS}
            ref={freeFieldRef}
            onChange={(event) => setFreeText(event.target.value)}
          />
        </label>
      )}
    </div>
  );
}
