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

test('first start, set-up with the demo platform, sign-in, dashboard', async () => {
  driver = await Driver.start(binary, env);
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
  const stored = JSON.parse(keyring());
  assert.equal(stored.server_url, 'http://127.0.0.1:47801');
  assert.match(stored.cookie, /oneSessionId=/);
});

test('a restart goes straight to the dashboard', async () => {
  await driver.quit();
  driver = await Driver.start(binary, env);
  const title = await waitFor('the dashboard', () => driver.text('.topbar .title'));
  assert.match(title, /Léa/);
  assert.equal(await driver.exec('return document.querySelector(".platform-toggle")'), null);
});
