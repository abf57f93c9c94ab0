// One school platform: its accounts, sessions, timetable, homework, timeline, chat rooms and messages,
// its skin and theme, the scenario overrides, the request log and the live chat connections.
// Several listeners (HTTP and HTTPS) may serve the same Platform; each named platform has its own state.
import { randomBytes } from 'node:crypto';
import {
  AUTO_REPLIES,
  DEMO_LOGIN,
  demoChat,
  demoTimeline,
  generateCourses,
  generateHomework,
  makeUsers,
  presetFor,
} from './demo_data.mjs';
import { drawLogoPng, drawLogoSvg } from './images.mjs';
import { deepClone, deepMerge, isPlainObject } from './http_util.mjs';
import { emptyUpdate } from './update_feed.mjs';

export const SESSION_COOKIE = 'oneSessionId';
export const LOGO_FILES = ['logo-dashboard.png', 'logo.png', 'logo.svg'];
const REQUEST_LOG_LIMIT = 10_000;
const FRAME_LOG_LIMIT = 10_000;

/** Lets the requests that override `o` holds go on, and makes it hold no more; answers how many went. */
function release(o) {
  o.hold = false;
  const waiting = o.releases.splice(0);
  for (const go of waiting) go();
  return waiting.length;
}

function defaultSettings(preset, demo) {
  return {
    establishment: deepClone(preset.establishment),
    login: {
      // 302 to `location` like the platform's own form, or 200 with a small page.
      status: 302,
      location: '/',
      // false: good credentials are accepted but no session cookie is set.
      setCookie: true,
      cookiePath: '/',
      // A second cookie beside the session, as the platform sets one for its forms.
      xsrfCookie: true,
      // Status of the page answered for wrong credentials (never with a cookie).
      failureStatus: 200,
    },
    chat: {
      // An error code (e.g. "messaging-excluded") makes every "send" frame answer an "error" frame.
      refuseSendWith: null,
      // The demo partner answers a message of the demo student after a short while.
      autoReply: demo,
      autoReplyDelayMs: 1500,
      defaultLimit: 50,
    },
    calls: {
      configured: true,
      // A JSON value answered as is (status 200) instead of the computed call targets.
      answer: null,
      // Announce the call with a "call-started" frame to the room's connected members.
      broadcast: true,
    },
    timeline: { pageSize: 25 },
    // A network's latency: every request (WebSocket handshakes included) waits `requestMs` before it is handled,
    // and every new connection waits `connectionMs` once before its first byte is read, so that its handshakes
    // (TCP, and TLS over HTTPS, which really happens) cost a round trip of their own.
    latency: { requestMs: 0, connectionMs: 0 },
    // `closeReused`: a request that arrives on a kept-alive connection, one that has already carried a request, is
    // logged and its connection closed without an answer, as a server does whose keep-alive time ran out just then.
    connections: { closeReused: false },
    // Which of the three logo files exist under each skin's folder.
    logos: [...preset.logoFiles],
  };
}

export class Platform {
  constructor(name, { demo = false, clock = () => Date.now() } = {}) {
    this.name = name;
    this.preset = presetFor(name);
    this.demo = demo;
    this.clock = clock;
    this.listeners = [];
    this.requestLog = [];
    this.nextRequestSeq = 1;
    this.nextOverrideId = 1;
    this.ws = { clients: new Set(), silenced: new Set(), accepted: 0, refused: 0, frames: [], nextId: 1, nextFrameSeq: 1 };
    this.timers = new Set();
    this.replyTurn = 0;
    this.reset();
  }

  /** Back to the starting state (accounts, profile, skin, theme; demo data when `demo`). Connections stay open. */
  reset({ demo = this.demo } = {}) {
    for (const t of this.timers) clearTimeout(t);
    this.timers.clear();
    const now = this.clock();
    this.users = makeUsers(this.preset);
    this.sessions = new Map();
    this.settings = defaultSettings(this.preset, demo);
    this.skinAnswer = { skin: this.preset.skin };
    this.themes = { [this.preset.skin]: { skin: this.preset.skin, ...this.preset.theme } };
    for (const o of this.overrides ?? []) release(o); // held requests go on
    this.overrides = [];
    this.update = emptyUpdate();
    this.requestLog = [];
    this.ws.frames = [];
    this.courses = [];
    this.homework = [];
    this.timeline = [];
    this.rooms = [];
    this.messages = {};
    if (demo) this.loadDemoData(now);
  }

  loadDemoData(now = this.clock()) {
    this.courses = 'generated';
    this.homework = 'generated';
    this.timeline = demoTimeline(this.preset, now);
    const chat = demoChat(this.preset, now);
    this.rooms = chat.rooms;
    this.messages = chat.messages;
  }

  // ---- accounts and sessions ----

  userByLogin(login) {
    return this.users.find((u) => u.login === login) || null;
  }

  userById(userId) {
    return this.users.find((u) => u.profile && u.profile.userId === userId) || null;
  }

  get defaultUser() {
    return this.userByLogin(DEMO_LOGIN) || this.users[0] || null;
  }

  /** The identifier may be the login (any letter case) or the e-mail address; the password must match exactly. */
  checkCredentials(identifier, password) {
    const id = String(identifier ?? '')
      .trim()
      .toLowerCase();
    if (!id) return null;
    const user = this.users.find(
      (u) => String(u.login).toLowerCase() === id || String(u.profile?.email ?? '').toLowerCase() === id,
    );
    return user && user.password === password ? user : null;
  }

  createSession(user) {
    const id = randomBytes(16).toString('hex');
    this.sessions.set(id, { id, login: user.login, createdAt: new Date(this.clock()).toISOString() });
    return id;
  }

  /** The signed-in user behind a session id, or null for a missing, unknown or expired session. */
  userForSession(sessionId) {
    if (!sessionId) return null;
    const s = this.sessions.get(sessionId);
    return s ? this.userByLogin(s.login) : null;
  }

  endSession(sessionId) {
    return this.sessions.delete(sessionId);
  }

  /** Expires one session (by id), the sessions of one login, or all of them; answers how many ended. */
  expireSessions({ sessionId, login } = {}) {
    let n = 0;
    for (const [id, s] of this.sessions) {
      if ((sessionId && id !== sessionId) || (login && s.login !== login)) continue;
      this.sessions.delete(id);
      n++;
    }
    return n;
  }

  // ---- skin, theme, logos ----

  get currentSkin() {
    const s = isPlainObject(this.skinAnswer) ? this.skinAnswer.skin : null;
    return typeof s === 'string' && s ? s : null;
  }

  themeFile(skin) {
    return Object.hasOwn(this.themes, skin) ? this.themes[skin] : undefined;
  }

  /** A logo file of a known skin, drawn in that skin's colours; null when the skin or the file is not served. */
  logo(skin, file) {
    const theme = this.themeFile(skin);
    if (theme === undefined || !this.settings.logos.includes(file)) return null;
    const primary = (isPlainObject(theme) && theme.primaryColor) || this.preset.theme.primaryColor;
    const secondary = (isPlainObject(theme) && theme.secondaryColor) || this.preset.theme.secondaryColor;
    if (file.endsWith('.svg')) {
      return { contentType: 'image/svg+xml', body: Buffer.from(drawLogoSvg(primary, secondary, this.preset.initials)) };
    }
    return { contentType: 'image/png', body: drawLogoPng(primary, secondary, file === 'logo.png' ? 128 : 192) };
  }

  // ---- timetable, homework, timeline ----

  coursesFor(startText, endText) {
    if (this.courses === 'generated') return generateCourses(this.preset, startText, endText);
    return deepClone(this.courses);
  }

  homeworkFor(startText, endText) {
    if (this.homework === 'generated') return generateHomework(this.preset, startText, endText);
    return deepClone(this.homework);
  }

  timelinePage(page, types) {
    let items = this.timeline;
    if (types.length) items = items.filter((it) => isPlainObject(it) && types.includes(it.type));
    const size = this.settings.timeline.pageSize;
    return deepClone(items.slice(page * size, (page + 1) * size));
  }

  // ---- chat ----

  room(roomId) {
    return this.rooms.find((r) => isPlainObject(r) && r._id === roomId) || null;
  }

  /** Rooms without a `members` list are open to every account. */
  canSee(user, room) {
    return !Array.isArray(room.members) || room.members.includes(user.profile?.userId);
  }

  roomsFor(user) {
    return deepClone(this.rooms.filter((r) => !isPlainObject(r) || this.canSee(user, r)));
  }

  /** The latest `limit` messages of a room, newest first, as the platform lists them. */
  latestMessages(roomId, limit) {
    const list = this.messages[roomId] || [];
    return deepClone(list.slice(Math.max(0, list.length - limit)).reverse());
  }

  markRead(user, room, seq) {
    const list = this.messages[room._id] || [];
    const uid = user.profile?.userId;
    room.unread = list.filter(
      (m) => isPlainObject(m) && typeof m.seq === 'number' && m.seq > seq && m.senderId !== uid,
    ).length;
  }

  /** Stores a new message, updates its room and delivers it to the room's live connections. */
  postMessage({ roomId, senderId, senderName, body, createdAt }) {
    const room = this.room(roomId);
    const list = (this.messages[roomId] ||= []);
    const seq =
      list.reduce((max, m) => (isPlainObject(m) && typeof m.seq === 'number' && m.seq > max ? m.seq : max), 0) + 1;
    const message = {
      _id: `msg-${randomBytes(6).toString('hex')}`,
      roomId,
      seq,
      senderId,
      senderName: senderName ?? null,
      body,
      createdAt: createdAt ?? this.clock(),
      deletedAt: null,
    };
    list.push(message);
    if (room) {
      room.lastMessageAt = message.createdAt;
      // The count is the demo student's: only messages of others raise it.
      const student = this.defaultUser?.profile?.userId;
      if (senderId !== student) room.unread = (typeof room.unread === 'number' ? room.unread : 0) + 1;
    }
    this.broadcast({ event: 'message', message }, roomId);
    return message;
  }

  /** Sends a frame to every open connection whose user can see `roomId` (every connection when no room is given). */
  broadcast(frame, roomId = null) {
    const room = roomId === null ? null : this.room(roomId);
    let n = 0;
    for (const c of this.ws.clients) {
      if (room && !this.canSee(c.user, room)) continue;
      if (this.sendFrame(c, frame)) n++;
    }
    return n;
  }

  sendFrame(client, frame) {
    if (client.socket.readyState !== 1 || client.sendingEnded) return false;
    client.socket.send(typeof frame === 'string' ? frame : JSON.stringify(frame));
    return true;
  }

  roomsFrame(user) {
    return { event: 'rooms', userId: user.profile?.userId ?? null, rooms: this.roomsFor(user) };
  }

  /** In the demo, the other member of the room answers the student a moment later. */
  scheduleAutoReply(user, room) {
    if (!this.settings.chat.autoReply || !Array.isArray(room.members)) return;
    const partnerId = room.members.find((id) => id !== user.profile?.userId);
    const partner = partnerId && this.userById(partnerId);
    if (!partner) return;
    const body = AUTO_REPLIES[this.replyTurn++ % AUTO_REPLIES.length];
    const t = setTimeout(() => {
      this.timers.delete(t);
      if (this.room(room._id))
        this.postMessage({ roomId: room._id, senderId: partnerId, senderName: partner.profile.username, body });
    }, this.settings.chat.autoReplyDelayMs);
    t.unref?.();
    this.timers.add(t);
  }

  /** The platform's answer to a call request: { status, body }. */
  startCall(user, roomId, voiceOnly, origin) {
    const room = this.room(roomId);
    if (!room) return { status: 404, body: { error: 'chat.room.notfound' } };
    if (!this.canSee(user, room)) return { status: 403, body: { error: 'chat.forbidden' } };
    if (!this.settings.calls.configured) return { status: 501, body: { error: 'chat.matrix.notconfigured' } };
    if (this.settings.calls.broadcast) {
      this.broadcast({ event: 'call-started', roomId, startedBy: user.profile?.userId ?? '', voiceOnly }, roomId);
    }
    if (this.settings.calls.answer !== null && this.settings.calls.answer !== undefined) {
      return { status: 200, body: deepClone(this.settings.calls.answer) };
    }
    const path = `/chat/call/${encodeURIComponent(roomId)}?voiceOnly=${voiceOnly}`;
    return { status: 200, body: { mode: 'iframe', bootstrapUrl: path, callUrl: `${origin}${path}&direct=1` } };
  }

  // ---- scenario overrides ----

  /**
   * Adds an override: {method?, path?|pathPrefix?, status?, body?, headers?, hold?, delayMs?, drop?, hang?, stream?,
   * times?}. `times` absent or null: always; a number: that many matching requests. `hold`: each request waits until
   * the override is released (releaseOverride) or removed, then goes on as the rest of the override says.
   */
  addOverride(spec) {
    if (!isPlainObject(spec)) throw new Error('override: un objet JSON est attendu');
    if (typeof spec.path !== 'string' && typeof spec.pathPrefix !== 'string')
      throw new Error('override: "path" ou "pathPrefix" requis');
    if (spec.times !== undefined && spec.times !== null && !(Number.isInteger(spec.times) && spec.times > 0)) {
      throw new Error('override: "times" doit être un entier positif ou null');
    }
    const drop = spec.drop === true ? 'before-status' : spec.drop || null;
    if (drop && !['before-status', 'in-status', 'after-headers'].includes(drop))
      throw new Error('override: "drop" vaut true, "before-status", "in-status" ou "after-headers"');
    const o = {
      id: this.nextOverrideId++,
      method: spec.method ? String(spec.method).toUpperCase() : null,
      path: typeof spec.path === 'string' ? spec.path : null,
      pathPrefix: typeof spec.pathPrefix === 'string' ? spec.pathPrefix : null,
      status: spec.status ?? null,
      headers: isPlainObject(spec.headers) ? spec.headers : {},
      body: spec.body === undefined ? null : spec.body,
      hasBody: spec.body !== undefined,
      hold: spec.hold === true,
      held: 0, // requests waiting for the release now
      delayMs: Number(spec.delayMs) || 0,
      drop,
      hang: spec.hang === true,
      stream: isPlainObject(spec.stream) ? spec.stream : null,
      times: spec.times ?? null,
      used: 0,
    };
    // The held requests' ways on; kept out of the override's JSON.
    Object.defineProperty(o, 'releases', { value: [] });
    this.overrides.push(o);
    return o;
  }

  /** Lets the requests that an override holds go on, and holds no more; answers how many went, or null (no such id). */
  releaseOverride(id) {
    const o = this.overrides.find((x) => x.id === id);
    return o ? release(o) : null;
  }

  /** Finds the first live override for a request and counts it as used. */
  takeOverride(method, path) {
    const o = this.overrides.find(
      (x) =>
        (x.times === null || x.used < x.times) &&
        (!x.method || x.method === method) &&
        (x.path === null || x.path === path) &&
        (x.pathPrefix === null || path.startsWith(x.pathPrefix)),
    );
    if (o) o.used++;
    return o || null;
  }

  /** Removes one override, or all of them; the requests they held go on. */
  removeOverride(id) {
    const before = this.overrides.length;
    for (const o of this.overrides) if (id === undefined || o.id === id) release(o);
    this.overrides = id === undefined ? [] : this.overrides.filter((o) => o.id !== id);
    return before - this.overrides.length;
  }

  // ---- request log ----

  logRequest(entry) {
    const e = { seq: this.nextRequestSeq++, at: new Date(this.clock()).toISOString(), platform: this.name, ...entry };
    this.requestLog.push(e);
    if (this.requestLog.length > REQUEST_LOG_LIMIT) this.requestLog.shift();
    return e;
  }

  logFrame(client, text, isBinary) {
    const f = {
      seq: this.ws.nextFrameSeq++,
      at: new Date(this.clock()).toISOString(),
      connection: client.id,
      login: client.user.login,
      binary: isBinary,
      text,
    };
    this.ws.frames.push(f);
    if (this.ws.frames.length > FRAME_LOG_LIMIT) this.ws.frames.shift();
    return f;
  }

  // ---- control helpers ----

  summary() {
    return {
      name: this.name,
      establishment: this.settings.establishment,
      listeners: this.listeners,
      users: this.users.map((u) => ({ login: u.login, userId: u.profile?.userId ?? null })),
      sessions: [...this.sessions.values()],
      skin: this.skinAnswer,
      themes: this.themes,
      courses: this.courses,
      homework: this.homework,
      timeline: this.timeline,
      rooms: this.rooms,
      messages: this.messages,
      settings: this.settings,
      overrides: this.overrides,
      ws: this.wsStats(),
    };
  }

  wsStats() {
    return {
      open: this.ws.clients.size,
      accepted: this.ws.accepted,
      refused: this.ws.refused,
      clients: [...this.ws.clients].map((c) => ({
        id: c.id,
        login: c.user.login,
        scheme: c.scheme,
        openedAt: c.openedAt,
        pings: c.pings,
      })),
    };
  }

  patchSettings(patch) {
    this.settings = deepMerge(this.settings, patch);
    return this.settings;
  }

  close() {
    for (const t of this.timers) clearTimeout(t);
    this.timers.clear();
    for (const c of this.ws.clients) c.socket.terminate();
    for (const c of this.ws.silenced) c.socket.terminate();
  }
}
