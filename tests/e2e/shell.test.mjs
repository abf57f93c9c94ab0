// The shell of the real program: embedded page, bridge, close-to-hide, second launch, log file.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync, execFileSync } from 'node:child_process';
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import { Driver, waitFor } from './lib/webdriver.mjs';
import { version } from './lib/version.mjs';

const binary = process.env.KORVANE_BINARY;
let driver;

before(async () => {
  driver = await Driver.start(binary);
  await waitFor('the page', async () => (await driver.exec('return document.readyState')) === 'complete');
});

after(async () => {
  await driver?.quit();
});

// The process that holds the single-instance name on the test's private bus.
function instancePid() {
  const out = spawnSync('gdbus', [
    'call', '--session', '--dest', 'org.freedesktop.DBus', '--object-path', '/org/freedesktop/DBus',
    '--method', 'org.freedesktop.DBus.GetConnectionUnixProcessID', 'fr.korvane.desktop.SingleInstance',
  ]);
  const m = /\(uint32 (\d+),\)/.exec(out.stdout.toString());
  return m ? Number(m[1]) : null;
}

const visible = async () => (await driver.invoke('window.is_visible')).ok;

test('the page comes from the embedded files', async () => {
  const url = await driver.url();
  assert.match(url, /^korvane:\/\/localhost\//);
  assert.equal(await driver.exec('return document.title'), 'Korvane Desktop');
  const root = await driver.exec('return document.getElementById("root") !== null');
  assert.equal(root, true);
  // The script bundle and style sheet were served from the same origin.
  const styled = await driver.exec('return document.styleSheets.length > 0');
  assert.equal(styled, true);
});

test('commands and framework operations go through the bridge and back', async () => {
  assert.deepEqual(await driver.invoke('app.version'), { ok: version });
  assert.deepEqual(await driver.invoke('nope_command'), { err: 'Command nope_command not found' });
  // A name that differs only in case is not a command.
  assert.deepEqual(await driver.invoke('Get_establishment_config'), {
    err: 'Command Get_establishment_config not found',
  });
  // Logging from the page is not granted.
  const log = await driver.invoke('log.log', { message: 'x' });
  assert.ok(log.err, 'log.log must be refused');
  // A wrong argument is answered as an error and the program goes on.
  const wrong = await driver.invoke('store.get', { path: 0 });
  assert.match(String(wrong.err), /^invalid args `path` for command `store.get`/);
  assert.deepEqual(await driver.invoke('app.version'), { ok: version });
});

test('closing "main" hides it; a second launch exits 0 and shows it again', async () => {
  assert.equal(await visible(), true);
  execFileSync('/usr/bin/python3', [join(import.meta.dirname, 'lib/x11.py'), 'close', 'Korvane Desktop']);
  await waitFor('main hidden', async () => (await visible()) === false);

  const second = spawnSync(binary, ['--ignored', 'argument'], { timeout: 20000, env: process.env });
  assert.equal(second.status, 0, second.stderr?.toString());
  await waitFor('main shown again', async () => (await visible()) === true);
});

test('the window carries the 32 x 32 application icon', () => {
  const sizes = execFileSync('/usr/bin/python3', [join(import.meta.dirname, 'lib/x11.py'), 'icon', 'Korvane Desktop'])
    .toString()
    .trim()
    .split(' ');
  assert.ok(sizes.includes('32x32'), sizes.join(' '));
});

test('the log file exists', () => {
  const log = join(process.env.XDG_DATA_HOME, 'fr.korvane.desktop', 'logs', 'korvane-desktop.log');
  assert.ok(existsSync(log), log);
});

test('a restart runs the program again as a new process', async () => {
  const before = instancePid();
  assert.ok(before);
  // The answer may not come back: the page goes away with the old process.
  await driver.invoke('process.restart').catch(() => {});
  const after = await waitFor('the restarted instance', () => {
    const pid = instancePid();
    return pid && pid !== before ? pid : null;
  });
  // The new instance was started by the old one, outside the driver: stop it here.
  process.kill(after, 'SIGTERM');
});
