// A platform that stops answering while the dashboard is shown: the poller's requests all get 503s, and the dashboard
// keeps the course, homework, messages and notifications it showed, each with a discreet line that it could not be
// refreshed, instead of reading "nothing"; back from the settings, it still does.
//
// The poller's shortest pause is 30 seconds: the preferences file asks for it, so the test waits a cycle or two.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { Driver, waitFor } from './lib/webdriver.mjs';
import { startPlatform } from './lib/platform.mjs';
import { configPollingEvery30s, localDay } from './lib/dashboard_setup.mjs';

const binary = process.env.KORVANE_BINARY;
const config = configPollingEvery30s('outage-config-');
const SECTIONS = ['/edt/', '/diary/', '/timeline/', '/chat/rooms'];
const NOT_REFRESHED = "Impossible d'actualiser pour le moment.";
let platform;
let driver;

before(async () => {
  platform = await startPlatform(['--http', '127.0.0.1:0', '--control', '127.0.0.1:0']);
  await platform.call('PUT', '/data/homework', [
    { id: 1, subject_id: 'MATHS', due_date: localDay(1), description: '<p>Exercices 1 à 4</p>', is_published: true },
  ]);
  await platform.call('PUT', '/data/rooms', [
    { _id: 'room-1', type: 'group', title: null, name: '2nde 3', lastMessageAt: Date.now(), unread: 2 },
  ]);
  await platform.call('POST', '/data/timeline', [
    { _id: 'tl-1', type: 'NEWS', 'event-type': 'NEW', message: 'Sortie au musée jeudi', date: { $date: Date.now() } },
  ]);
});

after(async () => {
  await driver?.quit();
  platform?.stop();
});

// The text of each card, as the user reads it.
const cards = () =>
  driver.exec('return [...document.querySelectorAll("section.card")].map((card) => card.innerText.trim())');

test('a poll answered with 503s keeps what the dashboard showed, with a line that it could not be refreshed', { timeout: 300000 }, async () => {
  driver = await Driver.start(binary, { XDG_CONFIG_HOME: config });
  await driver.signIn(platform.info.listeners[0].url);
  await driver.exec('location.reload()');
  await waitFor('the dashboard with its data', async () => {
    const text = await driver.exec('return document.body.innerText');
    return text.includes('Exercices 1 à 4') && text.includes('2nde 3') && text.includes('Sortie au musée jeudi');
  }, { timeout: 20000 });
  const shown = await cards();
  assert.equal(shown.length, 4, shown.join('\n---\n'));

  // The platform fails every request of the dashboard from now on.
  for (const pathPrefix of SECTIONS) await platform.call('POST', '/overrides', { pathPrefix, status: 503, body: 'Service indisponible' });
  // The next cycle's event redraws it: within one pause of 30 s, and its four failed requests.
  const kept = await waitFor('the dashboard redrawn by a poll that failed', async () => {
    const now = await cards();
    return now.every((card) => card.includes(NOT_REFRESHED)) ? now : null;
  }, { timeout: 70000, interval: 500 });
  const failed = await platform.call('GET', '/requests?path=/chat/rooms');
  assert.ok(failed.some((r) => r.status === 503), 'the platform did fail the poll');
  // Each card as it was, the line under what it showed (the Messages card keeps its button below).
  shown.forEach((card, i) => {
    assert.ok(kept[i].startsWith(card.replace(/\s*Ouvrir la messagerie$/, '')), `${kept[i]}\n--- was ---\n${card}`);
  });
  const page = await driver.exec('return document.body.innerText');
  for (const empty of ['Rien à faire pour les prochains jours.', 'Aucun message non lu.', 'Aucune notification récente.'])
    assert.ok(!page.includes(empty), `no "${empty}" while the platform fails`);

  // Back from the settings: the screen fetches again, fails again, and still shows what it had.
  await driver.click(await driver.find('.topbar-actions [aria-label="Paramètres"]'));
  await waitFor('the settings', () => driver.find('[title="Fermer"]'));
  await driver.click(await driver.find('[title="Fermer"]'));
  await waitFor('the dashboard again, kept', async () => {
    const now = await cards();
    return now.length === 4 && now.every((card, i) => card === kept[i]);
  }, { timeout: 20000 });
});
