// Small helpers shared by the platform API and the control API: reading bodies, answering JSON,
// parsing cookies and forms. Nothing here knows about the platform's state.

/** Reads the whole request body as a Buffer. */
export function readBody(req) {
  return new Promise((resolve, reject) => {
    const chunks = [];
    req.on('data', (c) => chunks.push(c));
    req.on('end', () => resolve(Buffer.concat(chunks)));
    req.on('error', reject);
  });
}

/** Parses a Cookie header into an object; the first occurrence of a name wins, as servers usually do. */
export function parseCookies(header) {
  const out = {};
  if (!header) return out;
  for (const piece of header.split(';')) {
    const eq = piece.indexOf('=');
    if (eq < 0) continue;
    const name = piece.slice(0, eq).trim();
    const value = piece.slice(eq + 1).trim();
    if (name && !(name in out)) out[name] = value;
  }
  return out;
}

/** Parses an application/x-www-form-urlencoded text into [name, value] pairs, in order. */
export function parseFormPairs(text) {
  return [...new URLSearchParams(text)];
}

export function contentTypeOf(req) {
  return String(req.headers['content-type'] || '')
    .split(';')[0]
    .trim()
    .toLowerCase();
}

/** Answers a JSON value (compact) with the given status and extra headers. */
export function sendJson(res, status, value, headers = {}) {
  const body = Buffer.from(JSON.stringify(value), 'utf8');
  res.writeHead(status, {
    'content-type': 'application/json; charset=utf-8',
    'content-length': body.length,
    ...headers,
  });
  res.end(body);
}

export function sendText(res, status, text, contentType = 'text/plain; charset=utf-8', headers = {}) {
  const body = Buffer.isBuffer(text) ? text : Buffer.from(String(text), 'utf8');
  res.writeHead(status, { 'content-type': contentType, 'content-length': body.length, ...headers });
  res.end(body);
}

export function sendHtml(res, status, html, headers = {}) {
  sendText(res, status, html, 'text/html; charset=utf-8', headers);
}

export function escapeHtml(text) {
  return String(text).replace(
    /[&<>"']/g,
    (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' })[c],
  );
}

/** A minimal HTML page in the platform's own look, so that a browser or a call window shows something sensible. */
export function htmlPage(title, bodyHtml, colour = '#1f6fb2') {
  return `<!doctype html>
<html lang="fr"><head><meta charset="utf-8"><title>${escapeHtml(title)}</title>
<style>body{font-family:sans-serif;margin:0;background:#f4f6f9;color:#1d2733}
header{background:${colour};color:#fff;padding:16px 24px;font-size:20px}
main{padding:24px;max-width:640px}label{display:block;margin:12px 0 4px}
input{padding:8px;width:100%;box-sizing:border-box}button{margin-top:16px;padding:8px 16px}</style>
</head><body><header>${escapeHtml(title)}</header><main>${bodyHtml}</main></body></html>`;
}

/** Splits "HOST:PORT" or "[V6]:PORT" into its parts. */
export function parseHostPort(text) {
  const m = /^\[([^\]]+)\]:(\d+)$/.exec(text) || /^([^:]+):(\d+)$/.exec(text);
  if (!m) throw new Error(`adresse d'écoute invalide: ${text} (attendu HOTE:PORT)`);
  const port = Number(m[2]);
  if (port > 65535) throw new Error(`port invalide: ${text}`);
  return { host: m[1], port };
}

/** The fake platform holds a demo password and an unauthenticated control API: it only ever listens on loopback. */
export function isLoopbackHost(host) {
  return host === 'localhost' || host === '::1' || /^127\.\d{1,3}\.\d{1,3}\.\d{1,3}$/.test(host);
}

/** Local wall-clock "YYYY-MM-DDTHH:MM:SS", the form the platform uses for course times. */
export function localDateTime(d) {
  return `${localDate(d)}T${pad(d.getHours())}:${pad(d.getMinutes())}:${pad(d.getSeconds())}`;
}

/** Local "YYYY-MM-DD". */
export function localDate(d) {
  return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`;
}

function pad(n) {
  return String(n).padStart(2, '0');
}

/** Parses a local "YYYY-MM-DD" (optionally followed by a time) into a Date at local midnight; null when unreadable. */
export function parseLocalDate(text) {
  const m = /^(\d{4})-(\d{2})-(\d{2})/.exec(String(text));
  if (!m) return null;
  const d = new Date(Number(m[1]), Number(m[2]) - 1, Number(m[3]));
  return Number.isNaN(d.getTime()) ? null : d;
}

export function deepClone(value) {
  return value === undefined ? undefined : structuredClone(value);
}

export function isPlainObject(v) {
  return v !== null && typeof v === 'object' && !Array.isArray(v);
}

/** Merges plain objects recursively; arrays and other values replace. */
export function deepMerge(target, patch) {
  if (!isPlainObject(target) || !isPlainObject(patch)) return deepClone(patch);
  const out = { ...target };
  for (const [k, v] of Object.entries(patch))
    out[k] = isPlainObject(v) && isPlainObject(out[k]) ? deepMerge(out[k], v) : deepClone(v);
  return out;
}
