import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import WebSocket from 'ws';
import { signIn, startServer } from './helpers.mjs';

/** Opens a connection and collects its frames; `next()` waits for the next parsed frame. */
function connect(url, cookie) {
  const ws = new WebSocket(url, { headers: cookie ? { cookie } : {} });
  const queue = [];
  const waiters = [];
  ws.on('message', (data) => {
    const frame = JSON.parse(data.toString());
    const w = waiters.shift();
    if (w) w(frame);
    else queue.push(frame);
  });
  const next = () => (queue.length ? Promise.resolve(queue.shift()) : new Promise((r) => waiters.push(r)));
  const opened = new Promise((resolve, reject) => {
    ws.once('open', resolve);
    ws.once('unexpected-response', (_req, res) => reject(new Error(`status ${res.statusCode}`)));
    ws.once('error', reject);
  });
  return { ws, next, opened };
}

describe('chat WebSocket', () => {
  let srv;
  let wsUrl;
  before(async () => {
    srv = await startServer(['--http', '127.0.0.1:0', '--control', '127.0.0.1:0', '--demo']);
    wsUrl = `ws://127.0.0.1:${srv.ready.http}/chat/ws`;
    await srv.control('PATCH', '/settings', { chat: { autoReply: false } });
  });
  after(() => srv.stop());

  it('refuses a handshake without a valid session cookie', async () => {
    await assert.rejects(connect(wsUrl).opened, /status 401/);
    await assert.rejects(connect(wsUrl, 'oneSessionId=nope').opened, /status 401/);
  });

  it('sends the rooms on connect, delivers a sent message to every member, and pushes control frames', async () => {
    const lea = await signIn(srv.base);
    const lucas = await signIn(srv.base, 'lucas.bernard', 'demo');
    const a = connect(wsUrl, lea.cookie);
    const b = connect(wsUrl, lucas.cookie);
    await Promise.all([a.opened, b.opened]);

    const rooms = await a.next();
    assert.equal(rooms.event, 'rooms');
    assert.equal(typeof rooms.userId, 'string');
    const dm = rooms.rooms.find((r) => r.type === 'dm' && r.title === 'Lucas Bernard');
    assert.ok(dm);
    assert.equal((await b.next()).event, 'rooms');
    assert.equal((await srv.control('GET', '/ws/connections')).json.open, 2);

    const text = JSON.stringify({ action: 'send', body: 'Coucou', roomId: dm._id });
    a.ws.send(text);
    for (const c of [a, b]) {
      const f = await c.next();
      assert.equal(f.event, 'message');
      assert.deepEqual([f.message.roomId, f.message.body, f.message.senderId], [dm._id, 'Coucou', rooms.userId]);
    }
    const { json: frames } = await srv.control('GET', '/ws/frames');
    assert.equal(frames.at(-1).text, text);

    const pushed = await srv.control('POST', '/ws/push', {
      frame: { event: 'room-deleted', roomId: dm._id },
      login: 'demo.eleve',
    });
    assert.equal(pushed.json.sent, 1);
    assert.deepEqual(await a.next(), { event: 'room-deleted', roomId: dm._id });
    const burst = [1, 2, 3].map((seq) => ({ event: 'room-updated', seq }));
    assert.equal((await srv.control('POST', '/ws/push', { frames: burst, login: 'demo.eleve' })).json.sent, 3);
    for (const f of burst) assert.deepEqual(await a.next(), f);
    const padded = { frame: { event: 'room-updated', roomId: dm._id }, padTo: 4096, login: 'demo.eleve' };
    assert.equal((await srv.control('POST', '/ws/push', padded)).json.sent, 1);
    const big = await a.next();
    assert.equal(Buffer.byteLength(JSON.stringify(big)), 4096);
    assert.deepEqual([big.event, big.roomId, /^x+$/.test(big.padding)], ['room-updated', dm._id, true]);
    assert.equal((await srv.control('POST', '/ws/push', { ...padded, padTo: 10 })).status, 400);

    await srv.control('PATCH', '/settings', { chat: { refuseSendWith: 'messaging-hours-closed' } });
    a.ws.send(text);
    assert.deepEqual(await a.next(), { event: 'error', code: 'messaging-hours-closed', roomId: dm._id });

    const closedA = new Promise((r) => a.ws.once('close', (code) => r(code)));
    const closedB = new Promise((r) => b.ws.once('close', (code) => r(code)));
    assert.equal((await srv.control('POST', '/ws/close', { code: 4000 })).json.closed, 2);
    assert.deepEqual(await Promise.all([closedA, closedB]), [4000, 4000]);
  });
});
