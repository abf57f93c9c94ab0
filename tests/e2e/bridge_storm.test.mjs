// The page bridge under a storm of wrong calls: the page calls every operation it may call, eight calls at once, each
// with every argument the operations know set to a value of the wrong kind and one of them to a string of 1 MiB.
// Every call is answered, at once or later, the program lives through it, and an answer that comes after WebKit let
// go of the engine context its message came in still reaches the page.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { Driver, programPid, sleep, waitFor } from './lib/webdriver.mjs';
import { startPlatform } from './lib/platform.mjs';

const binary = process.env.KORVANE_BINARY;
let platform;
let driver;

// Every operation of the page's contract, but the two that end or restart the program whatever they are given.
const contract = readFileSync(join(import.meta.dirname, '..', '..', 'frontend', 'src', 'native', 'types.ts'), 'utf8');
const commands = contract.slice(contract.indexOf('export interface Commands {'));
const operations = [...commands.slice(0, commands.indexOf('\n}')).matchAll(/^ {2}"?([\w.]+)"?: \{ args/gm)]
  .map((m) => m[1])
  .filter((name) => !name.startsWith('process.'));
// The argument names the operations read.
const fields = ['body', 'code', 'config', 'email', 'event', 'eventId', 'handler', 'key', 'label', 'limit', 'onEvent',
  'password', 'path', 'payload', 'preferences', 'rid', 'roomId', 'seq', 'serverUrl', 'title', 'url', 'value',
  'voiceOnly'];

before(async () => {
  platform = await startPlatform(['--demo', '--http', '127.0.0.1:0', '--control', '127.0.0.1:0']);
  driver = await Driver.start(binary);
  await driver.signIn(platform.info.listeners[0].url);
});

after(async () => {
  await driver?.quit();
  platform?.stop();
});

test('every operation, called eight times at once with wrong arguments, is answered and the program lives', {
  timeout: 600000,
}, async () => {
  assert.ok(operations.length > 50, `the contract lists the operations (${operations.length} found)`);
  const pid = programPid();
  assert.ok(pid, 'the program runs');
  // The storm runs in the page; the test follows it, so that a program that ends says where it ended.
  await driver.exec(
    `const [operations, fields] = arguments;
     const big = 'x'.repeat(1 << 20);
     const wrong = [0, null, true, [], {}, 1.5, -1];
     window.__storm = { done: 0, answered: 0, failed: [] };
     (async () => {
       for (const [n, op] of operations.entries()) {
         const calls = [];
         for (let i = 0; i < 8; i++) {
           const args = {};
           fields.forEach((f, k) => { args[f] = wrong[(i + k) % wrong.length]; });
           args[fields[(i * 3 + n) % fields.length]] = big;
           // An answer rejects with the value the native side gave; a reply dropped unanswered, with an Error.
           calls.push(window.__korvane.invoke(op, args).then(() => true, (e) => !(e instanceof Error)));
         }
         const answers = await Promise.all(calls);
         window.__storm.answered += answers.filter(Boolean).length;
         if (!answers.every(Boolean)) window.__storm.failed.push(op);
         window.__storm.done = n + 1;
       }
     })();`,
    operations,
    fields,
  );
  const end = Date.now() + 300000;
  for (let done = 0; done < operations.length; await sleep(250)) {
    const ended = `the program ended after ${done} of ${operations.length} operations`;
    assert.equal(programPid(), pid, ended);
    done = await driver.exec('return window.__storm.done').catch((e) => {
      assert.equal(programPid(), pid, ended);
      throw e;
    });
    assert.ok(Date.now() < end, `the storm stalled after ${done} of ${operations.length} operations`);
  }
  const storm = await driver.exec('return window.__storm');
  assert.deepEqual(storm.failed, [], 'every call answered');
  assert.equal(storm.answered, operations.length * 8);
  assert.equal(programPid(), pid, 'the program lives');
});

test('an answer that comes after the page has been quiet for a while still reaches it', { timeout: 120000 }, async () => {
  const pid = programPid();
  // The storm signed the user out on its way.
  const server = platform.info.listeners[0].url;
  const signedIn = await driver.invoke('login', { serverUrl: server, email: 'demo.eleve', password: 'demo' });
  assert.equal(signedIn.err, undefined, signedIn.err);
  // The dashboard's timeline waits 13 s on the platform, longer than WebKit keeps the engine context of a quiet page.
  await platform.call('POST', '/overrides', { pathPrefix: '/timeline/', method: 'GET', delayMs: 13000 });
  await driver.exec(
    `window.__late = null;
     window.__korvane.invoke('get_dashboard', {}).then((d) => { window.__late = { ok: d }; }, (e) => { window.__late = { err: e }; });`,
  );
  await sleep(15000);
  const late = await waitFor('the late answer', () => driver.exec('return window.__late'), { timeout: 30000 });
  assert.equal(late.err, undefined, late.err);
  assert.ok(Array.isArray(late.ok.homework), 'a dashboard');
  await platform.call('DELETE', '/overrides');
  // And the page's next calls are answered as before.
  assert.equal((await driver.invoke('get_preferences')).ok.poll_interval_secs, 120);
  assert.equal(programPid(), pid, 'the program lives');
});
