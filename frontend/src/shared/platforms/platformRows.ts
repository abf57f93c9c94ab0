// Rows of the platform picker, and the built-in list turned into such rows.

import { normalizeServerUrl } from "./normalizeServerUrl";
import { RAW_PLATFORMS } from "./platformList";

/** A row of the built-in list as written in its document. */
export interface RawPlatform {
  id?: unknown;
  name?: unknown;
  url?: unknown;
  icon?: unknown;
  matrixUrl?: unknown;
  visioUrlTemplate?: unknown;
  source?: unknown;
}

/** What the picker lists. `url` is normalised, and empty only for the custom row. */
export interface PlatformRow {
  id: string;
  name: string;
  url: string;
  icon?: string;
  custom?: true;
  matrixUrl?: string;
  visioUrlTemplate?: string;
}

export const CUSTOM_ROW: PlatformRow = { id: "custom", name: "Autre — saisir une adresse", url: "" };

const ICON_PREFIX = "assets/";

function present(value: unknown): boolean {
  return value !== undefined && value !== null && String(value) !== "";
}

/** Turns a raw row into a picker row, or null when it has no id, no name or no usable address. */
export function normalizeRawPlatform(raw: RawPlatform): PlatformRow | null {
  const url = typeof raw.url === "string" ? normalizeServerUrl(raw.url) : "";
  if (url === "" || !present(raw.id) || !present(raw.name)) return null;
  const row: PlatformRow = { id: String(raw.id), name: String(raw.name), url };
  // Logos are embedded under "/ent/"; the list names them relative to the platform's own "assets/" tree.
  if (typeof raw.icon === "string" && raw.icon.startsWith(ICON_PREFIX)) {
    row.icon = `/ent/${raw.icon.slice(ICON_PREFIX.length)}`;
  }
  if (typeof raw.matrixUrl === "string") row.matrixUrl = raw.matrixUrl;
  if (typeof raw.visioUrlTemplate === "string") row.visioUrlTemplate = raw.visioUrlTemplate;
  return row;
}

export function normalizeRawPlatforms(raws: readonly RawPlatform[]): PlatformRow[] {
  const rows: PlatformRow[] = [];
  for (const raw of raws) {
    const row = normalizeRawPlatform(raw);
    if (row) rows.push(row);
  }
  return rows;
}

let builtIn: PlatformRow[] | null = null;

/** The normalised built-in list, in its fixed order. It never changes, so it is built once. */
export function builtInPlatforms(): readonly PlatformRow[] {
  builtIn ??= normalizeRawPlatforms(RAW_PLATFORMS as readonly RawPlatform[]);
  return builtIn;
}

export function isBuiltInAddress(address: string): boolean {
  return builtInPlatforms().some((row) => row.url === address);
}
