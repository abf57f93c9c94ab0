// A small WebDriver client for WebKitWebDriver, enough for our end-to-end tests.
import { spawn, spawnSync } from 'node:child_process';
import { createServer } from 'node:net';

async function freePort() {
  return new Promise((resolve, reject) => {
    const srv = createServer();
    srv.listen(0, '127.0.0.1', () => {
      const { port } = srv.address();
      srv.close(() => resolve(port));
    });
    srv.on('error', reject);
  });
}

const busCall = (method, ...args) =>
  spawnSync('gdbus', [
    'call', '--session', '--dest', 'org.freedesktop.DBus', '--object-path', '/org/freedesktop/DBus',
    '--method', `org.freedesktop.DBus.${method}`, ...args,
  ]).stdout.toString();

// Whether a Korvane Desktop process holds its single-instance name on the session bus.
const instanceRunning = () => busCall('NameHasOwner', 'fr.korvane.desktop.SingleInstance').includes('true');

// The process id of the Korvane Desktop that holds the name, or null.
export function programPid() {
  const pid = /\(uint32 (\d+),\)/.exec(busCall('GetConnectionUnixProcessID', 'fr.korvane.desktop.SingleInstance'));
  return pid ? Number(pid[1]) : null;
}

// Waits until no Korvane Desktop holds the name; with `kill`, ends the one that does.
async function instanceGone({ kill = false } = {}) {
  if (kill) {
    const pid = programPid();
    if (pid) process.kill(pid, 'SIGTERM');
  }
  await waitFor('the program to end', async () => !instanceRunning(), { timeout: 10000 }).catch(() => {});
}

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

export async function waitFor(what, fn, { timeout = 15000, interval = 100 } = {}) {
  const end = Date.now() + timeout;
  let last;
  while (Date.now() < end) {
    try {
      last = await fn();
      if (last) return last;
    } catch (e) {
      last = e;
    }
    await sleep(interval);
  }
  throw new Error(`timed out waiting for ${what}: ${last instanceof Error ? last.message : JSON.stringify(last)}`);
}

export class Driver {
  // On a loaded machine the driver may give up on a program that starts slowly ("session not created"):
  // end that program, if it came up after all, and try again.
  static async start(binary, env = {}) {
    for (let attempt = 1; ; attempt++) {
      const port = await freePort();
      const proc = spawn('WebKitWebDriver', [`--port=${port}`], {
        env: { ...process.env, KORVANE_WEBDRIVER: '1', ...env },
        stdio: ['ignore', 'ignore', 'inherit'],
      });
      const d = new Driver(port, proc);
      try {
        await waitFor('WebKitWebDriver', async () => (await fetch(`${d.base}/status`)).ok);
        const session = await d.request('POST', '/session', {
          capabilities: {
            alwaysMatch: { 'webkitgtk:browserOptions': { binary, args: [] } },
          },
        });
        d.session = session.sessionId;
        return d;
      } catch (e) {
        proc.kill();
        await instanceGone({ kill: true });
        if (attempt === 3 || !/session not created/.test(e.message)) throw e;
      }
    }
  }

  constructor(port, proc) {
    this.base = `http://127.0.0.1:${port}`;
    this.proc = proc;
  }

  async request(method, path, body) {
    const res = await fetch(this.base + path, {
      method,
      headers: { 'content-type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const json = await res.json();
    if (!res.ok) throw new Error(`${method} ${path}: ${JSON.stringify(json.value)}`);
    return json.value;
  }

  s(path) {
    return `/session/${this.session}${path}`;
  }

  url() {
    return this.request('GET', this.s('/url'));
  }

  exec(script, ...args) {
    return this.request('POST', this.s('/execute/sync'), { script, args });
  }

  // Runs an async function body; `done` is the last argument.
  execAsync(script, ...args) {
    return this.request('POST', this.s('/execute/async'), { script, args });
  }

  // Calls a bridge operation or command in the page: {ok} or {err}.
  invoke(cmd, args = {}) {
    return this.execAsync(
      `const done = arguments[arguments.length - 1];
       window.__korvane.invoke(arguments[0], arguments[1]).then((v) => done({ ok: v }), (e) => done({ err: e }));`,
      cmd,
      args,
    );
  }

  // Once the page has loaded: the platform `server` configured and the demo user signed in, through the bridge.
  async signIn(server) {
    await waitFor('the page', async () => (await this.exec('return document.readyState')) === 'complete');
    const current = await this.invoke('get_establishment_config');
    await this.invoke('save_establishment_config', { config: { ...current.ok, server: { ...current.ok.server, url: server } } });
    const login = await this.invoke('login', { serverUrl: server, email: 'demo.eleve', password: 'demo' });
    if (!('ok' in login)) throw new Error(`sign-in: ${JSON.stringify(login)}`);
  }

  async find(css) {
    const el = await this.request('POST', this.s('/element'), { using: 'css selector', value: css });
    return Object.values(el)[0];
  }

  async findAll(css) {
    const els = await this.request('POST', this.s('/elements'), { using: 'css selector', value: css });
    return els.map((e) => Object.values(e)[0]);
  }

  click(id) {
    return this.request('POST', this.s(`/element/${id}/click`), {});
  }

  type(id, text) {
    return this.request('POST', this.s(`/element/${id}/value`), { text });
  }

  async text(css) {
    return this.exec('const e = document.querySelector(arguments[0]); return e ? e.textContent : null;', css);
  }

  async quit() {
    try {
      await this.request('DELETE', this.s(''));
    } catch {
      // the browser may be gone already
    }
    this.proc.kill();
    // A program started right after would find this one still holding the single-instance name, hand over
    // to it and exit: wait until the name is free. The driver, ended while it closes the session, may leave
    // the program running: end it then.
    await instanceGone();
    if (instanceRunning()) await instanceGone({ kill: true });
  }
}
