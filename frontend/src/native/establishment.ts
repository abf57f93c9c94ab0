import type { EstablishmentConfig } from "./types";

// Throughout the page, a configuration without a non-empty `server.url` counts as having no server address.
export function serverAddressOf(config: EstablishmentConfig | null | undefined): string | null {
  const url = config?.server?.url;
  return typeof url === "string" && url !== "" ? url : null;
}
