// The desktop program's update feed and package, served by a platform for the update tests. Nothing is offered
// until a test sets a feed through the control API, so the demo never advertises an update.
import { isPlainObject, sendJson } from './http_util.mjs';

export const FEED_PATH = '/discover/desktop/latest.json';
export const PACKAGE_PATH = '/discover/desktop/package';

export function emptyUpdate() {
  // feed: the JSON document answered (204 while null); package: the bytes answered at PACKAGE_PATH;
  // truncate: the package's answer announces every byte but stops half way.
  return { feed: null, status: 200, package: null, truncate: false };
}

export function serveFeed(platform, res) {
  const { feed, status } = platform.update;
  if (feed === null) {
    res.writeHead(204);
    return res.end();
  }
  return sendJson(res, status, feed);
}

export function servePackage(platform, res) {
  const { package: bytes, truncate } = platform.update;
  if (!bytes) return sendJson(res, 404, { error: 'not.found' });
  res.writeHead(200, { 'content-type': 'application/octet-stream', 'content-length': bytes.length });
  if (!truncate) return res.end(bytes);
  res.write(bytes.subarray(0, Math.floor(bytes.length / 2)), () => res.destroy());
}

/** The control route /update: PUT {feed, status, package (Base64), truncate}, GET, DELETE. */
export function controlUpdate(platform, method, body, bad) {
  if (method === 'GET') {
    const { feed, status, package: bytes, truncate } = platform.update;
    return { feed, status, packageBytes: bytes ? bytes.length : null, truncate };
  }
  if (method === 'DELETE') {
    platform.update = emptyUpdate();
    return;
  }
  if (method === 'PUT') {
    if (!isPlainObject(body)) throw bad('update: un objet JSON est attendu');
    const next = emptyUpdate();
    if (body.feed !== undefined) next.feed = body.feed;
    if (body.status !== undefined) {
      if (!Number.isInteger(body.status)) throw bad('update: "status" doit être un entier');
      next.status = body.status;
    }
    if (body.package !== undefined && body.package !== null) {
      if (typeof body.package !== 'string') throw bad('update: "package" est un texte Base64');
      next.package = Buffer.from(body.package, 'base64');
    }
    next.truncate = body.truncate === true;
    platform.update = next;
    return;
  }
  throw bad(`update: méthode ${method} non prise en charge`);
}
