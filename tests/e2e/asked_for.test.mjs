// The window asked for while its page does not answer or is down: the tray shows it whatever the page does,
// a page that kept ending comes back on the route asked for, and an incoming call brings back a page that
// can answer it, its banner ringing in every page loaded during the ring. From the first stop or kill on,
// the program is seen from outside: the X server, the platform's requests, the tray and the log.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { Driver, sleep, waitFor } from './lib/webdriver.mjs';
import { startPlatform } from './lib/platform.mjs';
import { pageEnds } from './lib/page_ends.mjs';
import { killAll, webProcesses } from './lib/processes.mjs';

const binary = process.env.KORVANE_BINARY;
const config = mkdtempSync(join(process.env.KORVANE_E2E_ROOT ?? '/tmp', 'asked-for-config-'));
let platform;
let driver;

before(async () => {
  platform = await startPlatform(['--http', '127.0.0.1:0', '--control', '127.0.0.1:0']);
  await platform.call('PUT', '/data/rooms', [
    { _id: 'room-1', type: 'group', title: null, name: '2nde 3', lastMessageAt: Date.now(), unread: 0 },
  ]);
  // The poller's cycle would ask for the dashboard too: here only the page does.
  mkdirSync(join(config, 'korvane-desktop'), { recursive: true });
  writeFileSync(join(config, 'korvane-desktop', 'preferences.json'), JSON.stringify({ poll_interval_secs: 86400 }));
});

after(async () => {
  for (const pid of webProcesses()) process.kill(pid, 'SIGCONT');
  await driver?.quit();
  platform?.stop();
});

const tray = (...args) =>
  execFileSync('/usr/bin/python3', [join(import.meta.dirname, 'lib/tray.py'), ...args]).toString().trim();
const x11 = (...args) => spawnSync('/usr/bin/python3', [join(import.meta.dirname, 'lib/x11.py'), ...args]);
const shown = () => x11('viewable', 'Korvane Desktop').status === 0;
// The call banner's own green, never themed, as the user sees it on the screen.
const bannerPixels = () => Number(x11('pixels', 'Korvane Desktop', '1f7a3d').stdout.toString().trim() || 0);
const ringing = () => bannerPixels() > 5000;
const { requests, reloads, revivals, reloadedAfter, staysDown } = pageEnds({ call: (...args) => platform.call(...args) });
let service;

test('the tray shows the window while its page does not answer', { timeout: 120000 }, async () => {
  driver = await Driver.start(binary, { XDG_CONFIG_HOME: config });
  await driver.signIn(platform.info.listeners[0].url);
  await driver.exec('location.reload()');
  await waitFor('the dashboard', () => driver.text('.topbar .title'), { timeout: 20000 });
  service = tray('registered').split('\n').at(-1);
  await waitFor('the chat connection', async () => (await platform.call('GET', '/ws/connections')).open > 0, {
    timeout: 20000,
  });

  x11('close', 'Korvane Desktop');
  await waitFor('the window hidden', () => !shown());
  const page = webProcesses();
  assert.equal(page.length, 1);
  // A page stopped in its tracks (a script in a loop, a wedged driver) never runs the navigation.
  process.kill(page[0], 'SIGSTOP');
  try {
    tray('click', service, 'Tableau de bord');
    await waitFor('the window shown', shown, { timeout: 5000 });
  } finally {
    process.kill(page[0], 'SIGCONT');
  }
});

test('a call while the page is down brings it back with the banner', { timeout: 120000 }, async () => {
  assert.equal(ringing(), false);
  await reloadedAfter([1, 2, 3]);
  await staysDown(1);
  await platform.call('POST', '/chat/calls', { roomId: 'room-1', startedBy: 'someone-else', voiceOnly: false });
  await waitFor('the page loaded again for the call', () => revivals() === 1 && webProcesses().length === 1, {
    timeout: 20000,
  });
  await waitFor('the banner in the page loaded again', ringing, { timeout: 20000 });
});

test('after a revive, "Messagerie" lands on the chat screen', { timeout: 120000 }, async () => {
  await reloadedAfter([4, 5, 6]);
  await staysDown(2);
  const [rooms, homework] = [await requests('/chat/rooms'), await requests('/diary/homeworks/own/')];
  tray('click', service, 'Messagerie');
  await waitFor('the chat screen reads the rooms', async () =>
    revivals() === 2 && (await requests('/chat/rooms')) > rooms, { timeout: 20000 });
  await sleep(1500);
  assert.equal(await requests('/diary/homeworks/own/'), homework, 'the dashboard is not what the page shows');
});

test('a page loaded again during the ring shows the banner again', { timeout: 120000 }, async () => {
  await platform.call('POST', '/chat/calls', { roomId: 'room-1', startedBy: 'someone-else', voiceOnly: true });
  await waitFor('the banner', ringing, { timeout: 20000 });
  const rooms = await requests('/chat/rooms');
  killAll(webProcesses());
  await waitFor('the page loaded again', async () => reloads() === 7 && (await requests('/chat/rooms')) > rooms, {
    timeout: 20000,
  });
  await sleep(1000);
  await waitFor('the banner in the page loaded again', ringing, { timeout: 10000 });
});
