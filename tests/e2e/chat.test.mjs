// Live chat in the real program: signed in to the local platform, the user opens the chat from
// the dashboard, opens a room, sends a message that comes back over the chat connection, and
// sees a message that another member posts on the platform arrive without any reload.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync } from 'node:fs';
import { join } from 'node:path';
import { Driver, waitFor } from './lib/webdriver.mjs';
import { startPlatform } from './lib/platform.mjs';

const binary = process.env.KORVANE_BINARY;
const config = mkdtempSync(join(process.env.KORVANE_E2E_ROOT ?? '/tmp', 'chat-config-'));
let platform;
let driver;

before(async () => {
  platform = await startPlatform(['--http', '127.0.0.1:0', '--control', '127.0.0.1:0']);
  await platform.call('PATCH', '/settings', { chat: { autoReply: false } });
  const now = Date.now();
  await platform.call('PUT', '/data/rooms', [
    { _id: 'room-maths', type: 'group', title: null, name: 'Maths 2nde 3', lastMessageAt: now - 60000, unread: 1 },
    { _id: 'room-sortie', type: 'group', title: 'Sortie au musée', name: null, lastMessageAt: now - 3600000, unread: 0 },
  ]);
  await platform.call('PUT', '/data/messages', {
    'room-maths': [
      { _id: 'm1', roomId: 'room-maths', seq: 1, senderId: 'prof', senderName: 'Claire Roussel', body: 'Pensez au DM <b>pour lundi</b>', createdAt: now - 60000 },
    ],
  });
});

after(async () => {
  await driver?.quit();
  platform?.stop();
});

const pageText = () => driver.exec('return document.body.innerText');
const clickOn = async (css) => driver.click(await driver.find(css));

test('a room opens, a sent message comes back live, and a pushed message shows', { timeout: 120000 }, async () => {
  driver = await Driver.start(binary, { XDG_CONFIG_HOME: config });
  await driver.signIn(platform.info.listeners[0].url);
  await driver.exec('location.reload()');
  await waitFor('the dashboard', () => driver.find('.chat-open'), { timeout: 20000 });

  // The gateway connects on its own once a session exists.
  await waitFor('the chat connection', async () => (await platform.call('GET', '/ws/connections')).open === 1, {
    timeout: 20000,
  });

  await clickOn('.chat-open');
  await waitFor('the room list', async () => (await pageText()).includes('Sortie au musée'));
  const titles = await driver.exec(
    'return [...document.querySelectorAll(".chat-room .list-item-title")].map((e) => e.textContent)',
  );
  assert.deepEqual(titles, ['Maths 2nde 3', 'Sortie au musée']);

  await clickOn('.chat-room');
  await waitFor('the thread', async () => (await pageText()).includes('Pensez au DM <b>pour lundi</b>'));
  await waitFor('the read mark', async () => (await platform.call('GET', '/requests?pathPrefix=/chat/rooms/room-maths/read/')).length === 1);

  const field = await driver.find('.chat-composer input');
  await driver.type(field, 'Bonjour à tous');
  await clickOn('.chat-composer button');
  await waitFor('my message, back from the chat service', async () =>
    driver.exec('return [...document.querySelectorAll(".chat-msg--mine .chat-msg__body")].map((e) => e.textContent)')
      .then((mine) => mine.includes('Bonjour à tous')),
  );
  const frames = await platform.call('GET', '/ws/frames');
  assert.equal(frames.at(-1).text, JSON.stringify({ action: 'send', body: 'Bonjour à tous', roomId: 'room-maths' }));

  await platform.call('POST', '/chat/messages', { roomId: 'room-maths', body: 'Réponse de Lucas', senderLogin: 'lucas.bernard' });
  await waitFor('the pushed message', async () => (await pageText()).includes('Réponse de Lucas'));
  const senders = await driver.exec('return [...document.querySelectorAll(".chat-msg__sender")].map((e) => e.textContent)');
  assert.deepEqual(senders, ['Claire Roussel', 'Lucas Bernard']);

  // A message as a platform may send it, with a null sender, a time with a fraction and a key of its own, shows too.
  const odd = { _id: 'm-odd', roomId: 'room-maths', seq: 99, senderId: null, senderName: null, body: 'Sans expéditeur', createdAt: Date.now() + 0.5, pinned: false };
  await platform.call('POST', '/ws/push', { frame: { event: 'message', message: odd } });
  await waitFor('the message without a sender', async () => (await pageText()).includes('Sans expéditeur'));

  // The server going away shows the offline banner; the gateway comes back by itself.
  await platform.call('POST', '/ws/close', { code: 1001 });
  await waitFor('the offline banner', async () => (await pageText()).includes('Hors ligne — reconnexion en cours…'));
  await waitFor('the reconnection', async () => !(await pageText()).includes('Hors ligne'), { timeout: 20000 });
});
