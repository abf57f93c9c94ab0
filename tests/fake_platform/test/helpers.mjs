// Starts the real server program on free loopback ports and talks to it over HTTP(S) and the control API.
import { spawn } from 'node:child_process';
import http from 'node:http';
import https from 'node:https';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';

const SERVER = fileURLToPath(new URL('../server.mjs', import.meta.url));

export async function startServer(args = ['--http', '127.0.0.1:0', '--control', '127.0.0.1:0']) {
  const child = spawn(process.execPath, [SERVER, ...args], { stdio: ['pipe', 'pipe', 'inherit'] });
  const line = await new Promise((resolve, reject) => {
    const rl = createInterface({ input: child.stdout });
    rl.once('line', (l) => {
      rl.close();
      resolve(l);
    });
    child.once('exit', (code) => reject(new Error(`server exited with ${code}`)));
  });
  const ready = JSON.parse(line);
  const base = `http://127.0.0.1:${ready.http}`;
  const control = async (method, path, body) => {
    const res = await request(`http://127.0.0.1:${ready.control}${path}`, {
      method,
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    return { status: res.status, json: res.body ? JSON.parse(res.body) : null };
  };
  const stop = () =>
    new Promise((resolve) => {
      if (child.exitCode !== null) return resolve();
      child.once('exit', () => resolve());
      child.kill('SIGTERM');
    });
  return { ready, base, control, stop, child };
}

/** One HTTP(S) request; no redirect is followed. Answers { status, headers, body } or rejects on a transport error. */
export function request(url, { method = 'GET', headers = {}, body, ca } = {}) {
  const u = new URL(url);
  const lib = u.protocol === 'https:' ? https : http;
  return new Promise((resolve, reject) => {
    const req = lib.request(u, { method, headers, ca, agent: false }, (res) => {
      const chunks = [];
      res.on('data', (c) => chunks.push(c));
      res.on('end', () =>
        resolve({ status: res.statusCode, headers: res.headers, body: Buffer.concat(chunks).toString('utf8') }),
      );
      res.on('error', reject);
    });
    req.on('error', reject);
    if (body !== undefined) req.write(body);
    req.end();
  });
}

/** The "name=value" pairs of an answer's Set-Cookie headers, joined as a Cookie header. */
export function cookieHeaderFrom(res) {
  return (res.headers['set-cookie'] || []).map((c) => c.split(';')[0]).join('; ');
}

export async function signIn(base, email = 'demo.eleve', password = 'demo', opts = {}) {
  const res = await request(`${base}/auth/login`, {
    method: 'POST',
    headers: { 'content-type': 'application/x-www-form-urlencoded' },
    body: new URLSearchParams({ email, password }).toString(),
    ...opts,
  });
  return { res, cookie: cookieHeaderFrom(res) };
}
