import assert from 'node:assert/strict';
import http from 'node:http';
import { after, before, beforeEach, describe, it } from 'node:test';
import { request, signIn, startServer } from './helpers.mjs';

describe('scenario overrides, data and the request log', () => {
  let srv;
  let cookie;
  before(async () => {
    srv = await startServer();
  });
  after(() => srv.stop());
  beforeEach(async () => {
    await srv.control('POST', '/reset');
    ({ cookie } = await signIn(srv.base));
  });

  it('forces a status and body once, then answers normally again', async () => {
    const made = await srv.control('POST', '/overrides', {
      method: 'GET',
      path: '/chat/rooms',
      status: 503,
      body: '<html>maintenance</html>',
      times: 1,
    });
    assert.equal(made.status, 200);
    const first = await request(`${srv.base}/chat/rooms`, { headers: { cookie } });
    assert.deepEqual([first.status, first.body], [503, '<html>maintenance</html>']);
    const second = await request(`${srv.base}/chat/rooms`, { headers: { cookie } });
    assert.deepEqual([second.status, second.body], [200, '[]']);
  });

  it('drops the connection before or within the status line, and delays an otherwise normal answer', async () => {
    await srv.control('POST', '/overrides', [
      { path: '/auth/oauth2/userinfo', drop: true, times: 1 },
      { path: '/auth/oauth2/userinfo', drop: 'in-status', times: 1 },
      { path: '/skin', delayMs: 150 },
    ]);
    await assert.rejects(
      request(`${srv.base}/auth/oauth2/userinfo`, { headers: { cookie } }),
      /socket hang up|ECONNRESET/,
    );
    await assert.rejects(request(`${srv.base}/auth/oauth2/userinfo`, { headers: { cookie } }), /Parse Error|hang up/);
    const t0 = Date.now();
    const skin = await request(`${srv.base}/skin`);
    assert.ok(Date.now() - t0 >= 140);
    assert.deepEqual(JSON.parse(skin.body), { skin: 'tilleuls' });
  });

  it('holds a request until the override is released or removed, while others go by', async () => {
    const until = async (done) => {
      for (let i = 0; i < 500 && !(await done()); i++) await new Promise((r) => setTimeout(r, 10));
    };
    const heldNow = async (id) => (await srv.control('GET', '/overrides')).json.find((o) => o.id === id)?.held;
    const answered = (promise) => {
      const seen = { value: null };
      promise.then((res) => (seen.value = res));
      return seen;
    };
    for (const letGo of ['release', 'delete', 'reset']) {
      const { json: made } = await srv.control('POST', '/overrides', { path: '/skin', hold: true, times: 1 });
      const first = answered(request(`${srv.base}/skin`));
      await until(async () => (await heldNow(made.id)) === 1);
      assert.equal(await heldNow(made.id), 1, letGo);
      const second = await request(`${srv.base}/skin`);
      assert.equal(second.status, 200, `${letGo}: a request the override does not take goes by`);
      await new Promise((r) => setTimeout(r, 100));
      assert.equal(first.value, null, `${letGo}: still held`);
      if (letGo === 'release')
        assert.deepEqual((await srv.control('POST', `/overrides/${made.id}/release`)).json, { released: 1 });
      else if (letGo === 'delete') await srv.control('DELETE', `/overrides/${made.id}`);
      else await srv.control('POST', '/reset');
      await until(async () => first.value !== null);
      assert.equal(first.value?.status, 200, `${letGo}: then handled normally`);
      assert.deepEqual(JSON.parse(first.value.body), { skin: 'tilleuls' });
    }
    // Released before any request came: it holds none.
    const { json: made } = await srv.control('POST', '/overrides', { path: '/skin', hold: true });
    assert.deepEqual((await srv.control('POST', `/overrides/${made.id}/release`)).json, { released: 0 });
    assert.equal((await request(`${srv.base}/skin`)).status, 200);
    assert.equal((await srv.control('POST', '/overrides/999/release')).status, 404);
  });

  it('closes a kept-alive connection as its next request arrives, when told to', async () => {
    await srv.control('PATCH', '/settings', { connections: { closeReused: true } });
    await srv.control('DELETE', '/requests');
    const agent = new http.Agent({ keepAlive: true, maxSockets: 1 });
    const get = () =>
      new Promise((resolve, reject) => {
        const req = http.get(`${srv.base}/skin`, { agent }, (res) => {
          res.resume();
          res.on('end', () => resolve(res.statusCode));
        });
        req.on('error', reject);
      });
    try {
      assert.equal(await get(), 200);
      await assert.rejects(get(), /socket hang up|ECONNRESET/);
      assert.equal(await get(), 200); // a new connection carries its first request
    } finally {
      agent.destroy();
    }
    const { json: log } = await srv.control('GET', '/requests');
    assert.deepEqual(
      log.map((e) => [e.status, e.closedReused ?? false]),
      [
        [200, false],
        [null, true],
        [200, false],
      ],
    );
    assert.equal(log[0].connection, log[1].connection);
    assert.notEqual(log[1].connection, log[2].connection);
  });

  it('serves data set through the control API, and logs requests in order with query, form and cookies', async () => {
    const homework = [{ id: 7, subject_id: 'MATHS', due_date: '2025-01-27', description: '<p>Ex. 4</p>' }];
    const timeline = [{ _id: 'a', type: 'MESSAGERIE', message: 'Salut' }];
    await srv.control('PUT', '/data/homework', homework);
    await srv.control('PUT', '/data/timeline', timeline);
    await srv.control('DELETE', '/requests');

    const hw = await request(`${srv.base}/diary/homeworks/own/2025-01-25/2025-02-08/s1`, { headers: { cookie } });
    assert.deepEqual(JSON.parse(hw.body), homework);
    const tl = await request(`${srv.base}/timeline/lastNotifications?page=0`, { headers: { cookie } });
    assert.deepEqual(JSON.parse(tl.body).results, timeline);
    await signIn(srv.base, 'demo.eleve', 'p&ss=é');

    const { json: log } = await srv.control('GET', '/requests');
    assert.deepEqual(
      log.map((e) => [e.method, e.path, e.query, e.status]),
      [
        ['GET', '/diary/homeworks/own/2025-01-25/2025-02-08/s1', '', 200],
        ['GET', '/timeline/lastNotifications', 'page=0', 200],
        ['POST', '/auth/login', '', 200],
      ],
    );
    assert.equal(log[0].headers.cookie, cookie);
    assert.match(log[0].cookies.oneSessionId, /^[0-9a-f]{32}$/);
    assert.equal(log[2].body, 'email=demo.eleve&password=p%26ss%3D%C3%A9');
    assert.deepEqual(log[2].form, [
      ['email', 'demo.eleve'],
      ['password', 'p&ss=é'],
    ]);
  });

  it('answers the chat refusal codes of the platform', async () => {
    await srv.control('PUT', '/data/rooms', [{ _id: 'r1', type: 'group', name: 'Privée', members: ['someone-else'] }]);
    const cases = [
      ['/chat/rooms/r1/messages?limit=5', 'GET', 403, 'chat.forbidden'],
      ['/chat/rooms/missing/messages?limit=5', 'GET', 404, 'chat.room.notfound'],
    ];
    for (const [path, method, status, code] of cases) {
      const r = await request(`${srv.base}${path}`, { method, headers: { cookie } });
      assert.deepEqual([r.status, JSON.parse(r.body).error], [status, code], path);
    }
  });
});
