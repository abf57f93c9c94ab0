// The addresses that the user typed by hand, kept in the page's local storage (most recent first, at most five,
// never a built-in platform's address). A broken or missing entry simply means "none remembered".

import { normalizeServerUrl } from "./normalizeServerUrl";
import { isBuiltInAddress } from "./platformRows";

export const CUSTOM_HOSTS_KEY = "korvane-desktop:custom-hosts";
const MAX_CUSTOM_HOSTS = 5;

export function readCustomHosts(): string[] {
  try {
    const raw = window.localStorage.getItem(CUSTOM_HOSTS_KEY);
    if (raw === null) return [];
    const value: unknown = JSON.parse(raw);
    if (!Array.isArray(value)) return [];
    return value.filter((entry): entry is string => typeof entry === "string");
  } catch {
    return [];
  }
}

/** Remembers an address typed by hand, once its configuration has been saved. */
export function rememberCustomHost(address: string): void {
  const normalized = normalizeServerUrl(address);
  if (normalized === "" || isBuiltInAddress(normalized)) return;
  const hosts = [normalized, ...readCustomHosts().filter((host) => host !== normalized)].slice(0, MAX_CUSTOM_HOSTS);
  try {
    window.localStorage.setItem(CUSTOM_HOSTS_KEY, JSON.stringify(hosts));
  } catch {
    // The save that came before stands; losing the memory of a typed address is harmless.
  }
}
