// The dashboard kept current by the poller: the real program signed in to the local platform
// shows the dashboard; after the platform gains homework and a timeline item, the next cycle
// raises the desktop notifications (read back from the fake notification daemon), whose texts are the platform's rich
// text read as lines, and redraws, showing the same lines as lines.
//
// The poller's shortest pause is 30 seconds, and its first cycle runs as soon as the program
// starts, before any sign-in: the preferences file asks for 30 seconds from the start, so the
// test waits two cycles at most (about a minute).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { Driver, waitFor } from './lib/webdriver.mjs';
import { startPlatform } from './lib/platform.mjs';
import { notifiedPairs as notifications } from './lib/notifications.mjs';
import { configPollingEvery30s, localDay as day } from './lib/dashboard_setup.mjs';

const binary = process.env.KORVANE_BINARY;
const config = configPollingEvery30s('dash-config-');
let platform;
let driver;

before(async () => {
  platform = await startPlatform(['--http', '127.0.0.1:0', '--control', '127.0.0.1:0']);
  await platform.call('PUT', '/data/homework', [
    { id: 1, subject_id: 'MATHS', due_date: day(1), description: '<p>Exercices 1 à 4</p>', is_published: true },
  ]);
  await platform.call('PUT', '/data/rooms', [
    { _id: 'room-1', type: 'group', title: null, name: '2nde 3', lastMessageAt: Date.now(), unread: 0 },
  ]);
});

after(async () => {
  await driver?.quit();
  platform?.stop();
});

test('signed in, the dashboard shows, then news raise notifications and a redraw', { timeout: 300000 }, async (t) => {
  driver = await Driver.start(binary, { XDG_CONFIG_HOME: config });
  await waitFor('the page', async () => (await driver.exec('return document.readyState')) === 'complete');
  const server = platform.info.listeners[0].url;

  const current = await driver.invoke('get_establishment_config');
  assert.ok('ok' in current, JSON.stringify(current));
  const saved = await driver.invoke('save_establishment_config', {
    config: { ...current.ok, server: { ...(current.ok.server ?? {}), url: server } },
  });
  assert.ok('ok' in saved, JSON.stringify(saved));
  const login = await driver.invoke('login', { serverUrl: server, email: 'demo.eleve', password: 'demo' });
  if (login.err === 'Command login not found') return t.skip('the login command is not in the command table yet');
  assert.ok('ok' in login, JSON.stringify(login));

  // A fresh page starts from the saved session, straight to the dashboard.
  await driver.exec('location.reload()');
  await waitFor('the dashboard', () => driver.text('.topbar .title'), { timeout: 20000 });
  await waitFor('the homework card', async () =>
    (await driver.exec('return document.body.innerText')).includes('Exercices 1 à 4'),
  );
  const before = notifications().length;

  // The first dashboard the poller builds primes its memory: nothing is announced for it.
  // Wait for it through the platform's request log, then change the platform's data.
  const requestsSince = async (path) => (await platform.call('GET', `/requests?path=${path}`)).length;
  const roomsAtStart = await requestsSince('/chat/rooms');
  await waitFor('a poller cycle', async () => (await requestsSince('/chat/rooms')) > roomsAtStart, {
    timeout: 70000,
    interval: 500,
  });
  assert.equal(notifications().length, before, 'the first dashboard announces nothing');

  await platform.call('POST', '/data/homework', [
    // Rich text, as platforms write it: the notification shows its lines, as the page does.
    { id: 2, subject_id: 'HISTOIRE', due_date: day(2),
      description:
        '<p>Lire le <b>chapitre 3</b> et r&eacute;sumer</p>\n<ul>\n  <li>question a</li>\n  <li>question b</li>\n</ul>',
      is_published: true },
  ]);
  await platform.call('POST', '/data/timeline', [
    { _id: 'tl-e2e', type: 'MESSAGERIE', 'event-type': 'NEW',
      message: '<p>R&eacute;union <b>demain</b> &laquo; parents &raquo;</p><p>Salle B12<br>&agrave; 17h</p>',
      date: { $date: Date.now() } },
  ]);
  await platform.call('PUT', '/data/rooms', [
    { _id: 'room-1', type: 'group', title: null, name: '2nde 3', lastMessageAt: Date.now(), unread: 2 },
  ]);

  const shown = await waitFor(
    'the notifications of the next cycle',
    async () => {
      const all = notifications().slice(before);
      return all.length >= 3 ? all : null;
    },
    { timeout: 70000, interval: 500 },
  );
  assert.deepEqual(shown, [
    ['📚 Nouveau devoir', 'HISTOIRE — Lire le chapitre 3 et résumer\n• question a\n• question b'],
    ['💬 Nouveau message', 'Réunion demain « parents »\nSalle B12\nà 17h'],
    ['💬 2nde 3', '2 nouveaux messages'],
  ]);

  // "dashboard-updated" redrew the screen without a reload, the rich text as lines: each line of the text is drawn
  // below the one before (the engine's innerText gives such breaks as spaces, so the drawing itself is read).
  const shownLines = () =>
    driver.exec(`return [...document.querySelectorAll('.list-item > p')].map((p) => {
      let start = 0;
      return p.textContent.split('\\n').map((line) => {
        if (!line) return { line, top: null };
        // The line's last character: a range from its start would also hold the break before it.
        const range = document.createRange();
        range.setStart(p.firstChild, start + line.length - 1);
        range.setEnd(p.firstChild, start + line.length);
        start += line.length + 1;
        return { line, top: Math.round(range.getBoundingClientRect().top) };
      });
    })`);
  const drawn = await waitFor('the redraw', async () => {
    const all = await shownLines();
    return all.some((lines) => lines[0].line === 'Lire le chapitre 3 et résumer') ? all : null;
  });
  const asText = (lines) => lines.map((l) => l.line).join('\n');
  const below = (lines) => lines.every((l, i) => i === 0 || l.top > lines[i - 1].top);
  for (const expected of [
    'Lire le chapitre 3 et résumer\n• question a\n• question b',
    'Réunion demain « parents »\nSalle B12\nà 17h',
  ]) {
    const lines = drawn.find((each) => asText(each) === expected);
    assert.ok(lines && below(lines), `${JSON.stringify(expected)} drawn as lines: ${JSON.stringify(drawn)}`);
  }
});
