#!/usr/bin/python3
"""Wake-ups of a process's threads from an strace log (strace -f -tt -e trace=poll,ppoll,epoll_wait,futex).

  wakeups.py STRACE_LOG TIDS_FILE

TIDS_FILE holds "TID NAME" lines. A wake-up is a burst of a thread's activity: its calls less than 50 ms apart count
as one; the call a thread was waiting in when strace attached is not one. Prints, per thread, how many there were, their times (seconds from the first line of the log) and the
median interval between them, and how many of the waits that ended were timers running out.
"""
import collections
import datetime
import re
import statistics
import sys

log, tids_file = sys.argv[1], sys.argv[2]
names = dict(line.split(None, 1) for line in open(tids_file).read().splitlines() if line.strip())
line_re = re.compile(r"^(\d+)\s+(\d\d:\d\d:\d\d\.\d+)\s+(.*)$")
bursts = collections.defaultdict(list)
timers = collections.Counter()
first = None
for line in open(log):
    m = line_re.match(line)
    # Skipped: a thread's end, and the call each thread was in when strace attached (not a wake-up).
    if not m or "+++ exited" in line or "resuming interrupted" in line:
        continue
    tid, stamp, rest = m.groups()
    t = datetime.datetime.strptime(stamp, "%H:%M:%S.%f")
    first = first or t
    # A wait that ran out: a futex's time-out, a poll that answered 0, or the return of the wait strace found running.
    if "ETIMEDOUT" in rest or re.search(r"\) = 0 \(Timeout\)", rest) or "restart_syscall resumed>) = 0" in rest:
        timers[tid] += 1
    if not bursts[tid] or (t - bursts[tid][-1][1]).total_seconds() > 0.05:
        bursts[tid].append([t, t])
    else:
        bursts[tid][-1][1] = t

for tid, items in sorted(bursts.items(), key=lambda kv: -len(kv[1])):
    starts = [b[0] for b in items]
    gaps = [(b - a).total_seconds() for a, b in zip(starts, starts[1:])]
    gap = f", median interval {statistics.median(gaps):.1f} s" if gaps else ""
    at = " ".join(f"{(s - first).total_seconds():.1f}" for s in starts[:12]) + (" …" if len(starts) > 12 else "")
    print(f"  {names.get(tid, '?'):18} (tid {tid}): {len(items)} wake-ups{gap}, {timers[tid]} of them a timer; at {at} s")
