import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { request, startServer } from './helpers.mjs';

describe('the update feed and package', () => {
  let srv;
  before(async () => {
    srv = await startServer();
  });
  after(() => srv.stop());

  it('offers nothing until a feed is set, and nothing again after a reset', async () => {
    assert.equal((await request(`${srv.base}/discover/desktop/latest.json`)).status, 204);
    const feed = { version: '9.9.9', platforms: {} };
    await srv.control('PUT', '/update', { feed, package: Buffer.from('new program').toString('base64') });
    const answer = await request(`${srv.base}/discover/desktop/latest.json`);
    assert.deepEqual([answer.status, JSON.parse(answer.body)], [200, feed]);
    const pkg = await request(`${srv.base}/discover/desktop/package`);
    assert.deepEqual([pkg.status, pkg.body], [200, 'new program']);
    await srv.control('POST', '/reset');
    assert.equal((await request(`${srv.base}/discover/desktop/latest.json`)).status, 204);
    assert.equal((await request(`${srv.base}/discover/desktop/package`)).status, 404);
  });

  it('cuts a truncated package short of its announced length', async () => {
    await srv.control('PUT', '/update', { feed: {}, package: Buffer.alloc(1000, 7).toString('base64'), truncate: true });
    await assert.rejects(request(`${srv.base}/discover/desktop/package`));
    assert.equal((await srv.control('GET', '/update')).json.packageBytes, 1000);
  });
});
