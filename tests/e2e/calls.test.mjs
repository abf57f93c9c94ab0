// An incoming call end to end: the local platform pushes a "call-started" frame on the live chat;
// the banner rings in the page, the notification daemon stand-in receives the call, the tray's
// tooltip carries the call, and "Rejoindre" opens the window "call" on the platform's call page.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync } from 'node:fs';
import { join } from 'node:path';
import { Driver, waitFor } from './lib/webdriver.mjs';
import { startPlatform } from './lib/platform.mjs';

const binary = process.env.KORVANE_BINARY;
const config = mkdtempSync(join(process.env.KORVANE_E2E_ROOT ?? '/tmp', 'calls-config-'));
let platform;
let driver;

const tray = (...args) =>
  execFileSync('/usr/bin/python3', [join(import.meta.dirname, 'lib/tray.py'), ...args]).toString().trim();

// Summaries and bodies of every Notify the fake daemon received.
function notifications() {
  return execFileSync('gdbus', [
    'call', '--session', '--dest', 'org.freedesktop.Notifications', '--object-path', '/org/freedesktop/Notifications',
    '--method', 'org.freedesktop.DBus.Mock.GetCalls',
  ]).toString();
}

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
  await waitFor('the page', async () => (await driver.exec('return document.readyState')) === 'complete');
  const server = platform.info.listeners[0].url;
  const current = await driver.invoke('get_establishment_config');
  await driver.invoke('save_establishment_config', { config: { ...current.ok, server: { url: server } } });
  const login = await driver.invoke('login', { serverUrl: server, email: 'demo.eleve', password: 'demo' });
  assert.ok('ok' in login, JSON.stringify(login));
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
