// The chat screen under live messages, in the real program (WebKitWebDriver) against the local platform.
//
// Appends: with a room open on a thread of 50 and of 10,000 messages (the platform's answer to the thread request is
// overridden), single "message" frames are pushed one at a time. A listener of our own, registered before the chat
// screen's and so called first in each delivery, stamps the event's arrival; a MutationObserver on the thread stamps
// the commit of the new row; a task queued after that commit forces style and layout and stamps the append as done;
// the next animation frame is stamped too. The goal's measure is arrival -> done: the page's work for one message.
//
// Burst: with the short room open, N frames for it are pushed at once. Handled = the push request leaving -> the
// last of them in the thread (wall clock on both sides). While it runs, a page timer ticking every 5 ms records its
// longest gap, and WebDriver executes a small script in the page over and over, timing each round trip: both say
// whether the page keeps answering. The read marks that follow every message (one command each) are counted at the
// platform afterwards (for up to --marks-wait seconds), with the time the last one arrived.
import { parseArgs } from 'node:util';
import { Driver, sleep, waitFor } from '../../tests/e2e/lib/webdriver.mjs';
import { startPlatform } from '../../tests/e2e/lib/platform.mjs';

const { values: opts } = parseArgs({
  options: {
    app: { type: 'string' },
    rounds: { type: 'string', default: '3' },
    appends: { type: 'string', default: '20' },
    burst: { type: 'string', default: '50000' },
    'burst-rounds': { type: 'string', default: '2' },
    long: { type: 'string', default: '10000' },
    'marks-wait': { type: 'string', default: '120' },
  },
});
const rounds = Number(opts.rounds);
const appends = Number(opts.appends);
const burstSize = Number(opts.burst);
const burstRounds = Number(opts['burst-rounds']);
const sizes = { short: 50, long: Number(opts.long) };

const now = Date.now();
const message = (roomId, id, seq, i) => ({
  _id: id,
  roomId,
  seq,
  senderId: i % 4 === 0 ? 'me-not' : 'other',
  senderName: i % 2 ? 'Lucas Bernard' : 'Claire Roussel',
  body: `Message ${id} : on se retrouve au CDI après le cours pour finir l'exposé ?`,
  createdAt: now - 60000 + i,
  deletedAt: null,
});
const ROOMS = { short: 'room-short', long: 'room-long' };
const LABELS = { short: 'Court', long: 'Long' };

const platform = await startPlatform(['--http', '127.0.0.1:0', '--control', '127.0.0.1:0']);
let driver;
try {
  await platform.call('PATCH', '/settings', { chat: { autoReply: false } });
  await platform.call('PUT', '/data/rooms', [
    { _id: ROOMS.short, type: 'group', title: null, name: LABELS.short, lastMessageAt: now, unread: 0 },
    { _id: ROOMS.long, type: 'group', title: null, name: LABELS.long, lastMessageAt: now - 1, unread: 0 },
  ]);
  // The platform answers newest first.
  for (const [size, roomId] of Object.entries(ROOMS)) {
    const list = Array.from({ length: sizes[size] }, (_, i) => message(roomId, `${size}-${i}`, i + 1, i)).reverse();
    await platform.call('POST', '/overrides', { method: 'GET', path: `/chat/rooms/${roomId}/messages`, status: 200, body: list });
  }

  const server = platform.info.listeners[0].url;
  driver = await Driver.start(opts.app);
  await waitFor('the page', async () => (await driver.exec('return document.readyState')) === 'complete');
  const config = await driver.invoke('get_establishment_config');
  await driver.invoke('save_establishment_config', { config: { ...config.ok, server: { ...config.ok.server, url: server } } });
  const login = await driver.invoke('login', { serverUrl: server, email: 'demo.eleve', password: 'demo' });
  if (!('ok' in login)) throw new Error(`sign-in failed: ${JSON.stringify(login)}`);
  await driver.exec('location.reload()');
  await waitFor('the dashboard', () => driver.find('.chat-open'), { timeout: 30000 });
  await waitFor('the chat connection', async () => (await platform.call('GET', '/ws/connections')).open === 1, {
    timeout: 30000,
  });

  // Our listener goes first, before the chat screen's.
  const probe = await driver.execAsync(`
    const done = arguments[arguments.length - 1];
    const b = (window.__bench = { events: 0, expect: null, samples: [], deliveries: [] });
    // The events of one page evaluation run back to back; a microtask queued at the first runs after the last.
    let delivery = null;
    const id = window.__korvane.transformCallback((record) => {
      b.events++;
      if (!delivery) {
        delivery = { events: 0, start: performance.now() };
        queueMicrotask(() => {
          b.deliveries.push([delivery.events, performance.now() - delivery.start]);
          delivery = null;
        });
      }
      delivery.events++;
      const e = b.expect;
      if (e && record.payload && record.payload._id === e.id && !e.t0) e.t0 = performance.now();
    });
    window.__korvane.invoke('event.listen', { event: 'chat-message', handler: id }).then(() => done(true), (e) => done(String(e)));
  `);
  if (probe !== true) throw new Error(`probe: ${probe}`);
  await driver.click(await driver.find('.chat-open'));
  await waitFor('the room list', async () => (await driver.exec('return document.querySelectorAll(".chat-room").length')) === 2);

  const rowCount = () => driver.exec('const t = document.querySelector(".chat-thread"); return t ? t.querySelectorAll(".chat-msg").length : -1');
  async function openRoom(size) {
    const t = Date.now();
    await driver.exec(
      `[...document.querySelectorAll('.chat-room')].find((b) => b.querySelector('.list-item-title').textContent === arguments[0]).click()`,
      LABELS[size],
    );
    await waitFor(`the ${size} thread`, async () => (await rowCount()) === sizes[size], { timeout: 120000, interval: 20 });
    return Date.now() - t;
  }
  const leaveRoom = () => driver.exec(`document.querySelector('[title="Toutes les conversations"]').click()`);

  // Watches the thread for the expected message's row.
  const ARM = `
    const b = window.__bench;
    const thread = document.querySelector('.chat-thread');
    const e = (b.expect = { id: arguments[0], t0: 0 });
    const observer = new MutationObserver(() => {
      if (!e.t0) return;
      observer.disconnect();
      const t1 = performance.now();
      setTimeout(() => {
        void thread.lastElementChild.previousElementSibling.getBoundingClientRect().top;
        const t2 = performance.now();
        requestAnimationFrame(() => {
          b.samples.push({ commit: t1 - e.t0, done: t2 - e.t0, frame: performance.now() - e.t0 });
        });
      });
    });
    observer.observe(thread, { childList: true, subtree: true });
  `;
  let appendSeq = 0;
  const appendTimes = { short: [], long: [] };
  async function measureAppends(size) {
    const roomId = ROOMS[size];
    await driver.exec('window.__bench.samples = []');
    for (let i = 0; i < appends; i++) {
      const id = `live-${appendSeq++}`;
      await driver.exec(ARM, id);
      const frame = { event: 'message', message: message(roomId, id, 100000 + appendSeq, appendSeq) };
      await platform.call('POST', '/ws/push', { frame });
      await waitFor('the appended row', async () => (await driver.exec('return window.__bench.samples.length')) === i + 1, {
        timeout: 30000,
        interval: 10,
      });
      await sleep(30);
    }
    const samples = await driver.exec('return window.__bench.samples');
    appendTimes[size].push(...samples);
    return samples;
  }

  const burstRuns = [];
  async function measureBurst(round) {
    const roomId = ROOMS.short;
    const frames = Array.from({ length: burstSize }, (_, i) => ({
      event: 'message',
      message: message(roomId, `burst-${round}-${i}`, 200000 + i, i),
    }));
    const target = sizes.short + burstSize;
    await platform.call('DELETE', '/requests');
    await driver.exec(`
      const b = window.__bench;
      const thread = document.querySelector('.chat-thread');
      const r = (b.burst = { done: 0, maxGap: 0, last: performance.now() });
      r.rows = 0;
      r.long = [];
      r.timer = setInterval(() => {
        const t = performance.now();
        if (t - r.last > 100) r.long.push([Math.round(t - r.last), r.rows]);
        r.maxGap = Math.max(r.maxGap, t - r.last);
        r.last = t;
      }, 5);
      const lastText = arguments[1];
      // The last row, whether the thread holds its rows or blocks of them.
      const lastRow = () => {
        const last = thread.lastElementChild.previousElementSibling;
        return last && !last.classList.contains('chat-msg') ? last.lastElementChild : last;
      };
      r.observer = new MutationObserver((records) => {
        for (const m of records) for (const n of m.addedNodes) r.rows += n.classList && n.classList.contains('chat-msg') ? 1 : n.childElementCount || 0;
        const row = lastRow();
        if (row && row.querySelector('.chat-msg__body').textContent.startsWith(lastText)) {
          r.done = performance.timeOrigin + performance.now();
          r.observer.disconnect();
          clearInterval(r.timer);
        }
      });
      r.observer.observe(thread, { childList: true, subtree: true });
    `, target, `Message burst-${round}-${burstSize - 1} `);
    const eventsBefore = await driver.exec('window.__bench.deliveries = []; return window.__bench.events');
    const start = performance.timeOrigin + performance.now();
    const push = platform.call('POST', '/ws/push', { frames });
    let maxTrip = 0;
    let trips = 0;
    let state;
    for (;;) {
      const t = performance.now();
      state = await driver.exec('const r = window.__bench.burst; return [r.done, r.maxGap, window.__bench.events]');
      maxTrip = Math.max(maxTrip, performance.now() - t);
      trips++;
      if (state[0]) break;
      if (performance.timeOrigin + performance.now() - start > 600000) throw new Error('the burst was not handled in 10 minutes');
      await sleep(20);
    }
    await push;
    const handled = state[0] - start;
    const rows = await rowCount();
    // The page timer's gaps over 100 ms, with the bubbles drawn by then: where the page's long tasks fell.
    const gaps = await driver.exec('return window.__bench.burst.long');
    const worst = [...gaps].sort((a, b) => b[0] - a[0]).slice(0, 5);
    console.log(`  gaps over 100 ms: ${gaps.length}; the longest, [ms, bubbles drawn by then]: ${JSON.stringify(worst)}`);
    // The deliveries of the burst: how many, the largest and the time its events took the page.
    const [deliveries, largest, largestMs] = await driver.exec(`
      const d = window.__bench.deliveries;
      let big = [0, 0];
      for (const x of d) if (x[0] > big[0]) big = x;
      return [d.length, big[0], big[1]];`);
    // The read marks: one request per message at the platform; the time the last one arrived.
    let marks = 0;
    let since = 0;
    let lastAt = null;
    await waitFor('the read marks', async () => {
      const fresh = await platform.call('GET', `/requests?since=${since}&pathPrefix=/chat/rooms/${roomId}/read/`);
      if (fresh.length) {
        marks += fresh.length;
        since = fresh.at(-1).seq;
        lastAt = fresh.at(-1).at;
      }
      return marks >= burstSize;
    }, { timeout: Number(opts['marks-wait']) * 1000, interval: 1000 }).catch(() => {});
    const lastMark = lastAt ? Date.parse(lastAt) - start : NaN;
    const run = {
      handled,
      maxGap: state[1],
      maxTrip,
      trips,
      events: state[2] - eventsBefore,
      rows,
      deliveries,
      largest,
      largestMs,
      marks,
      lastMark,
    };
    burstRuns.push(run);
    return run;
  }

  const fmt = (x, d = 1) => (Number.isFinite(x) ? x.toFixed(d) : 'n/a');
  const openTimes = { short: [], long: [] };
  for (let round = 1; round <= rounds; round++) {
    const order = round % 2 ? ['long', 'short'] : ['short', 'long'];
    for (const size of order) {
      openTimes[size].push(await openRoom(size));
      const samples = await measureAppends(size);
      const done = samples.map((s) => s.done).sort((a, b) => a - b);
      console.log(
        `round ${round} ${size.padEnd(5)} thread of ${sizes[size]}: opened in ${openTimes[size].at(-1)} ms; ` +
          `append, arrival -> done: median ${fmt(median(done), 2)} ms (min ${fmt(done[0], 2)}, max ${fmt(done.at(-1), 2)})`,
      );
      await leaveRoom();
    }
  }
  // The bursts come after every append: the read marks of a burst trail it for minutes, and would weigh on the appends.
  for (let round = 1; burstSize > 0 && round <= burstRounds; round++) {
    await openRoom('short');
    const b = await measureBurst(round);
    console.log(
      `burst ${round} of ${burstSize}: handled in ${fmt(b.handled / 1000, 2)} s, ${b.events} events, ${b.rows} rows; ` +
        `${b.deliveries} deliveries, the largest ${b.largest} events in ${fmt(b.largestMs)} ms; ` +
        `page timer's longest gap ${fmt(b.maxGap)} ms; WebDriver round trips: ${b.trips}, longest ${fmt(b.maxTrip)} ms; ` +
        `read marks at the platform: ${b.marks}, the last at ${fmt(b.lastMark / 1000, 2)} s`,
    );
    await leaveRoom();
  }
  console.log(`\nsummary over ${rounds} rounds of appends and ${burstRounds} bursts (median, min, max)`);
  for (const size of ['short', 'long']) {
    for (const key of ['commit', 'done', 'frame']) {
      const v = appendTimes[size].map((s) => s[key]);
      console.log(`  append to ${String(sizes[size]).padStart(5)}, arrival -> ${key.padEnd(6)}: ${triple(v, 2)} ms (${v.length} appends)`);
    }
  }
  const ratio = median(appendTimes.long.map((s) => s.done)) / median(appendTimes.short.map((s) => s.done));
  console.log(`  append to ${sizes.long} ÷ append to ${sizes.short} (done, medians): ${fmt(ratio, 2)}`);
  console.log(`  opening the thread of ${sizes.long}: ${triple(openTimes.long, 0)} ms; of ${sizes.short}: ${triple(openTimes.short, 0)} ms`);
  if (burstRuns.length) {
    const handled = burstRuns.map((b) => b.handled / 1000);
    console.log(`  burst of ${burstSize}, handled: ${triple(handled, 2)} s (goal 5 s: ${median(handled) <= 5 ? 'met' : 'not met'})`);
    console.log(`  burst, page timer's longest gap: ${triple(burstRuns.map((b) => b.maxGap), 1)} ms`);
    console.log(`  burst, longest WebDriver round trip: ${triple(burstRuns.map((b) => b.maxTrip), 1)} ms`);
    console.log(`  burst, last read mark at the platform: ${triple(burstRuns.map((b) => b.lastMark / 1000), 2)} s`);
  }
  const goal = median(appendTimes.long.map((s) => s.done));
  console.log(`  goal, append to ${sizes.long} within 16 ms: ${goal <= 16 ? 'met' : 'not met'} (${fmt(goal, 2)} ms)`);

  function median(v) {
    const s = [...v].sort((a, b) => a - b);
    if (!s.length) return NaN;
    return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
  }
  function triple(v, d) {
    const s = [...v].sort((a, b) => a - b);
    return `${fmt(median(s), d)} (${fmt(s[0], d)} to ${fmt(s.at(-1), d)})`;
  }
} finally {
  await driver?.quit();
  platform.stop();
}
