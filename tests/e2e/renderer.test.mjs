// The page's web process ending under the program: killed, the page of the window "main" comes
// back as at launch (the signed-in user on the dashboard, its bridge and events working), until it
// keeps ending; then the user's request brings it back. (The window "call" whose web process ends:
// calls.test.mjs.)
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { mkdtempSync } from 'node:fs';
import { join } from 'node:path';
import { Driver, sleep, waitFor } from './lib/webdriver.mjs';
import { startPlatform } from './lib/platform.mjs';
import { pageEnds } from './lib/page_ends.mjs';
import { killAll, webProcesses } from './lib/processes.mjs';

const binary = process.env.KORVANE_BINARY;
const config = mkdtempSync(join(process.env.KORVANE_E2E_ROOT ?? '/tmp', 'renderer-config-'));
let platform;
let driver;

before(async () => {
  platform = await startPlatform(['--http', '127.0.0.1:0', '--control', '127.0.0.1:0']);
});

after(async () => {
  await driver?.quit();
  platform?.stop();
});

const tray = (...args) =>
  execFileSync('/usr/bin/python3', [join(import.meta.dirname, 'lib/tray.py'), ...args]).toString().trim();
const { requests, reloads, revivals, reloadedAfter, staysDown } = pageEnds({ call: (...args) => platform.call(...args) });

// Signs in through the bridge, then forgets the keyring copy, as a keyring that failed the write would:
// only the session in memory can bring the user back.
async function signedIn() {
  driver = await Driver.start(binary, { XDG_CONFIG_HOME: config });
  await driver.signIn(platform.info.listeners[0].url);
  await waitFor('the keyring entry', () =>
    spawnSync('secret-tool', ['lookup', 'service', 'korvane-desktop', 'username', 'session']).stdout.length > 0);
  spawnSync('secret-tool', ['clear', 'service', 'korvane-desktop', 'username', 'session']);
  await driver.exec('location.reload()');
  assert.match(await waitFor('the dashboard', () => driver.text('.topbar .title'), { timeout: 20000 }), /Léa/);
}

// The user's request for the window brings the page back, for the `times`-th time, and it works again.
async function revivedBy(request, times) {
  const dashboards = await requests('/diary/homeworks/own/');
  request();
  await waitFor("the page loaded again at the user's request", async () =>
    revivals() === times && (await requests('/diary/homeworks/own/')) > dashboards, { timeout: 20000 });
  assert.equal(webProcesses().length, 1);
}

// WebKitWebDriver ends its session with the page's process: from the kill on, the page is seen from outside,
// through what it asks of the platform, the tray and the log.
test('a killed page loads again, signed in, until it keeps ending, then on request', { timeout: 300000 }, async () => {
  await signedIn();
  const service = tray('registered').split('\n').at(-1);
  const first = webProcesses();
  assert.equal(first.length, 1, `one web process: ${first}`);
  await waitFor('the chat connection', async () => (await platform.call('GET', '/ws/connections')).open > 0, {
    timeout: 20000,
  });
  await platform.call('DELETE', '/requests');

  killAll(first);
  await waitFor('the log line', () => reloads() === 1);
  // The page restores the session (from memory: the keyring has no copy) and opens the dashboard.
  await waitFor("the dashboard's requests", async () => (await requests('/diary/homeworks/own/')) > 0, { timeout: 20000 });
  assert.equal(await requests('/auth/'), 0, 'no sign-in, no profile request');
  // The new page hears the tray and the events of the chat. (The dashboard reads the rooms too: the chat screen's
  // own reading is the one after the dashboard's.)
  await sleep(1000);
  const dashboardRooms = await requests('/chat/rooms');
  tray('click', service, 'Messagerie');
  await waitFor('the chat screen', async () => (await requests('/chat/rooms')) > dashboardRooms);
  await sleep(1000);
  const rooms = await requests('/chat/rooms');
  await platform.call('POST', '/ws/push', { frame: { event: 'rooms', rooms: [] } });
  await waitFor('the room list read again on "chat-rooms"', async () => (await requests('/chat/rooms')) > rooms);

  // Two more ends within the minute are loaded again; the fourth is not.
  await reloadedAfter([2, 3]);
  await staysDown(1);
  assert.equal(reloads(), 3);

  // The user's request loads it again and the guard counts afresh, though the ends before are within the minute:
  // three more ends are loaded again, the fourth is not, until a second launch of the program.
  await revivedBy(() => tray('click', service, 'Tableau de bord'), 1);
  await reloadedAfter([4, 5, 6]);
  await staysDown(2);
  await revivedBy(() => {
    const second = spawnSync(binary, [], { timeout: 20000, env: { ...process.env, XDG_CONFIG_HOME: config } });
    assert.equal(second.status, 0, second.stderr?.toString());
  }, 2);
  assert.equal(await requests('/auth/'), 0, 'still no sign-in');
});
