// The searchable drop-down in which the user names the establishment's platform: the built-in platforms, the
// addresses typed on earlier occasions, and a last row that opens a free address field. It only reports the chosen
// address (normalised) to its owner; saving it is the owner's business.

import {
  useEffect,
  useLayoutEffect,
  useMemo,
  useRef,
  useState,
  type KeyboardEvent,
  type MouseEvent as ReactMouseEvent,
} from "react";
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
  /**
   * The reported address. While the free-address row is selected, the second argument is the text as typed, so
   * that the owner can tell an address that does not normalise from no choice at all.
   */
  onChange: (address: string, typed?: string) => void;
}

// Room kept between the open panel and the window's edge.
const WINDOW_MARGIN_PX = 8;
// Never squeeze the list below about two rows, even in a very short window.
const MIN_LIST_HEIGHT_PX = 80;

interface PanelPlacement {
  up: boolean;
  listMaxHeight: number | null;
}

/**
 * Where the open panel fits: below the picker when it can, else on the side with more room, its list cut to the
 * room left. `natural` is the panel's height with the style sheet's list height, `list` the list's part of it.
 */
export function placePanel(
  picker: { top: number; bottom: number },
  natural: { panel: number; list: number },
  windowHeight: number,
  gap: number,
): PanelPlacement {
  const below = windowHeight - picker.bottom - gap - WINDOW_MARGIN_PX;
  const above = picker.top - gap - WINDOW_MARGIN_PX;
  if (natural.panel <= below) return { up: false, listMaxHeight: null };
  const up = above > below;
  const room = up ? above : below;
  if (natural.panel <= room) return { up, listMaxHeight: null };
  const chrome = natural.panel - natural.list;
  return { up, listMaxHeight: Math.max(MIN_LIST_HEIGHT_PX, Math.floor(room - chrome)) };
}

export function PlatformPicker({ initialUrl, onChange }: PlatformPickerProps) {
  const [list] = useState(buildPickerList);
  const [initial] = useState(() => initialSelection(list, initialUrl));
  const [selectedId, setSelectedId] = useState(initial.selectedId);
  const [freeText, setFreeText] = useState(initial.freeText);
  const [open, setOpen] = useState(false);
  const [filter, setFilter] = useState("");
  const [active, setActive] = useState(-1);
  const [placement, setPlacement] = useState<PanelPlacement>({ up: false, listMaxHeight: null });

  const containerRef = useRef<HTMLDivElement>(null);
  const toggleRef = useRef<HTMLButtonElement>(null);
  const filterRef = useRef<HTMLInputElement>(null);
  const freeFieldRef = useRef<HTMLInputElement>(null);
  const listRef = useRef<HTMLUListElement>(null);
  const panelRef = useRef<HTMLDivElement>(null);
  // Where the pointer last was, as far as the picker saw it. A row becomes active under the mouse only when the
  // pointer really moves: a list that opens or scrolls under a resting pointer leaves the keyboard's row alone.
  const pointerRef = useRef<{ x: number; y: number } | null>(null);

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
    if (selectedId === CUSTOM_ROW.id) onChangeRef.current(normalizeServerUrl(freeText), freeText);
    else onChangeRef.current(list.find((row) => row.id === selectedId)?.url ?? "");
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

  // The panel stays inside the window. Measured once when it opens (with the whole list, its tallest) and again
  // when the window is resized while it is open.
  useLayoutEffect(() => {
    const panel = panelRef.current;
    const list = listRef.current;
    const picker = containerRef.current;
    if (!open || !panel || !list || !picker) return;
    const natural = { panel: panel.offsetHeight, list: list.offsetHeight };
    const gap = panel.offsetTop - picker.clientHeight;
    const place = () => {
      const rect = picker.getBoundingClientRect();
      setPlacement(placePanel(rect, natural, window.innerHeight, Math.max(gap, 0)));
    };
    place();
    window.addEventListener("resize", place);
    return () => {
      window.removeEventListener("resize", place);
      setPlacement({ up: false, listMaxHeight: null });
    };
  }, [open]);

  // Keep the keyboard cursor visible in a list that scrolls.
  useEffect(() => {
    if (!open || active < 0) return;
    const item = listRef.current?.children[active] as HTMLElement | undefined;
    item?.scrollIntoView?.({ block: "nearest" });
  }, [open, active]);

  // The first position seen counts as no movement: it may be the resting pointer reported again.
  function pointerMoved(event: ReactMouseEvent) {
    const last = pointerRef.current;
    pointerRef.current = { x: event.screenX, y: event.screenY };
    return last !== null && (last.x !== event.screenX || last.y !== event.screenY);
  }

  function openPanel(pointer: { x: number; y: number } | null = null) {
    pointerRef.current = pointer;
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
        onClick={(event) => {
          if (open) closePanel(false);
          // A click from the keyboard (detail 0) says nothing about where the pointer is.
          else openPanel(event.detail > 0 ? { x: event.screenX, y: event.screenY } : null);
        }}
        onKeyDown={onKeyDown}
      >
        {selectedRow && <RowLogo row={selectedRow} />}
        <span className="platform-toggle-label">{selectedRow ? selectedRow.name : "Sélectionner une instance…"}</span>
        <span className="platform-toggle-caret">▾</span>
      </button>
      {open && (
        <div className={placement.up ? "platform-panel platform-panel--up" : "platform-panel"} ref={panelRef}>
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
          <ul
            className="platform-list"
            role="listbox"
            ref={listRef}
            style={placement.listMaxHeight === null ? undefined : { maxHeight: `${placement.listMaxHeight}px` }}
          >
            {filtered.map((row, position) => (
              <li
                key={row.id}
                role="option"
                aria-selected={row.id === selectedId}
                className={position === active ? "platform-option is-active" : "platform-option"}
                onClick={() => select(row)}
                onMouseMove={(event) => {
                  if (pointerMoved(event)) setActive(position);
                }}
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
