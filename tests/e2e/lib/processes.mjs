// The program's WebKit web processes, found through /proc, and its log file.
import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { programPid } from './webdriver.mjs';

// The ids of the web processes that descend from the running program. (Kill one only once its page has
// loaded: one killed within its first moments, before it has told WebKit who it is, ends the program.)
export function webProcesses() {
  const parents = new Map();
  const names = new Map();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      const close = stat.lastIndexOf(')');
      names.set(Number(entry), stat.slice(stat.indexOf('(') + 1, close));
      parents.set(Number(entry), Number(stat.slice(close + 2).split(' ')[1]));
    } catch {
      // gone meanwhile
    }
  }
  const root = programPid();
  const under = (pid) => {
    for (let p = parents.get(pid); p; p = parents.get(p)) if (p === root) return true;
    return false;
  };
  return [...names].filter(([pid, name]) => name.startsWith('WebKitWebProces') && under(pid)).map(([pid]) => pid);
}

export const killAll = (pids) => pids.forEach((pid) => process.kill(pid, 'SIGKILL'));

// The program's log file (XDG_DATA_HOME as inner.sh sets it), with the one before it when it has rotated.
export function logText() {
  const dir = join(process.env.XDG_DATA_HOME, 'fr.korvane.desktop', 'logs');
  return ['korvane-desktop.1.log', 'korvane-desktop.log']
    .map((name) => {
      try {
        return readFileSync(join(dir, name), 'utf8');
      } catch {
        return '';
      }
    })
    .join('');
}
