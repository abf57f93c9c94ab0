// The platform's HTTP API as the desktop client sees it: sign-in and sign-out, the profile, the skin and
// theme files with their logos, the timetable, homework, timeline and chat requests, and a few HTML pages
// for a browser or a call window. Every request is logged first, then the scenario overrides get a say.
import {
  contentTypeOf,
  escapeHtml,
  htmlPage,
  isPlainObject,
  parseCookies,
  parseFormPairs,
  readBody,
  sendHtml,
  sendJson,
  sendText,
} from './http_util.mjs';
import { LOGO_FILES, SESSION_COOKIE } from './platform.mjs';
import { FEED_PATH, PACKAGE_PATH, servePackage, serveFeed } from './update_feed.mjs';
import { randomBytes } from 'node:crypto';

/** Builds the request-log entry shared by plain requests and WebSocket handshakes. */
export function describeRequest(req, scheme, bodyBuffer) {
  const url = new URL(req.url, 'http://platform.invalid');
  const entry = {
    scheme,
    method: req.method,
    url: req.url,
    path: url.pathname,
    query: url.search.startsWith('?') ? url.search.slice(1) : '',
    queryPairs: [...url.searchParams],
    headers: { ...req.headers },
    rawHeaders: pairs(req.rawHeaders),
    cookies: parseCookies(req.headers.cookie),
    body: bodyBuffer ? bodyBuffer.toString('utf8') : '',
    status: null,
    // The client's port tells which requests came over one connection.
    connection: req.socket?.remotePort ?? null,
  };
  const type = contentTypeOf(req);
  if (type === 'application/x-www-form-urlencoded') entry.form = parseFormPairs(entry.body);
  if (type === 'application/json') {
    try {
      entry.json = JSON.parse(entry.body);
    } catch {
      entry.json = undefined;
    }
  }
  return entry;
}

function pairs(flat) {
  const out = [];
  for (let i = 0; i + 1 < flat.length; i += 2) out.push([flat[i], flat[i + 1]]);
  return out;
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

/** Waits the platform's per-request latency (settings.latency.requestMs), if any. */
export async function latency(platform) {
  const ms = Number(platform.settings.latency?.requestMs) || 0;
  if (ms > 0) await sleep(ms);
}

/** Resolves at the first of two events of `emitter`, leaving no listener behind. */
function settled(emitter, a, b) {
  return new Promise((resolve) => {
    const done = () => {
      emitter.off(a, done);
      emitter.off(b, done);
      resolve();
    };
    emitter.on(a, done);
    emitter.on(b, done);
  });
}

/**
 * A large answer written as it goes: `head`, then `repeat` `times` times, then `tail`. The length is announced
 * (or `announce` bytes, when given) unless `chunked`; after `hangAfter` bytes the answer stops without ending.
 * With `everyMs`, the `repeat` pieces trickle out one at a time, that many milliseconds apart.
 * The log entry tells how much was written (`bytesSent`) and whether the client went away first (`abandoned`).
 */
async function playStream(o, req, res) {
  const { head = '', repeat = 'x', times = 0, tail = '', chunked = false, announce = null, hangAfter = null } = o.stream;
  const everyMs = Number(o.stream.everyMs) || 0;
  const total = Buffer.byteLength(head) + Buffer.byteLength(repeat) * times + Buffer.byteLength(tail);
  const headers = { 'content-type': 'application/json; charset=utf-8', ...o.headers };
  if (!chunked) headers['content-length'] = announce ?? total;
  res.writeHead(o.status ?? 200, headers);
  const entry = res.logEntry;
  let sent = 0;
  let gone = false;
  res.on('close', () => {
    gone = !res.writableFinished;
    if (entry) entry.abandoned = gone;
  });
  const block = Buffer.from(repeat.repeat(Math.max(1, Math.floor(65536 / Math.max(1, Buffer.byteLength(repeat))))));
  const perBlock = block.length / Buffer.byteLength(repeat);
  const write = async (buf) => {
    if (gone) return false;
    if (hangAfter !== null && sent + buf.length > hangAfter) buf = buf.subarray(0, Math.max(0, hangAfter - sent));
    sent += buf.length;
    if (entry) entry.bytesSent = sent;
    if (buf.length && !res.write(buf)) await settled(res, 'drain', 'close');
    return !gone && (hangAfter === null || sent < hangAfter);
  };
  if (!(await write(Buffer.from(head)))) return;
  if (everyMs > 0) {
    for (let left = times; left > 0; left--) {
      await sleep(everyMs);
      if (!(await write(Buffer.from(repeat)))) return;
    }
  } else {
    for (let left = times; left > 0; left -= perBlock) {
      const piece = left >= perBlock ? block : Buffer.from(repeat.repeat(left));
      if (!(await write(piece))) return;
    }
  }
  if (!(await write(Buffer.from(tail)))) return;
  res.end();
}

/** Plays an override. Answers true when the request has been dealt with (answered, dropped or left hanging). */
export async function playOverride(o, req, res) {
  if (o.hold) {
    o.held++;
    await new Promise((go) => o.releases.push(go));
    o.held--;
  }
  if (o.delayMs > 0) await sleep(o.delayMs);
  if (o.drop === 'before-status') {
    req.socket.destroy();
    return true;
  }
  if (o.drop === 'in-status') {
    // The first bytes of a status line, then the end of the connection.
    req.socket.end('HTTP/1.1 2');
    return true;
  }
  if (o.hang) return true;
  if (o.stream) {
    await playStream(o, req, res);
    return true;
  }
  if (o.status === null && !o.hasBody && !o.drop) return false; // a pure hold or delay: handle normally
  const status = o.status ?? 200;
  let body = Buffer.alloc(0);
  let type = null;
  if (o.hasBody) {
    if (typeof o.body === 'string') {
      body = Buffer.from(o.body, 'utf8');
      type = 'text/plain; charset=utf-8';
    } else {
      body = Buffer.from(JSON.stringify(o.body), 'utf8');
      type = 'application/json; charset=utf-8';
    }
  }
  const headers = {};
  if (type) headers['content-type'] = type;
  Object.assign(headers, o.headers);
  if (o.drop === 'after-headers') {
    // Announce more than is sent, then cut: the client gets the status line but never the whole body.
    res.writeHead(status, { ...headers, 'content-length': body.length + 64 });
    res.write(body.subarray(0, Math.floor(body.length / 2)));
    setTimeout(() => req.socket.destroy(), 20);
    return true;
  }
  res.writeHead(status, { ...headers, 'content-length': body.length });
  res.end(body);
  return true;
}

// Set on a connection once it has carried a request.
const CARRIED = Symbol('carried');

export function makePlatformHandler(platform, scheme) {
  return async (req, res) => {
    let body;
    try {
      body = await readBody(req);
    } catch {
      return;
    }
    const entry = platform.logRequest(describeRequest(req, scheme, body));
    const reused = req.socket[CARRIED] === true;
    req.socket[CARRIED] = true;
    res.on('finish', () => {
      entry.status = res.statusCode;
    });
    await latency(platform);
    if (reused && platform.settings.connections?.closeReused) {
      entry.closedReused = true;
      req.socket.destroy();
      return;
    }
    const override = platform.takeOverride(req.method, entry.path);
    if (override) {
      entry.override = override.id;
      res.logEntry = entry;
      if (await playOverride(override, req, res)) return;
    }
    try {
      route(platform, req, res, entry, scheme);
    } catch (err) {
      process.stderr.write(`[fake-platform] ${err.stack || err}\n`);
      if (!res.headersSent) sendJson(res, 500, { error: 'internal' });
    }
  };
}

function originOf(req, scheme) {
  return `${scheme}://${req.headers.host || 'localhost'}`;
}

function decodeSegment(s) {
  try {
    return decodeURIComponent(s);
  } catch {
    return null;
  }
}

function sessionUser(platform, entry) {
  return platform.userForSession(entry.cookies[SESSION_COOKIE]);
}

function unauthorized(res) {
  sendJson(res, 401, { error: 'unauthorized' });
}

function cookie(name, value, attrs) {
  return [`${name}=${value}`, ...attrs].join('; ');
}

function route(platform, req, res, entry, scheme) {
  const { method, path } = entry;
  const page = (title, html, status = 200) =>
    sendHtml(res, status, htmlPage(title, html, platform.preset.theme.primaryColor));
  const est = platform.settings.establishment;
  let m;

  if (path === '/' && method === 'GET') {
    const user = sessionUser(platform, entry);
    const hello = user
      ? `<p>Bonjour ${escapeHtml(user.profile?.firstName ?? user.login)}.</p>`
      : '<p><a href="/auth/login">Se connecter</a></p>';
    return page(`${est.name} — ${est.city}`, `<h1>Espace numérique de travail</h1>${hello}`);
  }

  if (path === '/auth/login') {
    if (method === 'GET') return page(`${est.name} — Connexion`, loginForm(''));
    if (method === 'POST') return login(platform, req, res, entry, scheme, page);
  }

  if (path === '/auth/logout' && (method === 'GET' || method === 'POST')) {
    const sid = entry.cookies[SESSION_COOKIE];
    if (sid) platform.endSession(sid);
    const p = platform.settings.login.cookiePath;
    res.writeHead(302, {
      location: '/auth/login',
      'set-cookie': [
        cookie(SESSION_COOKIE, '', [`Path=${p}`, 'Max-Age=0', 'HttpOnly']),
        cookie('XSRF-TOKEN', '', [`Path=${p}`, 'Max-Age=0']),
      ],
      'content-length': 0,
    });
    return res.end();
  }

  if (path === '/auth/oauth2/userinfo' && method === 'GET') {
    const user = sessionUser(platform, entry);
    if (!user) return unauthorized(res);
    return sendJson(res, 200, user.profile);
  }

  if (path === FEED_PATH && method === 'GET') return serveFeed(platform, res);
  if (path === PACKAGE_PATH && method === 'GET') return servePackage(platform, res);

  if (path === '/skin' && method === 'GET') return sendJson(res, 200, platform.skinAnswer);

  if ((m = /^\/assets\/themes\/(.+)\/dashboard\.json$/.exec(path)) && method === 'GET') {
    const theme = platform.themeFile(decodeSegment(m[1]));
    if (theme === undefined) return sendJson(res, 404, { error: 'not.found' });
    return sendJson(res, 200, theme);
  }

  if ((m = /^\/assets\/themes\/(.+)\/img\/illustrations\/([^/]+)$/.exec(path)) && method === 'GET') {
    const logo = LOGO_FILES.includes(m[2]) ? platform.logo(decodeSegment(m[1]), m[2]) : null;
    if (!logo) return sendText(res, 404, 'Not Found');
    return sendText(res, 200, logo.body, logo.contentType, { 'cache-control': 'no-cache' });
  }

  if ((m = /^\/edt\/structures\/([^/]+)\/common\/courses\/([^/]+)\/([^/]+)$/.exec(path))) {
    if (method !== 'POST') return sendJson(res, 405, { error: 'method.not.allowed' });
    if (!sessionUser(platform, entry)) return unauthorized(res);
    if (entry.json === undefined || !isPlainObject(entry.json))
      return sendJson(res, 400, { error: 'edt.filter.invalid' });
    const courses = platform.coursesFor(decodeSegment(m[2]) ?? '', decodeSegment(m[3]) ?? '');
    if (courses === null) return sendJson(res, 400, { error: 'edt.dates.invalid' });
    return sendJson(res, 200, courses);
  }

  if ((m = /^\/diary\/homeworks\/own\/([^/]+)\/([^/]+)\/([^/]+)$/.exec(path)) && method === 'GET') {
    if (!sessionUser(platform, entry)) return unauthorized(res);
    const items = platform.homeworkFor(decodeSegment(m[1]) ?? '', decodeSegment(m[2]) ?? '');
    if (items === null) return sendJson(res, 400, { error: 'diary.dates.invalid' });
    return sendJson(res, 200, items);
  }

  if (path === '/timeline/lastNotifications' && method === 'GET') {
    if (!sessionUser(platform, entry)) return unauthorized(res);
    const params = new URLSearchParams(entry.query);
    const pageNo = Number.parseInt(params.get('page') ?? '0', 10);
    const results = platform.timelinePage(Number.isFinite(pageNo) && pageNo >= 0 ? pageNo : 0, params.getAll('type'));
    return sendJson(res, 200, { status: 'ok', number: results.length, results });
  }

  if (path === '/chat/rooms' && method === 'GET') {
    const user = sessionUser(platform, entry);
    if (!user) return unauthorized(res);
    return sendJson(res, 200, platform.roomsFor(user));
  }

  if ((m = /^\/chat\/rooms\/([^/]*)\/(messages|read\/(-?\d+)|call)$/.exec(path))) {
    const user = sessionUser(platform, entry);
    if (!user) return unauthorized(res);
    const roomId = decodeSegment(m[1]);
    const room = roomId === null ? null : platform.room(roomId);
    if (!room) return sendJson(res, 404, { error: 'chat.room.notfound' });
    if (!platform.canSee(user, room)) return sendJson(res, 403, { error: 'chat.forbidden' });
    if (m[2] === 'messages') {
      if (method !== 'GET') return sendJson(res, 405, { error: 'method.not.allowed' });
      const raw = new URLSearchParams(entry.query).get('limit');
      const limit = raw !== null && /^\d+$/.test(raw) ? Number(raw) : platform.settings.chat.defaultLimit;
      return sendJson(res, 200, platform.latestMessages(roomId, limit));
    }
    if (m[2] === 'call') {
      if (method !== 'POST') return sendJson(res, 405, { error: 'method.not.allowed' });
      if (!isPlainObject(entry.json) || typeof entry.json.voiceOnly !== 'boolean')
        return sendJson(res, 400, { error: 'chat.call.invalid' });
      const answer = platform.startCall(user, roomId, entry.json.voiceOnly, originOf(req, scheme));
      return sendJson(res, answer.status, answer.body);
    }
    if (method !== 'POST') return sendJson(res, 405, { error: 'method.not.allowed' });
    platform.markRead(user, room, Number(m[3]));
    return sendJson(res, 200, { ok: true });
  }

  if (path === '/chat' && method === 'GET') {
    const call = new URLSearchParams(entry.query).get('call');
    const html = call
      ? `<p>Appel dans la conversation <code>${escapeHtml(call)}</code>.</p>`
      : '<p>Messagerie instantanée.</p>';
    return page(`${est.name} — Messagerie`, html);
  }

  if ((m = /^\/chat\/call\/([^/]+)$/.exec(path)) && method === 'GET') {
    const voice = new URLSearchParams(entry.query).get('voiceOnly') === 'true';
    return page(
      `${est.name} — ${voice ? 'Appel vocal' : 'Appel vidéo'}`,
      `<p>Salle d’appel de démonstration <code>${escapeHtml(decodeSegment(m[1]) ?? '')}</code>.</p>` +
        '<p>Personne d’autre n’a encore rejoint l’appel.</p>',
    );
  }

  return sendJson(res, 404, { error: 'not.found' });
}

function loginForm(error) {
  const err = error ? `<p style="color:#b00020">${escapeHtml(error)}</p>` : '';
  return `${err}<form method="post" action="/auth/login">
<label for="email">Identifiant</label><input id="email" name="email" autocomplete="username">
<label for="password">Mot de passe</label><input id="password" name="password" type="password" autocomplete="current-password">
<button type="submit">Se connecter</button></form>`;
}

function login(platform, req, res, entry, scheme, page) {
  const fields = Object.fromEntries((entry.form || []).filter(([k]) => k === 'email' || k === 'password'));
  const settings = platform.settings.login;
  const user = platform.checkCredentials(fields.email, fields.password ?? '');
  const est = platform.settings.establishment;
  if (!user) {
    return page(`${est.name} — Connexion`, loginForm('Identifiant ou mot de passe incorrect.'), settings.failureStatus);
  }
  const attrs = [`Path=${settings.cookiePath}`, 'HttpOnly', ...(scheme === 'https' ? ['Secure'] : [])];
  const cookies = [];
  if (settings.setCookie) {
    cookies.push(cookie(SESSION_COOKIE, platform.createSession(user), attrs));
    if (settings.xsrfCookie)
      cookies.push(cookie('XSRF-TOKEN', randomBytes(12).toString('hex'), [`Path=${settings.cookiePath}`]));
  }
  const headers = cookies.length ? { 'set-cookie': cookies } : {};
  if (settings.status >= 300 && settings.status < 400) {
    res.writeHead(settings.status, { ...headers, location: settings.location, 'content-length': 0 });
    return res.end();
  }
  return sendHtml(
    res,
    settings.status,
    htmlPage(`${est.name}`, '<p>Connexion réussie.</p>', platform.preset.theme.primaryColor),
    headers,
  );
}
