// The tray of the real program as a panel sees it: registration with the watcher stand-in,
// the icon's properties, the menu, and "Quitter" ending the process with status 0.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, execFileSync } from 'node:child_process';
import { join } from 'node:path';
import { waitFor } from './lib/webdriver.mjs';

const tray = (...args) =>
  execFileSync('/usr/bin/python3', [join(import.meta.dirname, 'lib/tray.py'), ...args]).toString().trim();

test('the tray registers, describes itself and "Quitter" ends the program with status 0', async () => {
  const env = { ...process.env };
  delete env.KORVANE_WEBDRIVER;
  const app = spawn(process.env.KORVANE_BINARY, [], { env, stdio: ['ignore', 'ignore', 'inherit'] });
  const exited = new Promise((resolve) => app.on('exit', (code, signal) => resolve({ code, signal })));
  try {
    const service = `org.kde.StatusNotifierItem-${app.pid}-1`;
    await waitFor('the registration', () => tray('registered').split('\n').includes(service));

    const props = JSON.parse(tray('props', service));
    assert.deepEqual(props, {
      Id: 'main-tray',
      Title: '',
      ToolTip: 'Korvane Desktop',
      ItemIsMenu: false,
      IconSizes: ['32x32'],
    });
    assert.deepEqual(JSON.parse(tray('menu', service)), [
      'Ouvrir Korvane', 'Tableau de bord', 'Messagerie', '---', 'Paramètres', '---', 'Quitter',
    ]);

    tray('click', service, 'Quitter');
    const { code, signal } = await Promise.race([
      exited,
      new Promise((_, reject) => setTimeout(() => reject(new Error('still running after "Quitter"')), 15000)),
    ]);
    assert.equal(signal, null);
    assert.equal(code, 0);
  } finally {
    app.kill();
  }
});
