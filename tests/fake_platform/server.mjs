#!/usr/bin/env node
// The local school platform: the HTTP(S) API and chat WebSocket of one or more platforms, plus a control
// API for scenarios. Prints one JSON line on stdout once every listener is up, e.g.
//   {"http":40123,"https":40124,"control":40125,"listeners":[...],"platforms":["main"]}
// Usage: see `node server.mjs --help` and README.md.
import { readFileSync, realpathSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import http from 'node:http';
import https from 'node:https';
import net from 'node:net';
import { attachChatWs } from './lib/chat_ws.mjs';
import { makeControlHandler } from './lib/control.mjs';
import { isLoopbackHost, parseHostPort } from './lib/http_util.mjs';
import { makePlatformHandler } from './lib/platform_api.mjs';
import { Platform } from './lib/platform.mjs';

const USAGE = `Usage: node server.mjs [options]
  --http [NAME=]HOST:PORT    plain HTTP listener of platform NAME (default "main"); repeatable
  --https [NAME=]HOST:PORT   HTTPS listener (needs --cert and --key); repeatable
  --cert FILE --key FILE     server certificate and key in PEM (see make-ca.sh)
  --control HOST:PORT        control API listener
  --demo                     load the demo data; without listeners: tilleuls on 127.0.0.1:47801,
                             hauts-pres on 127.0.0.1:47802, control on 127.0.0.1:47809
  --exit-with-stdin          stop when standard input closes (handy for a parent process)
  --log-requests             write one line per request on standard error
Listeners that name the same platform share its state. Hosts must be loopback addresses.`;

export const DEMO_LISTENERS = [
  { platform: 'tilleuls', scheme: 'http', host: '127.0.0.1', port: 47801 },
  { platform: 'hauts-pres', scheme: 'http', host: '127.0.0.1', port: 47802 },
];
export const DEMO_CONTROL = { host: '127.0.0.1', port: 47809 };

export function parseArgs(argv) {
  const opts = {
    listeners: [],
    control: null,
    cert: null,
    key: null,
    demo: false,
    exitWithStdin: false,
    logRequests: false,
    help: false,
  };
  const next = (i, flag) => {
    if (i + 1 >= argv.length) throw new Error(`${flag} attend une valeur`);
    return argv[i + 1];
  };
  for (let i = 0; i < argv.length; i++) {
    const a = argv[i];
    if (a === '--http' || a === '--https') {
      const v = next(i++, a);
      const eq = v.indexOf('=');
      const platform = eq > 0 ? v.slice(0, eq) : 'main';
      const { host, port } = parseHostPort(eq > 0 ? v.slice(eq + 1) : v);
      opts.listeners.push({ platform, scheme: a.slice(2), host, port });
    } else if (a === '--control') opts.control = parseHostPort(next(i++, a));
    else if (a === '--cert') opts.cert = next(i++, a);
    else if (a === '--key') opts.key = next(i++, a);
    else if (a === '--demo') opts.demo = true;
    else if (a === '--exit-with-stdin') opts.exitWithStdin = true;
    else if (a === '--log-requests') opts.logRequests = true;
    else if (a === '--help' || a === '-h') opts.help = true;
    else throw new Error(`option inconnue: ${a}`);
  }
  if (opts.demo && opts.listeners.length === 0) {
    opts.listeners = DEMO_LISTENERS.map((l) => ({ ...l }));
    opts.control ||= { ...DEMO_CONTROL };
  }
  if (!opts.help && opts.listeners.length === 0) throw new Error('aucun écouteur: donner --http, --https ou --demo');
  for (const l of [...opts.listeners, ...(opts.control ? [opts.control] : [])]) {
    if (!isLoopbackHost(l.host))
      throw new Error(`la plateforme locale n'écoute que sur la boucle locale, pas sur ${l.host}`);
  }
  if (opts.listeners.some((l) => l.scheme === 'https') && !(opts.cert && opts.key))
    throw new Error('--https demande --cert et --key');
  return opts;
}

/**
 * The listening socket in front of a platform's server: it hands each new connection over to `server` (plain HTTP
 * or TLS), after the platform's `settings.latency.connectionMs` when there is one, so that a new connection costs
 * its handshakes' round trip once while a kept-alive one does not. Bytes that the client sends meanwhile wait in
 * the socket and are read by the server once it has the connection.
 */
function frontOf(server, platform) {
  return net.createServer((socket) => {
    const ms = Number(platform.settings.latency?.connectionMs) || 0;
    if (ms <= 0) return server.emit('connection', socket);
    socket.on('error', () => {});
    setTimeout(() => {
      if (!socket.destroyed) server.emit('connection', socket);
    }, ms);
  });
}

function listen(server, host, port) {
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, host, () => {
      server.off('error', reject);
      resolve(server.address().port);
    });
  });
}

/** Starts every listener; answers { ready, platforms, close }. */
export async function start(opts) {
  const platforms = new Map();
  const servers = [];
  const tls = opts.cert ? { cert: readFileSync(opts.cert), key: readFileSync(opts.key) } : null;
  const ready = { http: null, https: null, control: null, listeners: [], platforms: [] };

  for (const l of opts.listeners) {
    if (!platforms.has(l.platform)) platforms.set(l.platform, new Platform(l.platform, { demo: opts.demo }));
    const platform = platforms.get(l.platform);
    const handler = makePlatformHandler(platform, l.scheme);
    const server = l.scheme === 'https' ? https.createServer(tls, handler) : http.createServer(handler);
    if (opts.logRequests) {
      server.on('request', (req) => process.stderr.write(`[fake-platform] ${l.platform} ${req.method} ${req.url}\n`));
    }
    attachChatWs(server, platform, l.scheme);
    const front = frontOf(server, platform);
    const port = await listen(front, l.host, l.port);
    servers.push(server, front);
    const hostInUrl = l.host.includes(':') ? `[${l.host}]` : l.host;
    const info = {
      platform: l.platform,
      scheme: l.scheme,
      host: l.host,
      port,
      url: `${l.scheme}://${hostInUrl}:${port}`,
    };
    platform.listeners.push(info);
    ready.listeners.push(info);
    ready[l.scheme] ??= port;
  }
  ready.platforms = [...platforms.keys()];

  let closing = null;
  const close = () =>
    (closing ||= (async () => {
      for (const p of platforms.values()) p.close();
      for (const s of servers) {
        s.closeAllConnections?.();
        await new Promise((r) => s.close(() => r()));
      }
    })());

  if (opts.control) {
    const control = http.createServer(
      makeControlHandler(platforms, { onShutdown: () => close().then(() => process.exit(0)) }),
    );
    ready.control = await listen(control, opts.control.host, opts.control.port);
    servers.push(control);
  }
  return { ready, platforms, close };
}

async function main() {
  let opts;
  try {
    opts = parseArgs(process.argv.slice(2));
  } catch (e) {
    process.stderr.write(`${e.message}\n${USAGE}\n`);
    process.exit(2);
  }
  if (opts.help) {
    process.stdout.write(`${USAGE}\n`);
    return;
  }
  let running;
  try {
    running = await start(opts);
  } catch (e) {
    process.stderr.write(`[fake-platform] démarrage impossible: ${e.message}\n`);
    process.exit(1);
  }
  const stop = () => running.close().then(() => process.exit(0));
  process.on('SIGTERM', stop);
  process.on('SIGINT', stop);
  if (opts.exitWithStdin) {
    process.stdin.on('end', stop);
    process.stdin.on('error', stop);
    process.stdin.resume();
  }
  process.stdout.write(`${JSON.stringify(running.ready)}\n`);
  if (opts.demo) {
    for (const l of running.ready.listeners) {
      const p = running.platforms.get(l.platform);
      process.stderr.write(
        `[fake-platform] ${p.settings.establishment.name} sur ${l.url} — compte de démonstration: demo.eleve / demo\n`,
      );
    }
  }
}

const invokedDirectly = process.argv[1] && realpathSync(process.argv[1]) === fileURLToPath(import.meta.url);
if (invokedDirectly) main();
