import assert from 'node:assert/strict';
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

  it('drops the connection before the status line, and delays an otherwise normal answer', async () => {
    await srv.control('POST', '/overrides', [
      { path: '/auth/oauth2/userinfo', drop: true, times: 1 },
      { path: '/skin', delayMs: 150 },
    ]);
    await assert.rejects(
      request(`${srv.base}/auth/oauth2/userinfo`, { headers: { cookie } }),
      /socket hang up|ECONNRESET/,
    );
    const t0 = Date.now();
    const skin = await request(`${srv.base}/skin`);
    assert.ok(Date.now() - t0 >= 140);
    assert.deepEqual(JSON.parse(skin.body), { skin: 'tilleuls' });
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
