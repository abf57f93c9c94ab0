// The main road of a new user: first start, set-up with a demo platform, sign-in,
// the dashboard; then a restart goes straight to the dashboard.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { mkdtempSync } from 'node:fs';
import { join } from 'node:path';
import { Driver, waitFor } from './lib/webdriver.mjs';
import { startPlatform } from './lib/platform.mjs';

const binary = process.env.KORVANE_BINARY;
const shots = process.env.KORVANE_E2E_SHOTS;
const env = { XDG_CONFIG_HOME: mkdtempSync(join(process.env.KORVANE_E2E_ROOT ?? '/tmp', 'road-config-')) };
let platform;
let driver;

const shot = (name) => {
  if (shots) execFileSync('import', ['-window', 'root', join(shots, `${name}.png`)]);
};
const keyring = () =>
  spawnSync('secret-tool', ['lookup', 'service', 'korvane-desktop', 'username', 'session']).stdout.toString();

before(async () => {
  spawnSync('secret-tool', ['clear', 'service', 'korvane-desktop', 'username', 'session']);
  platform = await startPlatform(['--demo']);
});

after(async () => {
  await driver?.quit();
  platform?.stop();
});

async function visibleElement(css) {
  return waitFor(css, async () => {
    const shown = await driver.exec('const e = document.querySelector(arguments[0]); return !!e;', css);
    return shown ? driver.find(css) : null;
  });
}

// Sets the window's size as a user would drag it.
const resize = (width, height) => driver.request('POST', driver.s('/window/rect'), { width, height });

// What sticks out of the window, and whether the page scrolls: all must be zero / false.
const overflow = (css) =>
  driver.exec(
    `const w = innerWidth, h = innerHeight, page = document.scrollingElement;
     const out = [...document.querySelectorAll(arguments[0])].map((e) => e.getBoundingClientRect())
       .map((r) => Math.max(0, -r.top, -r.left, r.bottom - h, r.right - w));
     return { size: [w, h], out, scrolls: page.scrollHeight > h || page.scrollWidth > w };`,
    css,
  );

test('first start, set-up with the demo platform, sign-in, dashboard', async () => {
  driver = await Driver.start(binary, env);
  // The open list stays inside the window, at the starting size and at the smallest.
  for (const [width, height] of [[420, 640], [360, 480]]) {
    await resize(width, height);
    await waitFor(`a ${width} × ${height} page`, async () => (await driver.exec('return innerHeight')) === height);
    await driver.click(await visibleElement('.platform-toggle'));
    await visibleElement('.platform-panel');
    const fit = await waitFor('the placed panel', async () => {
      const found = await overflow('.platform-panel, .platform-toggle');
      return found.out.length === 2 ? found : null;
    });
    assert.deepEqual(fit, { size: [width, height], out: [0, 0], scrolls: false });
    await driver.click(await driver.find('.platform-toggle'));
  }
  await resize(420, 640);
  await driver.click(await visibleElement('.platform-toggle'));
  await driver.type(await visibleElement('.platform-filter'), 'Développement');
  const option = await waitFor('the development row', () =>
    driver.exec(
      `return [...document.querySelectorAll('.platform-option')]
         .find((li) => li.textContent.includes('http://127.0.0.1:47801')) || null;`,
    ),
  );
  await driver.click(Object.values(option)[0]);
  shot('1-setup');
  await driver.click(await driver.find('form button[type="submit"]'));

  await driver.type(await visibleElement('input[autocomplete="username"]'), 'demo.eleve');
  await driver.type(await driver.find('input[type="password"]'), 'demo');
  shot('2-login');
  await driver.click(await driver.find('form button[type="submit"]'));

  const title = await waitFor('the dashboard', () => driver.text('.topbar .title'));
  assert.match(title, /Léa/);
  shot('3-dashboard');
  // The keyring copy is written beside the answer, not before it.
  const stored = JSON.parse(await waitFor('the keyring entry', () => keyring()));
  assert.equal(stored.server_url, 'http://127.0.0.1:47801');
  assert.match(stored.cookie, /oneSessionId=/);
});

test('dashboard cards keep long texts inside the window', async () => {
  // The README's picture of the dashboard, made on demand: KORVANE_README_SHOT=path.png.
  const readme = process.env.KORVANE_README_SHOT;
  if (readme) {
    await waitFor('the demo homework', async () => (await driver.exec('return document.querySelectorAll(".list-item").length')) > 4);
    const { x, y, width, height } = await driver.request('GET', driver.s('/window/rect'));
    execFileSync('import', ['-window', 'root', '-crop', `${width}x${height}+${x}+${y}`, '+repage', '-strip', '-depth', '8', '-colors', '64', `PNG8:${readme}`]);
  }

  const tomorrow = new Date(Date.now() + 86400000);
  const due = `${tomorrow.getFullYear()}-${String(tomorrow.getMonth() + 1).padStart(2, '0')}-${String(tomorrow.getDate()).padStart(2, '0')}`;
  const word = 'https://ent.exemple.fr/ressources/histoire-geographie/chapitre-3/la-revolution-industrielle.pdf';
  await platform.call('PUT', '/data/homework', [
    { id: 1, subject_id: 'Histoire-Géographie-Enseignement moral et civique', due_date: due, description: `<p>Lire ${word}</p>`, is_published: true },
  ]);
  await platform.call('POST', '/data/timeline', [{ _id: 'tl-long', type: 'X', 'event-type': 'Y', message: `<p>${word}</p>`, date: null }]);
  await driver.exec('location.reload()');
  await waitFor('the long homework', async () => (await driver.exec('return document.body.innerText')).includes(word));

  for (const [width, height] of [[420, 640], [360, 480]]) {
    await resize(width, height);
    await waitFor(`a ${width} px page`, async () => (await driver.exec('return innerWidth')) === width);
    const found = await driver.exec(
      `const w = innerWidth;
       return {
         wide: [...document.querySelectorAll('.card')].filter((c) => c.getBoundingClientRect().right > w || c.scrollWidth > c.clientWidth).length,
         dateLines: [...document.querySelectorAll('.list-item-date')].map((d) => d.getClientRects().length),
         scrolls: document.scrollingElement.scrollWidth > w,
       };`,
    );
    shot(`4-long-texts-${width}`);
    assert.deepEqual(found, { wide: 0, dateLines: [1], scrolls: false }, `${width} × ${height}`);
  }
  await resize(420, 640);
  await platform.call('PUT', '/data/homework', { generated: true });
});

test('a restart goes straight to the dashboard', async () => {
  await driver.quit();
  driver = await Driver.start(binary, env);
  const title = await waitFor('the dashboard', () => driver.text('.topbar .title'));
  assert.match(title, /Léa/);
  assert.equal(await driver.exec('return document.querySelector(".platform-toggle")'), null);
});
