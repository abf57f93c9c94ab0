// Ending the program right after a sign-in, while the keyring is slow to answer: "Quitter" and
// the restart into an update both let the sign-in's write finish, and the next start is signed
// in; a keyring that never answers delays the end only a few seconds.
import { test, before, after, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { mkdtempSync } from 'node:fs';
import { join } from 'node:path';
import { Driver, sleep, waitFor } from './lib/webdriver.mjs';
import { startPlatform } from './lib/platform.mjs';

const binary = process.env.KORVANE_BINARY;
const env = { XDG_CONFIG_HOME: mkdtempSync(join(process.env.KORVANE_E2E_ROOT ?? '/tmp', 'exit-config-')) };
let platform;
let driver;

const tray = (...args) =>
  execFileSync('/usr/bin/python3', [join(import.meta.dirname, 'lib/tray.py'), ...args]).toString().trim();

// The process that owns a name on the test's private bus, or null.
function owner(name) {
  const out = spawnSync('gdbus', [
    'call', '--session', '--dest', 'org.freedesktop.DBus', '--object-path', '/org/freedesktop/DBus',
    '--method', 'org.freedesktop.DBus.GetConnectionUnixProcessID', name,
  ]);
  const m = /\(uint32 (\d+),\)/.exec(out.stdout.toString());
  return m ? Number(m[1]) : null;
}
const instancePid = () => owner('fr.korvane.desktop.SingleInstance');
const keyringEntry = () =>
  spawnSync('secret-tool', ['lookup', 'service', 'korvane-desktop', 'username', 'session']).stdout.toString();

// The keyring daemon stopped: every call to it waits, as with a daemon swapped out or busy.
let keyringDaemon = null;
function stopKeyring() {
  keyringDaemon = owner('org.freedesktop.secrets');
  assert.ok(keyringDaemon, 'a keyring daemon on the bus');
  process.kill(keyringDaemon, 'SIGSTOP');
}
function resumeKeyring() {
  if (keyringDaemon) process.kill(keyringDaemon, 'SIGCONT');
  keyringDaemon = null;
}

before(async () => {
  platform = await startPlatform(['--http', '127.0.0.1:0', '--control', '127.0.0.1:0']);
});

afterEach(async () => {
  resumeKeyring();
  await driver?.quit();
  driver = null;
  const left = instancePid();
  if (left) process.kill(left, 'SIGTERM');
  await waitFor('no program left', () => instancePid() === null);
});

after(() => platform?.stop());

// Starts the program with the local platform configured and signs in while the keyring is
// stopped: the answer comes, the keyring write waits. Answers the program's process id.
async function signedInWithTheKeyringStopped() {
  spawnSync('secret-tool', ['clear', 'service', 'korvane-desktop', 'username', 'session']);
  driver = await Driver.start(binary, env);
  await waitFor('the page', async () => (await driver.exec('return document.readyState')) === 'complete');
  const server = platform.info.listeners[0].url;
  const config = await driver.invoke('get_establishment_config');
  assert.ok('ok' in config, JSON.stringify(config));
  const saved = await driver.invoke('save_establishment_config', {
    config: { ...config.ok, server: { ...(config.ok.server ?? {}), url: server } },
  });
  assert.ok('ok' in saved, JSON.stringify(saved));
  stopKeyring();
  const login = await driver.invoke('login', { serverUrl: server, email: 'demo.eleve', password: 'demo' });
  assert.ok('ok' in login, JSON.stringify(login));
  return instancePid();
}

test('"Quitter" right after a sign-in waits for the keyring write; the next start is signed in', async () => {
  const pid = await signedInWithTheKeyringStopped();
  tray('click', `org.kde.StatusNotifierItem-${pid}-1`, 'Quitter');
  // The keyring answers again a second later, while the program waits for it.
  await sleep(1000);
  resumeKeyring();
  await waitFor('the program to end', () => instancePid() === null);
  assert.match(keyringEntry(), /oneSessionId=/, 'the sign-in\'s entry was lost with the program');

  await driver.quit();
  driver = await Driver.start(binary, env);
  const title = await waitFor('the restored dashboard', () => driver.text('.topbar .title'));
  assert.match(title, /Léa/);
});

test('a restart into an update right after a sign-in comes back signed in', async () => {
  const pid = await signedInWithTheKeyringStopped();
  const profiles = () => platform.call('GET', '/requests?path=/auth/oauth2/userinfo');
  const asked = (await profiles()).length;
  // Not awaited: the answer may not come back, the page goes away with the old process.
  const restarting = driver.invoke('process.restart').catch(() => {});
  await sleep(1000);
  resumeKeyring();
  await restarting;
  const restarted = await waitFor('the restarted instance', () => {
    const now = instancePid();
    return now && now !== pid ? now : null;
  });
  // The new process restores the session by itself: its profile request is answered.
  const restored = await waitFor('the restore of the new process', async () =>
    (await profiles()).slice(asked).find((r) => r.status === 200),
  );
  assert.ok(restored.cookies.oneSessionId, JSON.stringify(restored.cookies));
  process.kill(restarted, 'SIGTERM');
});

test('a keyring that never answers delays the end only a few seconds', async () => {
  const pid = await signedInWithTheKeyringStopped();
  tray('click', `org.kde.StatusNotifierItem-${pid}-1`, 'Quitter');
  await waitFor('the program to end', () => instancePid() === null, { timeout: 20000 });
});
