import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import https from 'node:https';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { fileURLToPath } from 'node:url';
import { request, signIn, startServer } from './helpers.mjs';

describe('sign-in, profile and sign-out', () => {
  let srv;
  before(async () => {
    srv = await startServer();
  });
  after(() => srv.stop());

  it('sets the session cookie on good credentials and serves the profile with it until sign-out', async () => {
    const { res, cookie } = await signIn(srv.base);
    assert.equal(res.status, 302);
    assert.equal(res.headers.location, '/');
    assert.match(cookie, /^oneSessionId=[0-9a-f]{32}; XSRF-TOKEN=/);

    const profile = await request(`${srv.base}/auth/oauth2/userinfo`, { headers: { cookie } });
    assert.equal(profile.status, 200);
    const user = JSON.parse(profile.body);
    assert.equal(user.username, 'Léa Martin');
    assert.equal(typeof user.userId, 'string');
    assert.equal(user.structures.length, 1);
    assert.equal(user.groupsIds.length, 1);

    const out = await request(`${srv.base}/auth/logout`, { headers: { cookie } });
    assert.equal(out.status, 302);
    assert.ok(out.headers['set-cookie'].some((c) => c.startsWith('oneSessionId=;') && c.includes('Max-Age=0')));
    assert.equal((await request(`${srv.base}/auth/oauth2/userinfo`, { headers: { cookie } })).status, 401);
  });

  it('answers wrong credentials with the login page and no cookie, and 401 without a session', async () => {
    const { res } = await signIn(srv.base, 'demo.eleve', 'wrong');
    assert.equal(res.status, 200);
    assert.equal(res.headers['set-cookie'], undefined);
    assert.match(res.body, /Identifiant ou mot de passe incorrect/);
    for (const cookie of [undefined, 'oneSessionId=unknown']) {
      const r = await request(`${srv.base}/auth/oauth2/userinfo`, { headers: cookie ? { cookie } : {} });
      assert.equal(r.status, 401);
    }
  });

  it('ends sessions on request of the control API', async () => {
    const { cookie } = await signIn(srv.base);
    const { json } = await srv.control('POST', '/sessions/expire', {});
    assert.ok(json.expired >= 1);
    assert.equal((await request(`${srv.base}/auth/oauth2/userinfo`, { headers: { cookie } })).status, 401);
  });
});

function hasOpenssl() {
  try {
    execFileSync('openssl', ['version'], { stdio: 'ignore' });
    return true;
  } catch {
    return false;
  }
}

describe('HTTPS with a throw-away CA', { skip: !hasOpenssl() && 'openssl is not installed' }, () => {
  let srv;
  let dir;
  let ca;
  before(async () => {
    dir = mkdtempSync(join(tmpdir(), 'fake-platform-ca-'));
    execFileSync(fileURLToPath(new URL('../make-ca.sh', import.meta.url)), [dir]);
    srv = await startServer([
      '--https',
      '127.0.0.1:0',
      '--cert',
      join(dir, 'server.pem'),
      '--key',
      join(dir, 'server-key.pem'),
      '--control',
      '127.0.0.1:0',
    ]);
    ca = readFileSync(join(dir, 'ca.pem'));
  });
  after(async () => {
    await srv.stop();
    rmSync(dir, { recursive: true, force: true });
  });

  it('is trusted through the CA for both 127.0.0.1 and localhost, and marks the session cookie Secure', async () => {
    for (const host of ['127.0.0.1', 'localhost']) {
      const { res } = await signIn(`https://${host}:${srv.ready.https}`, 'demo.eleve', 'demo', { ca });
      assert.equal(res.status, 302);
      assert.match(res.headers['set-cookie'][0], /; Secure$/);
    }
    await assert.rejects(
      request(`https://127.0.0.1:${srv.ready.https}/skin`),
      /self-signed|unable to verify|certificate/i,
    );
  });

  it('charges its latency per request, and once more per new connection for the handshakes', async () => {
    await srv.control('PATCH', '/settings', { latency: { requestMs: 60, connectionMs: 150 } });
    const agent = new https.Agent({ keepAlive: true, maxSockets: 1, ca });
    const get = () =>
      new Promise((resolve, reject) => {
        const started = performance.now();
        https
          .get(`https://127.0.0.1:${srv.ready.https}/skin`, { agent }, (res) => {
            const port = res.socket.localPort;
            res.resume();
            res.on('end', () => resolve({ ms: performance.now() - started, port }));
          })
          .on('error', reject);
      });
    try {
      const first = await get();
      const second = await get();
      assert.ok(first.ms >= 210, `a new connection took ${first.ms} ms`);
      assert.equal(second.port, first.port, 'the second request went over the kept-alive connection');
      assert.ok(second.ms >= 60 && second.ms < 210, `a kept-alive request took ${second.ms} ms`);
    } finally {
      agent.destroy();
      await srv.control('PATCH', '/settings', { latency: { requestMs: 0, connectionMs: 0 } });
    }
  });
});
