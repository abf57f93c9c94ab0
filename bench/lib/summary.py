"""Summaries of the benchmarks' runs: medians per program, then ratios against the goals.

Reads lines "NAME key=value ..." on standard input, in the order they were measured. A round is one run of every name;
the per-round ratios pair each run with the yardstick's run of the same round, which makes them less sensitive to a
machine whose load changes during the run. Their minimum, median and maximum are printed beside the ratio of medians,
and a goal is met or not on their median.
"""
import statistics
import sys


def read_runs(lines):
    runs = {}
    for line in lines:
        name, *pairs = line.split()
        runs.setdefault(name, []).append({k: float(v) for k, v in (p.split("=", 1) for p in pairs)})
    return runs


def median(runs, name, key):
    return statistics.median(r[key] for r in runs[name])


def spread(values):
    values = sorted(values)
    return f"min {values[0]:.3f}, median {statistics.median(values):.3f}, max {values[-1]:.3f}"


def ratios(runs, name, key, yard, yard_key):
    """The ratio of the medians, and each round's run against the yardstick's run of the same round."""
    ratio = median(runs, name, key) / median(runs, yard, yard_key)
    return ratio, [a[key] / b[yard_key] for a, b in zip(runs[name], runs[yard])]


def plain_line(label, runs, name, key, yard, yard_key):
    ratio, pairs = ratios(runs, name, key, yard, yard_key)
    print(f"  {label:<34} {median(runs, name, key):8.1f} ms   ratio {ratio:.3f}   per round: {spread(pairs)}")


def verdict(pairs, goal):
    """A goal is judged on the median of the per-round ratios."""
    return "met" if statistics.median(pairs) <= goal else "NOT met"


def goal_line(label, runs, name, key, yard, yard_key, goal):
    ratio, pairs = ratios(runs, name, key, yard, yard_key)
    print(f"  {label:<34} {median(runs, name, key):8.1f} ms   ratio of medians {ratio:.3f}")
    print(f"  {'':<34} per-round ratios over {len(pairs)} rounds: {spread(pairs)}"
          f"   goal {goal:.2f}x ... {verdict(pairs, goal)}")


def startup(runs, settle):
    n = len(runs["bare"])
    print(f"\nstart-up, median of {n} rounds (ms from exec)")
    print(f"  bare window, first render          {median(runs, 'bare', 'render_ms'):8.1f} ms")
    goal_line("fresh home, first render", runs, "fresh", "render_ms", "bare", "render_ms", 1.15)
    print(f"  fresh home, first screen (set-up)  {median(runs, 'fresh', 'screen_ms'):8.1f} ms   (no goal)")
    goal_line("returning user, dashboard shell", runs, "returning", "screen_ms", "bare", "render_ms", 1.15)
    goal_line("returning user, dashboard with data", runs, "returning", "done_ms", "bare", "render_ms", 1.15)
    if "page" in runs:
        # The same dashboard with a bridge that answers at once: the page's and the web view's own share.
        print("  the page alone (bare window, stand-in bridge), against the bare window's first render:")
        plain_line("page alone, dashboard shell", runs, "page", "screen_ms", "bare", "render_ms")
        plain_line("page alone, dashboard with data", runs, "page", "done_ms", "bare", "render_ms")
        print("  the returning user against the page alone (what the program, the keyring and the platform add):")
        plain_line("returning ÷ page alone, shell", runs, "returning", "screen_ms", "page", "screen_ms")
        plain_line("returning ÷ page alone, with data", runs, "returning", "done_ms", "page", "done_ms")

    print(f"\nmemory {settle} ms after the first render, median of {n} rounds (kB over the process and its WebKit ones)")
    for name in ("bare", "fresh", "returning"):
        print(f"  {name:<10} Pss {median(runs, name, 'pss_kb'):8.0f}  (process {median(runs, name, 'ui_kb'):.0f},"
              f" web {median(runs, name, 'web_kb'):.0f}, network {median(runs, name, 'net_kb'):.0f},"
              f" others {median(runs, name, 'other_kb'):.0f})   anonymous Pss {median(runs, name, 'anon_kb'):8.0f}"
              f"   private dirty {median(runs, name, 'dirty_kb'):8.0f}")
    for key, label in (("pss_kb", "Pss"), ("anon_kb", "anonymous Pss"), ("dirty_kb", "private dirty")):
        ratio, pairs = ratios(runs, "fresh", key, "bare", key)
        goal = f"   goal 1.10x ... {verdict(pairs, 1.10)}" if key == "pss_kb" else ""
        print(f"  fresh/bare {label:<14} ratio {ratio:.3f}   per round: {spread(pairs)}{goal}")


def returning(runs, delay):
    n = len(runs["page"])
    print(f"\nreturning user, {delay} ms a request over HTTPS: exec -> dashboard painted with its data,"
          f" median of {n} rounds")
    names = [("returning", "program"), ("page", "page alone")]
    if "held" in runs:
        names.append(("held", "page alone + dashboard's trips"))
    for name, label in names:
        after = statistics.median(r["done_ms"] - r["render_ms"] for r in runs[name])
        print(f"  {label:<30} first render {median(runs, name, 'render_ms'):7.1f} ms,"
              f" dashboard with data {median(runs, name, 'done_ms'):7.1f} ms ({after:.1f} ms after the first render)")
    if "held" in runs:
        goal_line("program ÷ page alone + trips", runs, "returning", "done_ms", "held", "done_ms", 1.10)
        plain_line("program ÷ page alone", runs, "returning", "done_ms", "page", "done_ms")
    else:
        # Without latency the dashboard's requests cost nothing: the page alone is both floors.
        goal_line("program ÷ page alone", runs, "returning", "done_ms", "page", "done_ms", 1.10)


def signin(runs, delay):
    n = len(runs["page"])
    print(f"\nsign-in, {delay} ms a request over HTTPS: Return pressed -> dashboard painted with its data,"
          f" median of {n} rounds")
    print(f"  page alone, every answer at once   {median(runs, 'page', 'signin_ms'):8.1f} ms")
    if "held" in runs:
        # The sign-in's least network: one new connection, which the local platform holds back one delay before its
        # TLS handshake, and six requests one after the other (the sign-in, the profile, the dashboard's four).
        chain = (1 + 6) * float(delay)
        print(f"  {f'page alone, sign-in held {chain:.0f} ms':<34} {median(runs, 'held', 'signin_ms'):8.1f} ms")
        goal_line("program ÷ page alone + network", runs, "app", "signin_ms", "held", "signin_ms", 1.15)
        plain_line("program ÷ page alone", runs, "app", "signin_ms", "page", "signin_ms")
    else:
        # Without latency the sign-in's requests cost nothing: the page alone is the floor.
        goal_line("program ÷ page alone", runs, "app", "signin_ms", "page", "signin_ms", 1.15)


if __name__ == "__main__":
    data = read_runs(sys.stdin)
    if sys.argv[1] == "startup":
        startup(data, sys.argv[2])
    elif sys.argv[1] == "returning":
        returning(data, sys.argv[2])
    else:
        signin(data, sys.argv[2])
