// The page sees every answer with its keys in the order the native side wrote them: records in
// their declaration order, the further keys of a profile or a timeline item after the named ones
// in ascending byte order, and objects held whole (`extra`, `date`) in ascending byte order at
// every depth. Each command is asked several times, since a lost order shows from call to call.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync } from 'node:fs';
import { join } from 'node:path';
import { Driver, waitFor } from './lib/webdriver.mjs';
import { startPlatform } from './lib/platform.mjs';

const binary = process.env.KORVANE_BINARY;
const config = mkdtempSync(join(process.env.KORVANE_E2E_ROOT ?? '/tmp', 'order-config-'));
let platform;
let driver;

// What a value must look like: a record (named keys in order, then maybe further keys), a list
// of one kind, an object held whole, or anything else (null).
const record = (fields, further = false) => ({ fields, further });
const list = (item) => ({ list: item });
const WHOLE = { whole: true };

const NotificationPreferences = record([
  ['messages'], ['homework'], ['schedule'], ['grades'], ['announcements'], ['videoconference'],
]);
const QuietHours = record([['enabled'], ['start'], ['end']]);
const UserPreferences = record([
  ['notifications', NotificationPreferences], ['quiet_hours', QuietHours], ['poll_interval_secs'], ['launch_at_startup'],
]);
const EstablishmentConfig = record([
  ['server', record([['url']])],
  ['features', record([['chat'], ['notifications'], ['videoconference'], ['matrix']])],
]);
const UserInfo = record([['userId'], ['username'], ['firstName'], ['lastName'], ['type']], true);
const SessionInfo = record([['server_url'], ['user', UserInfo]]);
const Course = record([['subjectId'], ['roomLabels'], ['startDate'], ['endDate'], ['teacherIds']]);
const Homework = record([['id'], ['subject_id'], ['due_date'], ['description'], ['color'], ['is_published']]);
const TimelineNotification = record([['type'], ['event-type'], ['message'], ['date', WHOLE]], true);
const ChatRoom = record([['_id'], ['type'], ['title'], ['name'], ['lastMessageAt'], ['unread']]);
const Sections = record([['next_course'], ['homework'], ['notifications'], ['chat_rooms']]);
const Dashboard = record([
  ['next_course', Course], ['homework', list(Homework)], ['notifications', list(TimelineNotification)],
  ['chat_rooms', list(ChatRoom)], ['failed', Sections],
]);
const ChatRoomList = record([['rooms', list(ChatRoom)], ['answered']]);
const EntTheme = record([['skin'], ['headerColor'], ['siderColor'], ['primaryColor'], ['secondaryColor']]);

const isObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);
const ascending = (keys) => [...keys].sort((a, b) => Buffer.compare(Buffer.from(a), Buffer.from(b)));

// Every place where `value` departs from `shape`, as readable lines.
function misorders(value, shape, at = '$') {
  if (shape == null || value === null) return [];
  if (shape.list) {
    if (!Array.isArray(value)) return [`${at}: not a list`];
    return value.flatMap((v, i) => misorders(v, shape.list, `${at}[${i}]`));
  }
  if (shape.whole) {
    if (Array.isArray(value)) return value.flatMap((v, i) => misorders(v, WHOLE, `${at}[${i}]`));
    if (!isObject(value)) return [];
    const keys = Object.keys(value);
    const wrong = keys.join() === ascending(keys).join() ? [] : [`${at}: ${keys.join(',')}`];
    return wrong.concat(keys.flatMap((k) => misorders(value[k], WHOLE, `${at}.${k}`)));
  }
  if (!isObject(value)) return [`${at}: not an object`];
  const named = shape.fields.map(([k]) => k);
  const keys = Object.keys(value);
  const further = keys.filter((k) => !named.includes(k));
  const expected = named.concat(shape.further ? ascending(further) : []);
  const wrong = keys.join() === expected.join() ? [] : [`${at}: ${keys.join(',')} instead of ${expected.join(',')}`];
  const inner = shape.fields.flatMap(([k, s]) => misorders(value[k], s, `${at}.${k}`));
  const whole = shape.further ? further.flatMap((k) => misorders(value[k], WHOLE, `${at}.${k}`)) : [];
  return wrong.concat(inner, whole);
}

// The answer as the page holds it, written out by the page itself.
async function pageAnswer(cmd, args = {}) {
  const text = await driver.execAsync(
    `const done = arguments[arguments.length - 1];
     window.__korvane.invoke(arguments[0], arguments[1])
       .then((v) => done(JSON.stringify({ ok: v })), (e) => done(JSON.stringify({ err: e })));`,
    cmd,
    args,
  );
  const answer = JSON.parse(text);
  assert.ok('ok' in answer, `${cmd}: ${text}`);
  return answer.ok;
}

before(async () => {
  platform = await startPlatform(['--http', '127.0.0.1:0', '--control', '127.0.0.1:0', '--demo']);
  // Further keys that arrive out of order, nested objects among them.
  await platform.call('PATCH', '/data/profile', { zeta: 1, alpha: { y: [{ d: 1, c: 2 }], x: 2 }, Mixed: true });
  await platform.call('POST', '/data/timeline', [
    { message: 'Ordre', _id: 'tl-order', z: { b: 1, a: 2 }, type: 'NEWS', date: { b: 'x', a: { d: 1, c: 2 } } },
  ]);
});

after(async () => {
  await driver?.quit();
  platform?.stop();
});

test('answers keep their written key order in the page', { timeout: 300000 }, async () => {
  driver = await Driver.start(binary, { XDG_CONFIG_HOME: config });
  await waitFor('the page', async () => (await driver.exec('return document.readyState')) === 'complete');
  const server = platform.info.listeners[0].url;
  await pageAnswer('login', { serverUrl: server, email: 'demo.eleve', password: 'demo' });

  const asked = [
    ['get_preferences', {}, UserPreferences],
    ['get_establishment_config', {}, EstablishmentConfig],
    ['current_session', {}, SessionInfo],
    ['get_dashboard', {}, Dashboard],
    ['chat_rooms', {}, ChatRoomList],
    ['get_ent_theme', { serverUrl: server }, EntTheme],
  ];
  for (const [cmd, args, shape] of asked) {
    for (let round = 0; round < 3; round++) {
      const answer = await pageAnswer(cmd, args);
      assert.deepEqual(misorders(answer, shape), [], `${cmd}, call ${round + 1}: ${JSON.stringify(answer)}`);
    }
  }
  // The data above did reach the page, so the further keys were checked.
  const user = (await pageAnswer('current_session')).user;
  assert.deepEqual(Object.keys(user).slice(5, 7), ['Mixed', 'alpha']);
  const dashboard = await pageAnswer('get_dashboard');
  assert.ok(dashboard.next_course && dashboard.homework.length && dashboard.chat_rooms.length);
  assert.equal(dashboard.notifications[0]._id, 'tl-order');
});
