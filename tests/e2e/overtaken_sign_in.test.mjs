// A slow platform day on one computer: Lucas's sign-in waits on the platform while the page moves on (back to the
// platform's choice, or loaded again) and Léa signs in, or nobody does. When the platform answers Lucas at last,
// nothing of it is kept: the page, the chat connection and the keyring copy stay Léa's, or nobody's, and so does the
// page loaded again after, or the next start.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdtempSync } from 'node:fs';
import { join } from 'node:path';
import { Driver, sleep, waitFor } from './lib/webdriver.mjs';
import { startPlatform } from './lib/platform.mjs';

const binary = process.env.KORVANE_BINARY;
let platform;
let driver;
let lea;
let lucas;
let config;

const keyring = () =>
  spawnSync('secret-tool', ['lookup', 'service', 'korvane-desktop', 'username', 'session']).stdout.toString();

before(async () => {
  platform = await startPlatform(['--http', '127.0.0.1:0', '--control', '127.0.0.1:0']);
  lea = (await platform.call('GET', '/data/profile?user=demo.eleve')).userId;
  lucas = (await platform.call('GET', '/data/profile?user=lucas.bernard')).userId;
});

after(async () => {
  await driver?.quit();
  platform?.stop();
  spawnSync('secret-tool', ['clear', 'service', 'korvane-desktop', 'username', 'session']);
});

const title = () => driver.text('.topbar .title');
const rooms = () =>
  driver.exec('return [...document.querySelectorAll(".chat-room .list-item-title")].map((e) => e.textContent)');
// Loads the page again and waits for the new document: the old one may still show the same form for a while.
async function reload() {
  await driver.exec('window.__before = true; location.reload()');
  await waitFor('the page loaded again', () =>
    driver.exec('return window.__before === undefined && document.readyState === "complete"'), { timeout: 20000 });
}
const signInForm = () => driver.exec('return document.querySelector("input[type=password]") !== null');
const chats = async () => (await platform.call('GET', '/ws/connections')).clients.map((c) => c.login);
// The login of the session that the keyring copy holds, or null without a copy.
async function copyOf() {
  const text = keyring();
  if (!text) return null;
  const id = /oneSessionId=([^;]+)/.exec(JSON.parse(text).cookie)?.[1];
  return (await platform.call('GET', '/sessions')).find((s) => s.id === id)?.login ?? 'unknown';
}

async function fillSignIn(login) {
  await driver.type(await driver.find('input[autocomplete="username"]'), login);
  await driver.type(await driver.find('input[type="password"]'), 'demo');
  await driver.click(await driver.find('form button[type="submit"]'));
}

// The program with the platform configured and nobody signed in, the sign-in form on the page; then Lucas signs in,
// and the platform holds his sign-in. Answers the override that holds it.
async function lucasSignInHeld() {
  if (!driver) {
    config = mkdtempSync(join(process.env.KORVANE_E2E_ROOT ?? '/tmp', 'overtaken-'));
    driver = await Driver.start(binary, { XDG_CONFIG_HOME: config });
    await driver.signIn(platform.info.listeners[0].url);
  }
  await driver.invoke('logout');
  await platform.call('POST', '/reset');
  // Each user sees a room of their own on the dashboard.
  await platform.call('PUT', '/data/rooms', [
    { _id: 'salon-lea', type: 'dm', title: 'Salon de Léa', unread: 1, members: [lea], lastMessageAt: Date.now() },
    { _id: 'salon-lucas', type: 'dm', title: 'Salon de Lucas', unread: 1, members: [lucas], lastMessageAt: Date.now() },
  ]);
  await reload();
  await waitFor('the sign-in form', signInForm, { timeout: 20000 });
  await waitFor('no chat connection', async () => (await chats()).length === 0);
  assert.equal(keyring(), '');

  const hold = { path: '/auth/login', method: 'POST', hold: true, times: 1 };
  const held = await platform.call('POST', '/overrides', hold);
  await fillSignIn('lucas.bernard');
  await waitFor("Lucas's sign-in held", async () => (await platform.call('GET', '/overrides'))[0].held === 1, {
    timeout: 20000,
  });
  return held;
}

// Lets Lucas's held sign-in go on and waits for the platform to answer it and his profile, then for what the answer
// would bring: the page, the chat connection, the copy.
async function answerLucas(held) {
  await platform.call('POST', `/overrides/${held.id}/release`);
  await waitFor("the platform's answer to Lucas", async () =>
    (await platform.call('GET', '/requests?path=/auth/login')).every((r) => r.status !== null));
  await waitFor("Lucas's profile answered", async () => {
    const his = (await platform.call('GET', '/sessions')).filter((s) => s.login === 'lucas.bernard').map((s) => s.id);
    const profiles = await platform.call('GET', '/requests?path=/auth/oauth2/userinfo');
    return profiles.some((r) => his.includes(r.cookies.oneSessionId) && r.status !== null);
  }, { timeout: 10000 });
  await sleep(2000);
}

// The page moves on from a sign-in under way: through "modifier" and "Continuer", or loaded again.
const movesOn = {
  'the platform chosen again': async () => {
    await driver.click(await driver.find('.server-line .link'));
    await waitFor('the platform choice', () => driver.exec('return document.querySelector(".server-line") === null'));
    await driver.click(await driver.find('form button[type="submit"]'));
  },
  'the page loaded again': reload,
};

for (const [way, moveOn] of Object.entries(movesOn)) {
  const name = `a sign-in that the page moved on from (${way}) never takes over the next user's session`;
  test(name, { timeout: 120000 }, async () => {
    const held = await lucasSignInHeld();

    await moveOn();
    await waitFor('the sign-in form again', signInForm, { timeout: 20000 });
    await fillSignIn('demo.eleve');
    await waitFor("Léa's dashboard", async () => (await title())?.includes('Léa'), { timeout: 20000 });
    await waitFor("Léa's chat", async () => (await chats()).join() === 'demo.eleve', { timeout: 20000 });
    await waitFor("Léa's copy", async () => (await copyOf()) === 'demo.eleve');

    // The platform answers Lucas at last.
    await answerLucas(held);

    assert.match(await title(), /Léa/, 'the header');
    const shownRooms = () => waitFor('the rooms', async () => ((await rooms()).length ? rooms() : null));
    assert.deepEqual(await shownRooms(), ['Salon de Léa'], 'the dashboard');
    assert.equal(await driver.exec('return document.querySelector(".error")?.textContent ?? null'), null,
      'no error shown');
    assert.deepEqual(await chats(), ['demo.eleve'], 'the chat connection');
    assert.equal(await copyOf(), 'demo.eleve', 'the keyring copy');

    // A page loaded again restores Léa.
    await reload();
    await waitFor('the dashboard again', async () => (await title()) !== null, { timeout: 20000 });
    assert.match(await title(), /Léa/, 'the header after a reload');
    assert.deepEqual(await shownRooms(), ['Salon de Léa'], 'the dashboard after a reload');
    assert.deepEqual(await chats(), ['demo.eleve']);
  });
}

// Nobody signs in after the page is loaded again: when the platform answers Lucas, the page still shows the sign-in
// form, and nothing of his sign-in is kept behind it, not even for the next start.
test('a sign-in under way when its page is loaded again keeps nothing behind the sign-in form', { timeout: 120000 },
  async () => {
    const held = await lucasSignInHeld();
    await reload();
    await waitFor('the sign-in form again', signInForm, { timeout: 20000 });
    await answerLucas(held);
    await sleep(4000); // the chat looks for a session every 5 s

    assert.equal(await signInForm(), true, 'the sign-in form');
    assert.equal(await title(), null, 'no header');
    assert.deepEqual(await chats(), [], 'no chat connection');
    assert.equal(keyring(), '', 'no keyring copy');
    const session = await driver.invoke('current_session');
    assert.deepEqual(session, { ok: null }, 'nobody signed in');

    await driver.quit();
    driver = await Driver.start(binary, { XDG_CONFIG_HOME: config });
    await waitFor('the sign-in form after a restart', signInForm, { timeout: 20000 });
    assert.equal(await title(), null, 'no header after a restart');
    assert.deepEqual(await chats(), []);
  });
