// An incoming call end to end: the local platform pushes a "call-started" frame on the live chat;
// the banner rings in the page, the notification daemon stand-in receives the call, the tray's
// tooltip carries the call, and "Rejoindre" opens the window "call" on the platform's call page; a call
// whose page loses its web process ends as a hang-up.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { mkdtempSync } from 'node:fs';
import { join } from 'node:path';
import { Driver, waitFor } from './lib/webdriver.mjs';
import { notifications } from './lib/notifications.mjs';
import { startPlatform } from './lib/platform.mjs';
import { killAll, logText, webProcesses } from './lib/processes.mjs';

const binary = process.env.KORVANE_BINARY;
const config = mkdtempSync(join(process.env.KORVANE_E2E_ROOT ?? '/tmp', 'calls-config-'));
let platform;
let driver;

const tray = (...args) =>
  execFileSync('/usr/bin/python3', [join(import.meta.dirname, 'lib/tray.py'), ...args]).toString().trim();

before(async () => {
  platform = await startPlatform(['--http', '127.0.0.1:0', '--control', '127.0.0.1:0']);
  await platform.call('PUT', '/data/rooms', [
    { _id: 'room-1', type: 'group', title: null, name: '2nde 3', lastMessageAt: Date.now(), unread: 0 },
  ]);
});

after(async () => {
  await driver?.quit();
  platform?.stop();
});

test('a pushed call rings, notifies, shows on the tray and is joined in the window "call"', { timeout: 120000 }, async () => {
  driver = await Driver.start(binary, { XDG_CONFIG_HOME: config });
  await driver.signIn(platform.info.listeners[0].url);
  await driver.exec('location.reload()');
  await waitFor('the dashboard', () => driver.text('.topbar .title'), { timeout: 20000 });
  // The live chat connects within its 5-second session check.
  await waitFor('the chat connection', async () => (await platform.call('GET', '/ws/connections')).open > 0, {
    timeout: 20000,
  });
  const service = tray('registered').split('\n').at(-1);
  assert.equal(JSON.parse(tray('props', service)).ToolTip, 'Korvane Desktop');

  await platform.call('POST', '/chat/calls', { roomId: 'room-1', startedBy: 'someone-else', voiceOnly: false });
  const banner = await waitFor('the banner', () => driver.exec(
    'const e = document.querySelector(".call-banner__label"); return e ? e.innerText : null;',
  ));
  assert.equal(banner, '🎥 Appel vidéo entrant — 2nde 3');
  await waitFor('the notification', () => notifications().includes("<'🎥 Appel vidéo entrant'>, <'2nde 3'>"));
  await waitFor('the tray indicator', () => {
    const props = JSON.parse(tray('props', service));
    return props.ToolTip === 'Appel en cours — 2nde 3' && props.Title === '📞';
  });

  await driver.click(await driver.find('.call-banner__actions .button--primary'));
  await waitFor('the window "call"', async () => (await driver.invoke('window.get_all_windows')).ok?.includes('call'));
  assert.deepEqual(await driver.invoke('window.title', { label: 'call' }), { ok: 'Appel — 2nde 3' });
  await waitFor('the call page requested', async () =>
    (await platform.call('GET', '/requests?path=/chat/call/room-1')).some((r) => r.status === 200),
  );
  // Joining dismisses the banner, whose dismissal clears the indicator that the call had just set.
  assert.equal(await driver.exec('return document.querySelector(".call-banner") === null'), true);
  await waitFor('the indicator cleared', () => JSON.parse(tray('props', service)).ToolTip === 'Korvane Desktop');

  assert.deepEqual(await driver.invoke('close_call'), { ok: null });
  await waitFor('the window "call" gone', async () => !(await driver.invoke('window.get_all_windows')).ok.includes('call'));
});

// WebKitWebDriver ends its session when a page's web process ends: from the kill on, the program is seen from
// outside. The page of the window "main" answers "call-ended" with a request that the platform records.
test('the window "call" whose web process ends closes as a hang-up', { timeout: 120000 }, async () => {
  const service = tray('registered').split('\n').at(-1);
  const heard = await driver.execAsync(
    `const done = arguments[arguments.length - 1];
     const handler = window.__korvane.transformCallback(() => window.__korvane.invoke('chat_rooms', {}));
     window.__korvane.invoke('event.listen', { event: 'call-ended', handler }).then(() => done(true), (e) => done(e));`,
  );
  assert.equal(heard, true);
  const before = webProcesses();
  await platform.call('DELETE', '/requests');
  assert.deepEqual(await driver.invoke('start_call', { roomId: 'room-1', label: '2nde 3' }), { ok: null });
  await waitFor('the tray indicator', () => JSON.parse(tray('props', service)).ToolTip === 'Appel en cours — 2nde 3');
  await waitFor('the call page loaded', async () =>
    (await platform.call('GET', '/requests?path=/chat/call/room-1')).some((r) => r.status === 200));
  const call = webProcesses().filter((pid) => !before.includes(pid));
  assert.equal(call.length, 1, `one web process for the call: ${call}`);
  const callWindow = () =>
    spawnSync('/usr/bin/python3', [join(import.meta.dirname, 'lib/x11.py'), 'exists', 'Appel — 2nde 3']).status === 0;
  await waitFor('the window "call" on the screen', callWindow);
  const rooms = (await platform.call('GET', '/requests?path=/chat/rooms')).length;

  killAll(call);
  await waitFor('the window "call" gone', () => !callWindow());
  await waitFor('the indicator cleared', () => JSON.parse(tray('props', service)).ToolTip === 'Korvane Desktop');
  await waitFor('"call-ended" in the page', async () => (await platform.call('GET', '/requests?path=/chat/rooms')).length > rooms);
  assert.deepEqual(webProcesses(), before, 'the page of the window "main" keeps its process');
  assert.match(logText(), /the web process of the window "call" ended: it crashed/);
});
