// Two accounts taking turns on a slow platform day: every dashboard request waits seconds on the platform while
// users sign out, sign in and load the page again, and the page stays quiet long enough between turns for WebKit to
// let go of the engine context its messages came in; the program lives through every turn.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { Driver, programPid, sleep, waitFor } from './lib/webdriver.mjs';
import { startPlatform } from './lib/platform.mjs';

const binary = process.env.KORVANE_BINARY;
const turns = Number(process.env.KORVANE_SLOW_DAY_TURNS ?? 8);
let platform;
let driver;

before(async () => {
  platform = await startPlatform(['--demo', '--http', '127.0.0.1:0', '--control', '127.0.0.1:0']);
});

after(async () => {
  await driver?.quit();
  platform?.stop();
});

// Each of the dashboard's requests waits 2 to 8 s, the four differently at each turn.
const slowPlatform = async (turn) => {
  await platform.call('DELETE', '/overrides');
  for (const [i, pathPrefix] of ['/edt/', '/diary/', '/timeline/', '/chat/rooms'].entries())
    await platform.call('POST', '/overrides', { pathPrefix, method: 'GET', delayMs: 2000 + ((turn + i * 3) % 7) * 1000 });
};

test('two users take turns while the platform answers slowly', { timeout: 600000 }, async () => {
  await slowPlatform(0);
  driver = await Driver.start(binary);
  const pid = programPid();
  assert.ok(pid, 'the program runs');
  // A step that fails because the program has ended says so, not what it was waiting for.
  const step = async (what, fn) => {
    try {
      return await fn();
    } catch (e) {
      assert.equal(programPid(), pid, `the program ended during ${what}`);
      throw e;
    }
  };
  await step('the sign-in', () => driver.signIn(platform.info.listeners[0].url));
  await step('the page load', () => driver.exec('location.reload()'));
  const users = [['lucas.bernard', 'Lucas'], ['demo.eleve', 'Léa']];
  for (let turn = 0; turn < turns; turn++) {
    // More than the 10 s after which WebKit lets go of a quiet page's engine context.
    await sleep(12000 + (turn % 3) * 5000);
    assert.equal(programPid(), pid, `the program ended before turn ${turn}`);
    await slowPlatform(turn + 1);
    await step(`turn ${turn}`, async () => {
      const signOut = '.topbar-actions [aria-label="Déconnexion"]';
      await waitFor('the sign-out button', () => driver.find(signOut), { timeout: 60000 });
      await driver.click(await driver.find(signOut));
      await waitFor('the sign-in form', () =>
        driver.exec('return document.querySelector("input[type=password]") !== null'));
      await driver.type(await driver.find('input[autocomplete="username"]'), users[turn % 2][0]);
      await driver.type(await driver.find('input[type="password"]'), 'demo');
      await driver.click(await driver.find('form button[type="submit"]'));
      if (turn % 2) {
        await sleep(3000);
        await driver.exec('location.reload()');
      }
    });
  }
  await sleep(15000);
  assert.equal(programPid(), pid, 'the program ended after the last turn');
  await step('the last dashboard', () =>
    waitFor('the last user on the dashboard', async () => (await driver.text('.topbar .title'))?.includes(users[(turns - 1) % 2][1]), {
      timeout: 60000,
    }));
});
