// Starts the local platform for a test and stops it with the test.
import { spawn } from 'node:child_process';
import { createInterface } from 'node:readline';
import { join } from 'node:path';

const server = join(import.meta.dirname, '..', '..', 'fake_platform', 'server.mjs');

export async function startPlatform(args) {
  const proc = spawn('node', [server, '--exit-with-stdin', ...args], { stdio: ['pipe', 'pipe', 'inherit'] });
  const line = await new Promise((resolve, reject) => {
    const rl = createInterface({ input: proc.stdout });
    rl.once('line', resolve);
    proc.once('exit', (code) => reject(new Error(`local platform exited with ${code}`)));
  });
  const info = JSON.parse(line);
  const control = `http://127.0.0.1:${info.control}`;
  return {
    info,
    control,
    async call(method, path, body) {
      const res = await fetch(control + path, {
        method,
        headers: { 'content-type': 'application/json' },
        body: body === undefined ? undefined : JSON.stringify(body),
      });
      const text = await res.text();
      if (!res.ok) throw new Error(`${method} ${path}: ${res.status} ${text}`);
      return text ? JSON.parse(text) : null;
    },
    stop() {
      proc.stdin.end();
      proc.kill();
    },
  };
}
