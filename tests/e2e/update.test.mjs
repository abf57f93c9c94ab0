// A signed update from end to end: a copy of the update test build finds a newer release on the local platform's
// feed (HTTPS, trusted through the test CA), shows the banner, installs the package over itself and restarts into
// it. The package is a small program that records that it ran. A staged update that an earlier run left behind
// (killed while it downloaded) is gone once the program has started.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { chmodSync, copyFileSync, existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { startPlatform } from './lib/platform.mjs';
import { nextVersion } from './lib/version.mjs';
import { Driver, waitFor } from './lib/webdriver.mjs';

const buildDir = dirname(process.env.KORVANE_BINARY);
const configFile = join(buildDir, 'update-e2e', 'config.json');
const root = join(process.env.KORVANE_E2E_ROOT, 'update');
const program = join(root, 'bin', 'korvane-desktop');
const mark = join(root, 'updated-program-ran');
const leftOver = join(root, 'bin', '.korvane-desktop.update-Xq3zT1');
const platformKey = { x64: 'linux-x86_64', arm64: 'linux-aarch64' }[process.arch];
const PACKAGE = `#!/bin/sh
# Korvane Desktop ${nextVersion}, as far as this test is concerned.
echo "$0 $*" >> "$KORVANE_UPDATE_MARK"
`;

let config;
let platform;
let driver;

before(async () => {
  config = JSON.parse(readFileSync(configFile, 'utf8'));
  mkdirSync(join(root, 'bin'), { recursive: true });
  copyFileSync(config.binary, program);
  chmodSync(program, 0o755);

  const certs = join(root, 'certs');
  execFileSync(join(import.meta.dirname, '..', 'fake_platform', 'make-ca.sh'), [certs], { stdio: 'ignore' });
  platform = await startPlatform([
    '--https', `127.0.0.1:${config.port}`,
    '--cert', join(certs, 'server.pem'),
    '--key', join(certs, 'server-key.pem'),
    '--control', '127.0.0.1:0',
  ]);

  const packageFile = join(root, 'package');
  writeFileSync(packageFile, PACKAGE);
  execFileSync('minisign', ['-S', '-s', config.secretKey, '-m', packageFile, '-x', `${packageFile}.minisig`,
    '-t', `korvane-desktop ${nextVersion}`], { stdio: 'ignore' });
  const base = `https://127.0.0.1:${config.port}`;
  await platform.call('PUT', '/update', {
    feed: {
      version: nextVersion,
      notes: 'Corrections',
      pub_date: '2026-12-01T09:00:00Z',
      platforms: {
        [platformKey]: {
          url: `${base}/discover/desktop/package`,
          signature: readFileSync(`${packageFile}.minisig`).toString('base64'),
        },
      },
    },
    package: Buffer.from(PACKAGE).toString('base64'),
  });

  writeFileSync(leftOver, 'half a package');
  driver = await Driver.start(program, { SSL_CERT_FILE: join(certs, 'ca.pem'), KORVANE_UPDATE_MARK: mark });
});

after(async () => {
  await driver?.quit();
  platform?.stop();
});

test('a newer release is offered, installed over the program, and the restart runs it', async () => {
  const banner = () => driver.exec('const e = document.querySelector(".update-banner"); return e ? e.innerText : null;');
  const shown = await waitFor('the update banner', banner, { timeout: 30000 });
  assert.ok(shown.includes(`Nouvelle version ${nextVersion} disponible`), shown);
  assert.match(shown, /Mettre à jour/);
  assert.equal(existsSync(mark), false);
  assert.equal(existsSync(leftOver), false, 'the left-over staged update is removed at start');

  await driver.click(await driver.find('.update-banner button'));
  const ran = await waitFor('the installed release to run', () => existsSync(mark) && readFileSync(mark, 'utf8'),
    { timeout: 30000 });
  // The restart ran the very file that was installed: the package, byte for byte, executable as before.
  assert.equal(ran.trim(), program);
  assert.equal(readFileSync(program, 'utf8'), PACKAGE);
  assert.equal(execFileSync('stat', ['-c', '%a', program]).toString().trim(), '755');
});
