// What the notification daemon stand-in (inner.sh) received.
import { execFileSync } from 'node:child_process';

// Every Notify call, with its summary and body, as gdbus prints them.
export function notifications() {
  return execFileSync('gdbus', [
    'call', '--session', '--dest', 'org.freedesktop.Notifications', '--object-path', '/org/freedesktop/Notifications',
    '--method', 'org.freedesktop.DBus.Mock.GetCalls',
  ]).toString();
}
