// What the dashboard's tests set up around the program: due dates as the platform writes them, and a settings folder
// whose preferences poll at the shortest pause (30 seconds), so that a test waits a cycle or two.
import { mkdirSync, mkdtempSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

// The local date `offset` days from now, "YYYY-MM-DD".
export function localDay(offset) {
  const d = new Date(Date.now() + offset * 86400000);
  const p = (n) => String(n).padStart(2, '0');
  return `${d.getFullYear()}-${p(d.getMonth() + 1)}-${p(d.getDate())}`;
}

// A fresh XDG_CONFIG_HOME for the program, named after `prefix`, with the poll interval at 30 seconds.
export function configPollingEvery30s(prefix) {
  const config = mkdtempSync(join(process.env.KORVANE_E2E_ROOT ?? '/tmp', prefix));
  mkdirSync(join(config, 'korvane-desktop'), { recursive: true });
  writeFileSync(join(config, 'korvane-desktop', 'preferences.json'), JSON.stringify({ poll_interval_secs: 30 }));
  return config;
}
