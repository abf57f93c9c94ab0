// What a page cannot do to the main window: frames other than the local page's top frame never
// reach the native side, a frame from elsewhere is not even loaded, and the window operation
// "close" on "main" hides the window as its close button does.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { Driver, waitFor } from './lib/webdriver.mjs';
import { startPlatform } from './lib/platform.mjs';

const binary = process.env.KORVANE_BINARY;
let platform;
let driver;

before(async () => {
  platform = await startPlatform(['--http', '127.0.0.1:0', '--control', '127.0.0.1:0']);
  driver = await Driver.start(binary);
  await waitFor('the page', async () => (await driver.exec('return document.readyState')) === 'complete');
});

after(async () => {
  await driver?.quit();
  platform?.stop();
});

// Posts a call straight to the message handler of a frame, as a page of that frame could.
const postFrom = (frameScript) =>
  driver.execAsync(
    `const done = arguments[arguments.length - 1];
     const target = (${frameScript})();
     target.webkit.messageHandlers.korvane.postMessage({ cmd: 'get_preferences', args: {} })
       .then((v) => done({ answer: String(v) }), (e) => done({ failure: String(e) }));`,
  );

test('a frame inside the page cannot call the native side', async () => {
  const fromFrame = await postFrom(`() => {
    const f = document.createElement('iframe');
    document.body.append(f);
    return f.contentWindow;
  }`);
  assert.match(fromFrame.answer, /"err":"call refused: not from the window's own page"/);
  // Nor can the top frame's own scripts without the bridge; the bridge itself goes through.
  const direct = await postFrom('() => window');
  assert.match(direct.answer, /call refused/);
  const bridged = await driver.invoke('get_preferences');
  assert.equal(bridged.ok.poll_interval_secs, 120);
});

test('a frame from the local platform is not loaded inside the main window', async () => {
  const page = `${platform.info.listeners[0].url}/`;
  await driver.exec(
    `const f = document.createElement('iframe');
     f.id = 'foreign';
     f.src = arguments[0];
     document.body.append(f);`,
    page,
  );
  // The platform was asked; its answer never became the frame's document.
  await waitFor('the request', async () => (await platform.call('GET', '/requests?path=/')).length > 0);
  await new Promise((r) => setTimeout(r, 500));
  const where = await driver.exec(
    `try { return document.getElementById('foreign').contentWindow.location.href; } catch (e) { return 'another origin'; }`,
  );
  assert.equal(where, 'about:blank');
});

test('"close" on "main" hides it; a second launch shows it again', async () => {
  const visible = async () => (await driver.invoke('window.is_visible')).ok;
  assert.equal(await visible(), true);
  const closed = await driver.invoke('window.close', { label: 'main' });
  assert.equal(closed.err, undefined, closed.err);
  await waitFor('main hidden', async () => (await visible()) === false);
  const second = spawnSync(binary, [], { timeout: 20000, env: process.env });
  assert.equal(second.status, 0, second.stderr?.toString());
  await waitFor('main shown again', async () => (await visible()) === true);
});
