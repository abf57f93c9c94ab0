// The control API: JSON over HTTP on its own loopback port, for tests and scenario scripts.
// Every route takes an optional query "platform=NAME" (default: the first platform); see README.md.
import { closeConnections, pushFrame } from './chat_ws.mjs';
import { deepClone, isPlainObject, readBody, sendJson } from './http_util.mjs';
import { controlUpdate } from './update_feed.mjs';

class ControlError extends Error {
  constructor(status, message) {
    super(message);
    this.status = status;
  }
}

const bad = (message) => new ControlError(400, message);

function parseJsonBody(buf) {
  const text = buf.toString('utf8').trim();
  if (!text) return undefined;
  try {
    return JSON.parse(text);
  } catch (e) {
    throw bad(`corps JSON illisible: ${e.message}`);
  }
}

function requireArray(v, what) {
  if (!Array.isArray(v)) throw bad(`${what}: un tableau JSON est attendu`);
  return v;
}

// Lists that can be replaced (PUT), extended (POST) and read (GET). `generated` lists follow the clock.
const LISTS = {
  courses: { generated: true },
  homework: { generated: true },
  timeline: {},
  rooms: {},
};

export function makeControlHandler(platforms, { onShutdown } = {}) {
  const names = [...platforms.keys()];
  return async (req, res) => {
    try {
      const url = new URL(req.url, 'http://control.invalid');
      const body = parseJsonBody(await readBody(req));
      const name = url.searchParams.get('platform') || names[0];
      const platform = platforms.get(name);
      if (!platform) throw new ControlError(404, `plateforme inconnue: ${name}`);
      const out = handle({ req, url, body, platform, platforms, onShutdown });
      sendJson(res, 200, out === undefined ? { ok: true } : out);
    } catch (err) {
      const status = err instanceof ControlError ? err.status : 400;
      sendJson(res, status, { error: err.message });
    }
  };
}

function handle({ req, url, body, platform, platforms, onShutdown }) {
  const { method } = req;
  const path = url.pathname.replace(/\/+$/, '') || '/';
  const q = url.searchParams;
  let m;

  if (path === '/health') return { ok: true, platforms: [...platforms.keys()] };
  if (path === '/platforms')
    return [...platforms.values()].map((p) => ({
      name: p.name,
      establishment: p.settings.establishment,
      listeners: p.listeners,
    }));
  if (path === '/state' && method === 'GET') return platform.summary();

  if (path === '/reset' && method === 'POST') {
    const demo = isPlainObject(body) && typeof body.demo === 'boolean' ? body.demo : undefined;
    const targets = q.get('platform') ? [platform] : [...platforms.values()];
    for (const p of targets) p.reset(demo === undefined ? {} : { demo });
    return { ok: true, reset: targets.map((p) => p.name) };
  }
  if (path === '/demo-data' && method === 'POST') {
    platform.loadDemoData();
    return;
  }

  if ((m = /^\/data\/(courses|homework|timeline|rooms)$/.exec(path))) {
    const kind = m[1];
    if (method === 'GET') return platform[kind];
    if (method === 'PUT') {
      if (LISTS[kind].generated && isPlainObject(body) && body.generated === true) platform[kind] = 'generated';
      else platform[kind] = deepClone(requireArray(body, kind));
      return;
    }
    if (method === 'POST') {
      if (platform[kind] === 'generated')
        throw new ControlError(409, `${kind}: la liste est générée; la remplacer d'abord (PUT)`);
      const items = Array.isArray(body) ? body : [body];
      // The timeline lists the newest item first; other lists grow at their end.
      if (kind === 'timeline') platform.timeline.unshift(...deepClone(items));
      else platform[kind].push(...deepClone(items));
      return { ok: true, count: platform[kind].length };
    }
  }

  if (path === '/data/messages') {
    if (method === 'GET') return q.get('roomId') ? platform.messages[q.get('roomId')] || [] : platform.messages;
    if (method === 'PUT' || method === 'POST') {
      const groups = {};
      if (Array.isArray(body) || (method === 'POST' && isPlainObject(body) && typeof body.roomId === 'string')) {
        for (const msg of Array.isArray(body) ? body : [body]) {
          if (!isPlainObject(msg) || typeof msg.roomId !== 'string')
            throw bad('messages: chaque message porte un "roomId" texte');
          (groups[msg.roomId] ||= []).push(deepClone(msg));
        }
      } else if (isPlainObject(body)) {
        for (const [roomId, list] of Object.entries(body))
          groups[roomId] = deepClone(requireArray(list, `messages.${roomId}`));
      } else throw bad('messages: un tableau de messages ou un objet { roomId: [messages] } est attendu');
      if (method === 'PUT') platform.messages = groups;
      else for (const [roomId, list] of Object.entries(groups)) (platform.messages[roomId] ||= []).push(...list);
      return;
    }
  }

  if (path === '/data/profile') {
    const login = q.get('user');
    const user = login ? platform.userByLogin(login) : platform.defaultUser;
    if (!user) throw new ControlError(404, `compte inconnu: ${login}`);
    if (method === 'GET') return user.profile;
    if (method === 'PUT') {
      user.profile = deepClone(body);
      return;
    }
    if (method === 'PATCH') {
      if (!isPlainObject(body) || !isPlainObject(user.profile)) throw bad('profile: un objet JSON est attendu');
      Object.assign(user.profile, deepClone(body));
      return user.profile;
    }
  }

  if (path === '/data/users') {
    if (method === 'GET') return platform.users;
    const list = method === 'POST' && isPlainObject(body) ? [body] : requireArray(body, 'users');
    for (const u of list) {
      if (!isPlainObject(u) || typeof u.login !== 'string' || typeof u.password !== 'string') {
        throw bad('users: chaque compte porte "login", "password" et "profile"');
      }
    }
    if (method === 'PUT') platform.users = deepClone(list);
    else if (method === 'POST') platform.users.push(...deepClone(list));
    return;
  }

  if (path === '/data/skin') {
    if (method === 'GET') return platform.skinAnswer;
    if (method === 'PUT') {
      platform.skinAnswer = deepClone(body ?? null);
      return;
    }
  }

  if (path === '/data/theme') {
    const skin = q.get('skin') ?? platform.currentSkin;
    if (skin === null) throw bad('theme: aucun skin courant; préciser ?skin=');
    if (method === 'GET') return platform.themeFile(skin) ?? null;
    if (method === 'PUT') {
      platform.themes[skin] = deepClone(body ?? null);
      return;
    }
    if (method === 'DELETE') {
      delete platform.themes[skin];
      return;
    }
  }

  if (path === '/update') return controlUpdate(platform, method, body, bad);

  if (path === '/settings') {
    if (method === 'GET') return platform.settings;
    if (method === 'PATCH') {
      if (!isPlainObject(body)) throw bad('settings: un objet JSON est attendu');
      return platform.patchSettings(body);
    }
  }

  if (path === '/overrides') {
    if (method === 'GET') return platform.overrides;
    if (method === 'POST') {
      const specs = Array.isArray(body) ? body : [body];
      const made = specs.map((s) => platform.addOverride(s));
      return Array.isArray(body) ? made : made[0];
    }
    if (method === 'DELETE') return { removed: platform.removeOverride() };
  }
  if ((m = /^\/overrides\/(\d+)$/.exec(path)) && method === 'DELETE')
    return { removed: platform.removeOverride(Number(m[1])) };
  if ((m = /^\/overrides\/(\d+)\/release$/.exec(path)) && method === 'POST') {
    const released = platform.releaseOverride(Number(m[1]));
    if (released === null) throw new ControlError(404, `override inconnu: ${m[1]}`);
    return { released };
  }

  if (path === '/sessions' && method === 'GET') return [...platform.sessions.values()];
  if (path === '/sessions/expire' && method === 'POST') {
    const spec = isPlainObject(body) ? body : {};
    return { expired: platform.expireSessions({ sessionId: spec.sessionId, login: spec.login }) };
  }

  if (path === '/requests') {
    if (method === 'DELETE') {
      platform.requestLog = [];
      return;
    }
    if (method === 'GET') {
      const since = Number(q.get('since') || 0);
      return platform.requestLog.filter(
        (e) =>
          e.seq > since &&
          (!q.get('path') || e.path === q.get('path')) &&
          (!q.get('pathPrefix') || e.path.startsWith(q.get('pathPrefix'))) &&
          (!q.get('method') || e.method === q.get('method').toUpperCase()),
      );
    }
  }

  if (path === '/ws/connections' && method === 'GET') return platform.wsStats();
  if (path === '/ws/frames') {
    if (method === 'GET') return platform.ws.frames.filter((f) => f.seq > Number(q.get('since') || 0));
    if (method === 'DELETE') {
      platform.ws.frames = [];
      return;
    }
  }
  if (path === '/ws/push' && method === 'POST') {
    if (!isPlainObject(body) || (body.frame === undefined && typeof body.text !== 'string' && !Array.isArray(body.frames)))
      throw bad('push: "frame" (JSON), "frames" (tableau) ou "text" (texte) requis');
    return { sent: pushFrame(platform, body) };
  }
  if (path === '/ws/close' && method === 'POST')
    return { closed: closeConnections(platform, isPlainObject(body) ? body : {}) };

  if (path === '/chat/messages' && method === 'POST') {
    if (!isPlainObject(body) || typeof body.roomId !== 'string' || typeof body.body !== 'string')
      throw bad('message: "roomId" et "body" (textes) requis');
    const sender = body.senderLogin ? platform.userByLogin(body.senderLogin) : null;
    if (body.senderLogin && !sender) throw new ControlError(404, `compte inconnu: ${body.senderLogin}`);
    const room = platform.room(body.roomId);
    // By default the message comes from another member of the room than the demo student.
    const other =
      room && Array.isArray(room.members)
        ? room.members.find((id) => id !== platform.defaultUser?.profile?.userId)
        : null;
    const senderId = sender?.profile?.userId ?? body.senderId ?? other ?? 'fake-platform-user';
    const senderUser = platform.userById(senderId);
    return platform.postMessage({
      roomId: body.roomId,
      senderId,
      senderName: body.senderName ?? senderUser?.profile?.username ?? 'Utilisateur de démonstration',
      body: body.body,
      createdAt: body.createdAt,
    });
  }
  if (path === '/chat/calls' && method === 'POST') {
    if (!isPlainObject(body) || typeof body.roomId !== 'string') throw bad('appel: "roomId" (texte) requis');
    const frame = {
      event: 'call-started',
      roomId: body.roomId,
      startedBy: body.startedBy ?? 'fake-platform-user',
      voiceOnly: body.voiceOnly === true,
    };
    return { sent: platform.broadcast(frame, platform.room(body.roomId) ? body.roomId : null), frame };
  }

  if (path === '/shutdown' && method === 'POST') {
    setImmediate(() => onShutdown?.());
    return;
  }

  throw new ControlError(404, `route inconnue: ${method} ${path}`);
}
