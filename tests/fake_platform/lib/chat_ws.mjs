// The platform's live chat on "/chat/ws": the handshake is authenticated by the session cookie, the
// connection gets a "rooms" frame at once, "send" frames become messages delivered to every member
// connected, and the control API can push any frame or close connections.
import { WebSocketServer } from 'ws';
import { describeRequest, latency } from './platform_api.mjs';
import { isPlainObject } from './http_util.mjs';
import { SESSION_COOKIE } from './platform.mjs';
import { STATUS_CODES } from 'node:http';

export const CHAT_WS_PATH = '/chat/ws';

function refuse(socket, status, body = '') {
  const text = typeof body === 'string' ? body : JSON.stringify(body);
  socket.end(
    `HTTP/1.1 ${status} ${STATUS_CODES[status] || 'Unknown'}\r\nConnection: close\r\nContent-Type: application/json\r\n` +
      `Content-Length: ${Buffer.byteLength(text)}\r\n\r\n${text}`,
  );
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

export function attachChatWs(server, platform, scheme) {
  const wss = new WebSocketServer({ noServer: true });

  server.on('upgrade', async (req, socket, head) => {
    socket.on('error', () => {});
    const entry = platform.logRequest({ ...describeRequest(req, scheme, null), websocket: true });
    await latency(platform);
    const override = platform.takeOverride(req.method, entry.path);
    if (override) {
      entry.override = override.id;
      if (override.delayMs > 0) await sleep(override.delayMs);
      if (override.drop) return socket.destroy();
      if (override.hang) {
        // Read on, so that the client's going away is seen and the socket does not outlive it.
        socket.on('end', () => socket.destroy());
        socket.resume();
        return;
      }
      if (override.status !== null || override.hasBody) {
        entry.status = override.status ?? 200;
        platform.ws.refused++;
        return refuse(socket, entry.status, override.hasBody ? override.body : '');
      }
    }
    if (entry.path !== CHAT_WS_PATH) {
      entry.status = 404;
      return refuse(socket, 404, { error: 'not.found' });
    }
    const sessionId = entry.cookies[SESSION_COOKIE];
    const user = platform.userForSession(sessionId);
    if (!user) {
      entry.status = 401;
      platform.ws.refused++;
      return refuse(socket, 401, { error: 'unauthorized' });
    }
    wss.handleUpgrade(req, socket, head, (ws) => {
      entry.status = 101;
      onConnection(platform, ws, user, sessionId, scheme);
    });
  });

  return wss;
}

function onConnection(platform, ws, user, sessionId, scheme) {
  const client = {
    id: platform.ws.nextId++,
    socket: ws,
    user,
    sessionId,
    scheme,
    openedAt: new Date(platform.clock()).toISOString(),
    pings: 0,
  };
  platform.ws.clients.add(client);
  platform.ws.accepted++;
  ws.on('error', () => {});
  ws.on('close', () => platform.ws.clients.delete(client));
  // Answered by `ws` itself; counted so that a test sees the client keep its connection alive.
  ws.on('ping', () => client.pings++);
  ws.on('message', (data, isBinary) => {
    const text = isBinary ? data.toString('base64') : data.toString('utf8');
    platform.logFrame(client, text, isBinary);
    if (!isBinary) onClientFrame(platform, client, text);
  });
  platform.sendFrame(client, platform.roomsFrame(user));
}

function onClientFrame(platform, client, text) {
  let frame;
  try {
    frame = JSON.parse(text);
  } catch {
    return platform.sendFrame(client, { event: 'error', code: 'bad-frame' });
  }
  if (!isPlainObject(frame) || frame.action !== 'send') {
    return platform.sendFrame(client, { event: 'error', code: 'unknown-action' });
  }
  const { roomId, body } = frame;
  if (typeof roomId !== 'string' || typeof body !== 'string') {
    return platform.sendFrame(client, { event: 'error', code: 'bad-frame' });
  }
  const room = platform.room(roomId);
  if (!room) return platform.sendFrame(client, { event: 'error', code: 'room-not-found', roomId });
  if (!platform.canSee(client.user, room))
    return platform.sendFrame(client, { event: 'error', code: 'forbidden', roomId });
  const refusal = platform.settings.chat.refuseSendWith;
  if (refusal) return platform.sendFrame(client, { event: 'error', code: refusal, roomId });
  if (body.trim() === '') return platform.sendFrame(client, { event: 'error', code: 'empty-message', roomId });
  platform.postMessage({
    roomId,
    senderId: client.user.profile?.userId ?? '',
    senderName: client.user.profile?.username ?? null,
    body,
  });
  platform.scheduleAutoReply(client.user, room);
}

/** The text of `frame` (an object) with a key "padding" of "x"s added, `size` bytes in all. */
function paddedText(frame, size) {
  if (!isPlainObject(frame) || !Number.isSafeInteger(size)) throw new Error('padTo: un objet "frame" et un entier sont requis');
  const missing = size - Buffer.byteLength(JSON.stringify({ ...frame, padding: '' }));
  if (missing < 0) throw new Error(`padTo: la trame fait déjà plus de ${size} octets`);
  return JSON.stringify({ ...frame, padding: 'x'.repeat(missing) });
}

/**
 * Sends a frame (an object, or a text sent as is), or a burst of frames in their order, to the open connections: all,
 * or those of one login or id. With `padTo`, the frame is padded to that many bytes. Answers the number of frames sent.
 */
export function pushFrame(platform, { frame, frames, text, padTo, login, connection }) {
  const payloads = Array.isArray(frames)
    ? frames.map((f) => JSON.stringify(f))
    : [typeof text === 'string' ? text : padTo !== undefined ? paddedText(frame, padTo) : JSON.stringify(frame)];
  let n = 0;
  for (const c of platform.ws.clients) {
    if ((login && c.user.login !== login) || (connection && c.id !== connection)) continue;
    for (const payload of payloads) if (platform.sendFrame(c, payload)) n++;
  }
  return n;
}

/** A server's closing frame (unmasked), written by hand so that nothing of `ws` answers the client's reply. */
function closeFrame(code, reason) {
  const payload = Buffer.concat([Buffer.from([code >> 8, code & 0xff]), Buffer.from(reason, 'utf8')]);
  return Buffer.concat([Buffer.from([0x88, payload.length]), payload]);
}

/**
 * Closes the open connections with a closing handshake, or drops them without one (`terminate`), or ends
 * the sending side without one and keeps reading what the client still sends (`end`), or sends the closing
 * frame and resets the connection without reading the client's answer (`reset`), or cuts it without a word
 * (`silent`), as a laptop's sleep or a changed network does: the platform forgets it, and nothing more is read
 * (no pong) or written on it, nor is it closed, until the platform stops.
 */
export function closeConnections(
  platform,
  { code = 1000, reason = '', terminate = false, end = false, reset = false, silent = false, login, connection },
) {
  let n = 0;
  for (const c of [...platform.ws.clients]) {
    if ((login && c.user.login !== login) || (connection && c.id !== connection)) continue;
    const socket = c.socket._socket;
    if (terminate) c.socket.terminate();
    else if (silent) {
      socket.pause();
      platform.ws.clients.delete(c);
      platform.ws.silenced.add(c);
    } else if (end) {
      c.sendingEnded = true;
      socket.end();
    }
    else if (reset) {
      socket.pause();
      socket.write(closeFrame(code, reason), () => setTimeout(() => socket.resetAndDestroy(), 50));
    } else c.socket.close(code, reason);
    n++;
  }
  return n;
}
