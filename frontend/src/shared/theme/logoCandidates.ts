// Where a platform keeps its logo, in the order in which we try the files.

export const FALLBACK_LOGO = "/ent/logo-korvane.svg";

export function logoCandidates(serverUrl: string, skin: string): string[] {
  if (serverUrl === "" || skin === "") return [];
  // Only one trailing "/" goes; the skin is used as the platform gave it.
  const server = serverUrl.endsWith("/") ? serverUrl.slice(0, -1) : serverUrl;
  const base = `${server}/assets/themes/${skin}/img/illustrations`;
  return [`${base}/logo-dashboard.png`, `${base}/logo.png`, `${base}/logo.svg`];
}
