#!/usr/bin/python3
"""Summary of the idle bench's rounds (one JSON line each from idle.py on standard input)."""
import json
import statistics
import sys

rounds = [json.loads(line) for line in sys.stdin if line.strip()]
if sys.argv[1] == "--round":
    r = rounds[0]
    a, b = r["app"], r["bare"]
    print(f"  round {sys.argv[2]}: program {a['own']} switches ({a['thread_count'][1]} threads), bare window "
          f"{b['own']} ({b['thread_count'][1]} threads), ratio {a['own'] / max(b['own'], 1):.2f}; web view processes "
          f"{a['descendants']} against {b['descendants']}; waited {r['waited_s']} s for stable threads")
    sys.exit(0)
seconds = float(sys.argv[2])


def triple(values, digits=2):
    v = sorted(values)
    return f"{statistics.median(v):.{digits}f} (min {v[0]:.{digits}f}, max {v[-1]:.{digits}f})"


print(f"\n{len(rounds)} rounds of {seconds:g} s hidden; median (min, max)")
for name, label in (("app", "program"), ("bare", "bare window")):
    own = [r[name]["own"] / seconds for r in rounds]
    kids = [r[name]["descendants"] / seconds for r in rounds]
    print(f"  {label:12} context switches a second: {triple(own)}; its web view's processes: {triple(kids)}")
ratios = [r["app"]["own"] / max(r["bare"]["own"], 1) for r in rounds]
print(f"  program ÷ bare window, per round: {triple(ratios)}"
      f" (goal 1.1 ... {'met' if statistics.median(ratios) <= 1.1 else 'NOT met'})")
print(f"  ratio of the sums: {sum(r['app']['own'] for r in rounds) / max(sum(r['bare']['own'] for r in rounds), 1):.2f}")
kid_ratios = [r["app"]["descendants"] / max(r["bare"]["descendants"], 1) for r in rounds]
print(f"  web view processes, program's ÷ bare window's: {triple(kid_ratios)}")
names = sorted({t for r in rounds for t in r["app"]["threads"]} | {t for r in rounds for t in r["bare"]["threads"]})
print("  threads by name, switches a minute, program / bare window (medians):")
for t in names:
    a = statistics.median(r["app"]["threads"].get(t, 0) for r in rounds) * 60 / seconds
    b = statistics.median(r["bare"]["threads"].get(t, 0) for r in rounds) * 60 / seconds
    if a or b:
        print(f"    {t:24} {a:7.1f} / {b:7.1f}")
changed = [i + 1 for i, r in enumerate(rounds) if any(r[n]["thread_count"][0] != r[n]["thread_count"][1] for n in ("app", "bare"))]
if changed:
    print(f"  thread count changed during the window in rounds {changed}")
