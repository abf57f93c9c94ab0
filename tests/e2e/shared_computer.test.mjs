// One computer, two users: the call that rings for the user who signs out goes with them. Its banner goes and stops
// ringing, the tray's indicator is cleared, and neither the next user nor a page loaded again is offered it. So does
// the window "call" of a call the user joined: closed as a hang-up when they sign out, kept through a page loaded
// again, and never found by the next user.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync } from 'node:fs';
import { join } from 'node:path';
import { Driver, sleep, waitFor } from './lib/webdriver.mjs';
import { startPlatform } from './lib/platform.mjs';

const binary = process.env.KORVANE_BINARY;
const config = mkdtempSync(join(process.env.KORVANE_E2E_ROOT ?? '/tmp', 'shared-config-'));
let platform;
let driver;

const tray = (...args) =>
  execFileSync('/usr/bin/python3', [join(import.meta.dirname, 'lib/tray.py'), ...args]).toString().trim();

before(async () => {
  platform = await startPlatform(['--http', '127.0.0.1:0', '--control', '127.0.0.1:0']);
  // A room open to every account.
  await platform.call('PUT', '/data/rooms', [
    { _id: 'room-1', type: 'group', title: null, name: 'Classe 3e B', lastMessageAt: Date.now(), unread: 0 },
  ]);
});

after(async () => {
  await driver?.quit();
  platform?.stop();
});

const bannerText = () =>
  driver.exec('const e = document.querySelector(".call-banner__label"); return e ? e.innerText : null;');
const chatOf = async (login) =>
  (await platform.call('GET', '/ws/connections')).clients.some((c) => c.login === login);
const windows = async () => (await driver.invoke('window.get_all_windows')).ok;
const signInForm = () => driver.exec('return document.querySelector("input[type=password]") !== null');
// Signs `login` in from the sign-in form and waits for their dashboard.
async function signInAs(login, name) {
  await driver.type(await driver.find('input[autocomplete="username"]'), login);
  await driver.type(await driver.find('input[type="password"]'), 'demo');
  await driver.click(await driver.find('form button[type="submit"]'));
  await waitFor(`the dashboard of ${login}`, async () => (await driver.text('.topbar .title'))?.includes(name), {
    timeout: 20000,
  });
}

test('a call that rings for a user who signs out reaches nobody after them', { timeout: 120000 }, async () => {
  driver = await Driver.start(binary, { XDG_CONFIG_HOME: config });
  await driver.signIn(platform.info.listeners[0].url);
  await driver.exec('location.reload()');
  await waitFor('the dashboard', () => driver.text('.topbar .title'), { timeout: 20000 });
  await waitFor("the first user's chat", () => chatOf('demo.eleve'), { timeout: 20000 });
  const service = tray('registered').split('\n').at(-1);

  await platform.call('POST', '/chat/calls', { roomId: 'room-1', startedBy: 'someone-else', voiceOnly: false });
  assert.equal(await waitFor('the banner', bannerText), '🎥 Appel vidéo entrant — Classe 3e B');
  await waitFor('the tray indicator', () => JSON.parse(tray('props', service)).ToolTip === 'Appel en cours — Classe 3e B');

  // The first user signs out during the ring.
  await driver.click(await driver.find('.topbar-actions [aria-label="Déconnexion"]'));
  await waitFor('the sign-in form', signInForm);
  await waitFor('the banner gone', async () => (await bannerText()) === null, { timeout: 5000 });
  assert.equal(await driver.exec('return document.querySelector(".call-banner") === null'), true);
  await waitFor('the indicator cleared', () => {
    const props = JSON.parse(tray('props', service));
    return props.ToolTip === 'Korvane Desktop' && !props.Title;
  });

  // The next user signs in on the same page.
  await signInAs('lucas.bernard', 'Lucas');
  await waitFor("the next user's chat", () => chatOf('lucas.bernard'), { timeout: 20000 });
  await sleep(1000);
  assert.equal(await bannerText(), null, 'no banner for the next user');

  // Nor in a page loaded again, which hears of every call still held.
  await driver.exec('location.reload()');
  await waitFor('the dashboard again', async () => (await driver.text('.topbar .title'))?.includes('Lucas'), {
    timeout: 20000,
  });
  await sleep(1500);
  assert.equal(await bannerText(), null, 'no banner in a page loaded again');
  assert.equal(JSON.parse(tray('props', service)).ToolTip, 'Korvane Desktop');
  assert.deepEqual(await platform.call('GET', '/requests?path=/chat/rooms/room-1/call'), [], 'nobody joined the call');
});

// The user presses "Rejoindre", then signs out while the platform is still starting the call: its answer, when it
// comes, opens no window for whoever is at the computer then.
test('a call joined by a user who signs out before the platform answers opens nothing', { timeout: 120000 }, async () => {
  const service = tray('registered').split('\n').at(-1);
  await platform.call('POST', '/chat/calls', { roomId: 'room-1', startedBy: 'someone-else', voiceOnly: true });
  assert.equal(await waitFor('the banner', bannerText), '📞 Appel vocal entrant — Classe 3e B');
  // The platform accepts the call, its answer on the way while the user leaves.
  await platform.call('POST', '/overrides', {
    path: '/chat/rooms/room-1/call',
    method: 'POST',
    delayMs: 3000,
    status: 200,
    body: { mode: 'iframe', bootstrapUrl: '/chat/call/room-1?voiceOnly=true' },
  });
  await driver.click(await driver.find('.call-banner__actions .button--primary'));
  await waitFor('the call asked of the platform', async () =>
    (await platform.call('GET', '/requests?path=/chat/rooms/room-1/call')).length > 0);
  await driver.click(await driver.find('.topbar-actions [aria-label="Déconnexion"]'));
  await waitFor('the sign-in form', signInForm);
  await waitFor("the platform's answer", async () =>
    (await platform.call('GET', '/requests?path=/chat/rooms/room-1/call')).some((r) => r.status === 200), {
    timeout: 10000,
  });
  await sleep(1500);
  assert.deepEqual(await windows(), ['main'], 'no window "call"');
  assert.equal(JSON.parse(tray('props', service)).ToolTip, 'Korvane Desktop');
  assert.equal(await driver.exec('return document.querySelector("input[type=password]") !== null'), true,
    'still the sign-in form, not the chat screen');
});

// A user joins a call (its window "Appel — Classe 3e B"), goes on in the main window and signs out: the call ends
// there as a hang-up does, and whoever signs in next finds no call window.
test('the window "call" goes with the user who joined the call', { timeout: 120000 }, async () => {
  const service = tray('registered').split('\n').at(-1);
  await platform.call('DELETE', '/overrides');
  await waitFor('the sign-in form', signInForm);
  await signInAs('demo.eleve', 'Léa');
  assert.deepEqual(await driver.invoke('start_call', { roomId: 'room-1', label: 'Classe 3e B' }), { ok: null });
  await waitFor('the window "call"', async () => (await windows()).includes('call'));
  assert.deepEqual(await driver.invoke('window.title', { label: 'call' }), { ok: 'Appel — Classe 3e B' });
  await waitFor('the tray indicator', () => JSON.parse(tray('props', service)).ToolTip === 'Appel en cours — Classe 3e B');

  // A page loaded again restores the same user's session: the call goes on.
  await driver.exec('location.reload()');
  await waitFor('the dashboard again', async () => (await driver.text('.topbar .title'))?.includes('Léa'), {
    timeout: 20000,
  });
  await sleep(1000);
  assert.ok((await windows()).includes('call'), 'the call window stays through a page loaded again');

  const ended = await driver.execAsync(
    `const done = arguments[arguments.length - 1];
     window.__callEnded = 0;
     const handler = window.__korvane.transformCallback(() => { window.__callEnded += 1; });
     window.__korvane.invoke('event.listen', { event: 'call-ended', handler }).then(() => done(true), (e) => done(e));`,
  );
  assert.equal(ended, true);
  await driver.click(await driver.find('.topbar-actions [aria-label="Déconnexion"]'));
  await waitFor('the sign-in form', signInForm);
  await waitFor('the window "call" gone', async () => !(await windows()).includes('call'), { timeout: 5000 });
  await waitFor('"call-ended" in the page', async () => (await driver.exec('return window.__callEnded')) === 1);
  await waitFor('the indicator cleared', () => {
    const props = JSON.parse(tray('props', service));
    return props.ToolTip === 'Korvane Desktop' && !props.Title;
  });

  await signInAs('lucas.bernard', 'Lucas');
  await sleep(1000);
  assert.deepEqual(await windows(), ['main'], 'no call window for the next user');
  assert.equal(await driver.exec('return window.__callEnded'), 1, 'the call ended once');
});
