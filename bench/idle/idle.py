#!/usr/bin/python3
"""Context switches of idle processes, counted side by side over one window of time.

  idle.py --seconds 60 --stable 20 NAME=PID [NAME=PID ...]

Waits until the thread count of every process has not changed for --stable seconds (start-up threads, and GLib's
pool threads that end after 15 idle seconds, would otherwise take their counts away with them), then counts, over
--seconds, the voluntary and involuntary context switches of every thread of each process and of its descendants
(the web view's processes). Prints one JSON line: per process, its own total, its descendants' total, its threads'
counts by name, and the thread count at the start and at the end of the window.
"""
import argparse
import json
import os
import sys
import time


def threads(pid):
    """{tid: (name, switches)} of one process; threads that end while being read are skipped."""
    out = {}
    try:
        tids = os.listdir(f"/proc/{pid}/task")
    except FileNotFoundError:
        return out
    for tid in tids:
        try:
            with open(f"/proc/{pid}/task/{tid}/status") as f:
                fields = dict(line.split(":", 1) for line in f if ":" in line)
            name = fields["Name"].strip()
            n = int(fields["voluntary_ctxt_switches"]) + int(fields["nonvoluntary_ctxt_switches"])
            out[int(tid)] = (name, n)
        except (FileNotFoundError, ProcessLookupError, KeyError):
            pass
    return out


def descendants(pid):
    children = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                stat = f.read()
            ppid = int(stat[stat.rindex(")") + 2:].split()[1])
        except (FileNotFoundError, ProcessLookupError, ValueError):
            continue
        if ppid == pid:
            children.append(int(entry))
    return children + [d for c in children for d in descendants(c)]


def snapshot(pid):
    own = threads(pid)
    kids = {c: threads(c) for c in descendants(pid)}
    return own, kids


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--seconds", type=float, default=60)
    ap.add_argument("--stable", type=float, default=20)
    ap.add_argument("--timeout", type=float, default=180)
    ap.add_argument("procs", nargs="+")
    args = ap.parse_args()
    procs = {name: int(pid) for name, pid in (p.split("=", 1) for p in args.procs)}

    start = time.monotonic()
    counts = {n: len(threads(p)) for n, p in procs.items()}
    since = time.monotonic()
    while time.monotonic() - since < args.stable:
        time.sleep(0.5)
        now = {n: len(threads(p)) for n, p in procs.items()}
        if now != counts:
            counts, since = now, time.monotonic()
        if time.monotonic() - start > args.timeout:
            print(f"thread counts still changing after {args.timeout} s: {counts}", file=sys.stderr)
            break
    waited = time.monotonic() - start

    before = {n: snapshot(p) for n, p in procs.items()}
    time.sleep(args.seconds)
    after = {n: snapshot(p) for n, p in procs.items()}

    result = {"waited_s": round(waited, 1), "seconds": args.seconds}
    for name in procs:
        own0, kids0 = before[name]
        own1, kids1 = after[name]
        by_thread = {}
        own = 0
        for tid, (tname, n) in own1.items():
            delta = n - own0.get(tid, (tname, 0))[1]
            own += delta
            by_thread[tname] = by_thread.get(tname, 0) + delta
        kids = 0
        for kid, t1 in kids1.items():
            t0 = kids0.get(kid, {})
            kids += sum(n - t0.get(tid, (None, 0))[1] for tid, (_, n) in t1.items())
        result[name] = {
            "own": own,
            "descendants": kids,
            "threads": dict(sorted(by_thread.items(), key=lambda kv: -kv[1])),
            "thread_count": [len(own0), len(own1)],
        }
    print(json.dumps(result))


main()
