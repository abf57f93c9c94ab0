// What the notification daemon stand-in (inner.sh) received.
import { execFileSync } from 'node:child_process';

// Every Notify call, with its summary and body, as gdbus prints them.
export function notifications() {
  return execFileSync('gdbus', [
    'call', '--session', '--dest', 'org.freedesktop.Notifications', '--object-path', '/org/freedesktop/Notifications',
    '--method', 'org.freedesktop.DBus.Mock.GetCalls',
  ]).toString();
}

// GVariant's text form of a string's content, read back ("\\n" is a line feed).
const unescape = (text) =>
  text.replace(/\\(u[0-9a-fA-F]{4}|.)/g, (_, c) =>
    c === 'n' ? '\n' : c === 't' ? '\t' : c.length === 5 ? String.fromCharCode(parseInt(c.slice(1), 16)) : c);

// Every Notify call as a [summary, body] pair, in the order received.
export function notifiedPairs() {
  // Each call prints as (timestamp, 'Notify', [<'app'>, <uint32 0>, <''>, <'summary'>, <'body'>, ...], ...
  const pairs = [];
  for (const m of notifications().matchAll(
    /'Notify', \[<'[^']*'>, <uint32 \d+>, <'[^']*'>, <'((?:[^'\\]|\\.)*)'>, <'((?:[^'\\]|\\.)*)'>/g,
  ))
    pairs.push([unescape(m[1]), unescape(m[2])]);
  return pairs;
}
