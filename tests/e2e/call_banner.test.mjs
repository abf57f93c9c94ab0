// The incoming-call banner says who calls, whole, at the window's own width and at its narrowest: the label wraps
// (or the buttons go below it) rather than being cut, on the dashboard and on the chat screen, for a video call in a
// group room with a long name and a voice call of a direct conversation named by its title alone.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, mkdtempSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { Driver, waitFor } from './lib/webdriver.mjs';
import { notifications } from './lib/notifications.mjs';
import { startPlatform } from './lib/platform.mjs';

const binary = process.env.KORVANE_BINARY;
const config = mkdtempSync(join(process.env.KORVANE_E2E_ROOT ?? '/tmp', 'banner-config-'));
// Set to a folder to keep a screenshot of each check, to look at.
const shots = process.env.KORVANE_E2E_SCREENSHOTS;
let platform;
let driver;

const GROUP = 'Classe de 2nde 3 — option latin et grec ancien';
const PERSON = 'Claire Roussel-Delacroix';

before(async () => {
  platform = await startPlatform(['--http', '127.0.0.1:0', '--control', '127.0.0.1:0']);
  const now = Date.now();
  await platform.call('PUT', '/data/rooms', [
    { _id: 'room-group', type: 'group', title: null, name: GROUP, lastMessageAt: now, unread: 0 },
    // A direct conversation whose platform sends an empty name and the person in its title.
    { _id: 'room-dm', type: 'dm', title: PERSON, name: '', lastMessageAt: now - 60000, unread: 0 },
  ]);
});

after(async () => {
  await driver?.quit();
  platform?.stop();
});

// The window "main" at a width, as its user makes it; the page's viewport follows.
async function resize(width) {
  await driver.request('POST', driver.s('/window/rect'), { width, height: 640 });
  await waitFor(`a viewport ${width} px wide`, async () => (await driver.exec('return window.innerWidth')) === width);
}

// The banner's label as drawn: cut neither by its box nor by the window, its text whole.
async function checkLabel(expected, where) {
  const seen = await driver.exec(`
    const label = document.querySelector('.call-banner__label');
    const box = label.getBoundingClientRect();
    const style = getComputedStyle(label);
    return {
      text: label.innerText,
      overflowX: label.scrollWidth - label.clientWidth,
      overflowY: label.scrollHeight - label.clientHeight,
      ellipsis: style.textOverflow,
      left: box.left,
      right: box.right,
      viewport: document.documentElement.clientWidth,
      buttons: [...document.querySelectorAll('.call-banner button')].map((b) => b.getBoundingClientRect().right),
    };`);
  if (shots) {
    mkdirSync(shots, { recursive: true });
    const png = await driver.request('GET', driver.s('/screenshot'));
    writeFileSync(join(shots, `${where.replace(/\W+/g, '-')}.png`), Buffer.from(png, 'base64'));
  }
  assert.equal(seen.text, expected, where);
  assert.ok(seen.overflowX <= 0 && seen.overflowY <= 0, `${where}: the label overflows its box ${JSON.stringify(seen)}`);
  assert.notEqual(seen.ellipsis, 'ellipsis', where);
  assert.ok(seen.left >= 0 && seen.right <= seen.viewport, `${where}: the label leaves the window ${JSON.stringify(seen)}`);
  for (const right of seen.buttons) assert.ok(right <= seen.viewport, `${where}: a button leaves the window`);
}

test('the call banner shows who calls whole at 420 and 360 px, on the dashboard and the chat screen', { timeout: 180000 }, async () => {
  driver = await Driver.start(binary, { XDG_CONFIG_HOME: config });
  await driver.signIn(platform.info.listeners[0].url);
  await driver.exec('location.reload()');
  await waitFor('the dashboard', () => driver.find('.chat-open'), { timeout: 20000 });
  await waitFor('the chat connection', async () => (await platform.call('GET', '/ws/connections')).open > 0, {
    timeout: 20000,
  });
  await resize(420);

  const video = `🎥 Appel vidéo entrant — ${GROUP}`;
  await platform.call('POST', '/chat/calls', { roomId: 'room-group', startedBy: 'someone-else', voiceOnly: false });
  await waitFor('the banner', () => driver.find('.call-banner__label'));
  await checkLabel(video, 'video call, dashboard, 420');
  await resize(360);
  await checkLabel(video, 'video call, dashboard, 360');
  await driver.click(await driver.find('.chat-open'));
  await waitFor('the room list', () => driver.find('.chat-room'));
  await checkLabel(video, 'video call, chat, 360');
  await resize(420);
  await checkLabel(video, 'video call, chat, 420');

  // The direct conversation's empty name gives way to its title, in the banner and in the notification.
  const voice = `📞 Appel vocal entrant — ${PERSON}`;
  await platform.call('POST', '/chat/calls', { roomId: 'room-dm', startedBy: 'someone-else', voiceOnly: true });
  await waitFor('the voice call', async () => (await driver.text('.call-banner__label'))?.startsWith('📞'));
  await checkLabel(voice, 'voice call, chat, 420');
  await waitFor('the notification', () => notifications().includes(`<'📞 Appel vocal entrant'>, <'${PERSON}'>`));
  await resize(360);
  await checkLabel(voice, 'voice call, chat, 360');
  await driver.click(await driver.find('.topbar .icon-button'));
  await waitFor('the dashboard again', () => driver.find('.chat-open'));
  await checkLabel(voice, 'voice call, dashboard, 360');
  await resize(420);
  await checkLabel(voice, 'voice call, dashboard, 420');
});
