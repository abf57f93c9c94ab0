// A platform that forgets its sessions (a password changed, a session store restarted): the program's next refused
// request asks the platform for the profile, and its refusal ends the session here as a sign-out would, without the
// platform's sign-out. The page shows the sign-in form with the reason, the keyring copy goes, and the desktop says it
// once, outside the user's quiet hours.
import { test, before, after, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { Driver, sleep, waitFor } from './lib/webdriver.mjs';
import { startPlatform } from './lib/platform.mjs';
import { notifiedPairs } from './lib/notifications.mjs';

const binary = process.env.KORVANE_BINARY;
const EXPIRED_FORM = 'Votre session a expiré. Reconnectez-vous.';
const EXPIRED_NOTIFICATION = ['Session expirée', 'Reconnectez-vous pour recevoir vos notifications.'];
let platform;
let driver;

const keyringEntry = () =>
  spawnSync('secret-tool', ['lookup', 'service', 'korvane-desktop', 'username', 'session']).stdout.toString();
const expiredNotifications = () =>
  notifiedPairs().filter(([summary, body]) => summary === EXPIRED_NOTIFICATION[0] && body === EXPIRED_NOTIFICATION[1]);
const hhmm = (d) => `${String(d.getHours()).padStart(2, '0')}:${String(d.getMinutes()).padStart(2, '0')}`;

// A settings folder whose preferences are `preferences`.
function configWith(prefix, preferences) {
  const config = mkdtempSync(join(process.env.KORVANE_E2E_ROOT ?? '/tmp', prefix));
  mkdirSync(join(config, 'korvane-desktop'), { recursive: true });
  writeFileSync(join(config, 'korvane-desktop', 'preferences.json'), JSON.stringify(preferences));
  return config;
}

before(async () => {
  platform = await startPlatform(['--http', '127.0.0.1:0', '--control', '127.0.0.1:0']);
});

afterEach(async () => {
  await driver?.quit();
  driver = null;
});

after(() => platform?.stop());

// Signed in with the dashboard shown; then the platform forgets every session, and the page asks for the dashboard.
async function signedInThenForgotten(preferences) {
  await platform.call('POST', '/reset');
  driver = await Driver.start(binary, { XDG_CONFIG_HOME: configWith('expired-config-', preferences) });
  await driver.signIn(platform.info.listeners[0].url);
  await driver.exec('location.reload()');
  await waitFor('the dashboard', async () => /Léa/.test((await driver.text('.topbar .title')) ?? ''), { timeout: 20000 });
  assert.match(keyringEntry(), /oneSessionId=/);
  await waitFor('the chat connection', async () => (await platform.call('GET', '/ws/connections')).open === 1);

  await platform.call('POST', '/sessions/expire');
  await platform.call('DELETE', '/requests');
  // Not awaited: the page may go to its sign-in form before the answer comes.
  driver.invoke('get_dashboard').catch(() => {});
}

async function expectEndedHere() {
  await waitFor('the sign-in form with the reason', async () => {
    const text = await driver.exec('return document.body.innerText');
    return text.includes(EXPIRED_FORM) && (await driver.find('input[type="password"]'));
  }, { timeout: 20000 });
  const current = await driver.invoke('current_session');
  assert.deepEqual(current, { ok: null });
  await waitFor('the keyring entry gone', () => keyringEntry() === '');
  // The platform keeps the connection open: the program closes it.
  await waitFor('the chat connection closed', async () => (await platform.call('GET', '/ws/connections')).open === 0);
  const profiles = await platform.call('GET', '/requests?path=/auth/oauth2/userinfo');
  assert.equal(profiles.length, 1, 'one profile request decides');
  assert.equal(profiles[0].status, 401);
  assert.deepEqual(await platform.call('GET', '/requests?path=/auth/logout'), [], 'no sign-out is sent');
}

test('a session that the platform forgot ends with the sign-in form, the keyring copy gone and one notification', async () => {
  const before = expiredNotifications().length;
  await signedInThenForgotten({});
  await expectEndedHere();
  await waitFor('the notification', () => expiredNotifications().length === before + 1);

  // Signing in again is a new start: the dashboard comes back, and the chat connects again.
  await driver.signIn(platform.info.listeners[0].url);
  await driver.exec('location.reload()');
  await waitFor('the dashboard again', async () => /Léa/.test((await driver.text('.topbar .title')) ?? ''), { timeout: 20000 });
  assert.match(keyringEntry(), /oneSessionId=/);
  await sleep(500);
  assert.equal(expiredNotifications().length, before + 1, 'told once');
});

test('during quiet hours only the sign-in form tells it', async () => {
  const now = new Date();
  const quiet = { enabled: true, start: hhmm(new Date(now - 3600000)), end: hhmm(new Date(+now + 3600000)) };
  const before = expiredNotifications().length;
  await signedInThenForgotten({ quiet_hours: quiet });
  await expectEndedHere();
  await sleep(1000);
  assert.equal(expiredNotifications().length, before, 'no notification during quiet hours');
});
