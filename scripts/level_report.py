"""The level report: the built-in player on every row of the level table.

Run through scripts/level-report, which installs what it needs, builds the
game and gives it a virtual display. First two campaigns of every level from
a fresh account measure the special shots a player holds at each level: one
that takes the chest's cards but watches no video, one that watches every
video offered. Then each row is played headless at that row, once per seed,
under three stocks: none (0 bursts, 0 rays), the first campaign's at that
level, and the second's; as many plays at a time as the machine has cores.
The game draws each row's tower as it first stands. Written into the output
folder: levels.csv, levels.json, campaign.csv, the plots, thumbnails/ and
index.html.
"""

import argparse
import concurrent.futures
import csv
import html
import json
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile

import matplotlib

matplotlib.use("Agg")
import matplotlib.image  # noqa: E402
import matplotlib.pyplot as plt  # noqa: E402

LEVEL_LINE = re.compile(
    r"^level\s+(\d+)\s+row\s+(\d+)\s+shots\s+(\d+)\s+stars\s+(\d)\s+([\d.]+) s"
    r"(?:.*bursts (\d+)\s+rays (\d+))?(?:\s+held at the start (\d+) (\d+))?")
GAVE_UP = re.compile(r"^level\s+(\d+)\s+row\s+(\d+)\s+(not won in (\d+) shots|no shot can be aimed)")
GIVE_UP = 30  # a row not won in this many shots counts as lost
# The stocks each row is played under: name, what it is, the plot's colour.
STOCKS = (("campaign", "the campaign's stock (chest cards, no videos)", "#1f5fa8"),
          ("none", "no special shots", "#c0392b"),
          ("videos", "the stock of a player who takes every video", "#1a7f37"))


def read_table(path):
    """The level table's rows: (level number, tower name), in order."""
    rows = []
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.strip()
            if not line or line.startswith("//") or line.startswith("#"):
                continue
            fields = line.split(",")
            if len(fields) >= 2:
                rows.append((fields[0], fields[1]))
    return rows


def tower_blocks(tool, towers, name):
    out = subprocess.run([tool, "show", os.path.join(towers, name + ".tower")],
                         capture_output=True, text=True, check=False)
    return max(0, len(out.stdout.splitlines()) - 1) if out.returncode == 0 else 0


def play_row(crumble, savetool, row, seed, stock, env=None):
    """One play of a row from an account holding `stock` (bursts, rays):
    (shots or None, stars, seconds). `env`: the game's environment (another
    content folder)."""
    with tempfile.TemporaryDirectory(prefix="level-report-") as data:
        bursts, rays = stock
        for cmd in (["new", data], ["set", data, "Account.Constant", str(bursts)],
                    ["set", data, "Account.Ray", str(rays)]):
            subprocess.run([savetool] + cmd, capture_output=True, check=True)
        try:
            out = subprocess.run(
                [crumble, "--headless", "--autoplay", "--level", str(row), "--levels", "1",
                 "--seed", str(seed), "--give-up", str(GIVE_UP), "--data-dir", data],
                capture_output=True, text=True, check=False, timeout=600, env=env)
        except subprocess.TimeoutExpired:
            print(f"level-report: row {row} (seed {seed}) was not over in 600 s; counted as given up",
                  file=sys.stderr)
            return None, 0, 0.0
    for line in out.stdout.splitlines():
        m = LEVEL_LINE.match(line)
        if m:
            return int(m.group(3)), int(m.group(4)), float(m.group(5))
        if GAVE_UP.match(line):
            return None, 0, 0.0
    return None, 0, 0.0


def percentile(values, q):
    v = sorted(values)
    if not v:
        return 0
    k = (len(v) - 1) * q
    lo, hi = int(k), min(int(k) + 1, len(v) - 1)
    return v[lo] + (v[hi] - v[lo]) * (k - lo)


def campaign(crumble, levels, seed, videos):
    """Every level in turn from a fresh account, watching every video offered
    or none: (level, shots, stars, bursts, rays held at the start)."""
    with tempfile.TemporaryDirectory(prefix="level-report-") as data:
        out = subprocess.run(
            [crumble, "--headless", "--autoplay", "--levels", str(levels), "--seed", str(seed),
             "--give-up", str(GIVE_UP), "--data-dir", data] + ([] if videos else ["--no-videos"]),
            capture_output=True, text=True, check=False, timeout=3600)
    result = []
    for line in out.stdout.splitlines():
        m = LEVEL_LINE.match(line)
        if m and m.group(8) is not None:
            result.append((int(m.group(1)), int(m.group(3)), int(m.group(4)), int(m.group(8)),
                           int(m.group(9))))
    return result


def stock_by_level(played, levels):
    """The (bursts, rays) held at the start of each level 1..levels; a level the
    campaign did not reach keeps the last one it did."""
    held = {c[0]: (c[3], c[4]) for c in played}
    last, out = (0, 2), {}
    for level in range(1, levels + 1):
        last = held.get(level, last)
        out[level] = last
    return out


def thumbnail(crumble, row, folder):
    """The row's tower as it first stands, drawn by the game, at a quarter size."""
    full = os.path.join(folder, f"row{row:03d}-full.png")
    small = os.path.join(folder, f"row{row:03d}.png")
    with tempfile.TemporaryDirectory(prefix="level-report-") as data:
        subprocess.run([crumble, "--level", str(row), "--frames", "150", "--seed", "1",
                        "--data-dir", data, "--screenshot", full],
                       capture_output=True, text=True, check=False, timeout=120)
    if not os.path.exists(full):
        return None
    matplotlib.image.thumbnail(full, small, scale=0.25)
    os.remove(full)
    return os.path.basename(small)


def curve_checks(rows):
    """The difficulty curve's targets, each (what, holds, the figure): the
    shape under the campaign's stock, the floor under every video, and every
    row won with no special shot at all."""
    med = {r["level"]: r["campaign"]["median_shots"] for r in rows}
    n = len(rows)
    checks = []
    early = [med[l] for l in range(1, min(5, n) + 1)]
    checks.append(("levels 1-5: median at most 2 shots", max(early) <= 2,
                   f"highest {max(early):g}"))
    checks.append(("level 1: median at most 1.5", med[1] <= 1.5, f"{med[1]:g}"))
    aim = [med[l] for l in range(6, min(20, n) + 1)]
    low = [l for l in range(6, min(20, n) + 1) if l % 5 and not 2 <= med[l] <= 4]
    checks.append(("levels 6-20 ask for aim: median 2-4 (breathers aside)", not low,
                   "all" if not low else "not levels " + ", ".join(map(str, low))))
    breathers = [l for l in range(5, n + 1, 10)]
    hard = list(range(10, n + 1, 10))
    planned = set(breathers) | set(hard)

    def side(l, step):
        """The nearest level from l on that side that is neither a breather nor a tenth."""
        k = l + step
        while 1 <= k <= n and k in planned:
            k += step
        return k if 1 <= k <= n else None

    # Level 5 ends the opening, where no level may take more than 2 shots: as
    # no level takes fewer than one, it cannot lie 1.5 below level 4, and the
    # breathers are held to that from level 15 on.
    shallow = [l for l in breathers if l > 5 and
               any(med[l] > med[k] - 1.5 for k in (side(l, -1), side(l, 1)) if k)]
    checks.append(("every breather from 15 (15, 25...) at least 1.5 shots below its neighbours",
                   not shallow,
                   "all" if not shallow else "not levels " + ", ".join(map(str, shallow))))
    half = len(breathers) // 2
    b_first = statistics.mean(med[l] for l in breathers[:half]) if half else 0
    b_last = statistics.mean(med[l] for l in breathers[half:]) if half else 0
    checks.append(("the breathers rise with the curve", b_last > b_first,
                   f"first half {b_first:.1f}, second half {b_last:.1f}"))
    flat = [l for l in hard if any(med[l] <= med[k] for k in (l - 1, l + 1) if 1 <= k <= n)]
    checks.append(("every tenth level above both its neighbours", not flat,
                   "all" if not flat else "not levels " + ", ".join(map(str, flat))))
    jumps = [f"{l}-{l + 1}" for l in range(1, n)
             if l not in breathers and l + 1 not in breathers and abs(med[l + 1] - med[l]) > 2.5]
    checks.append(("no jump over 2.5 shots from a level to the next (breathers aside)",
                   not jumps, "none" if not jumps else "levels " + ", ".join(jumps)))
    top = [med[l] for l in range(81, n + 1) if l not in planned]
    if top:
        rise = statistics.median(top)
        checks.append(("levels 81-100: a median of 5-7 shots", 5 <= rise <= 7, f"{rise:g}"))
    for lo, hi, want_lo, want_hi in ((1, 50, 0.60, 0.80), (51, 100, 0.30, 0.55)):
        plays = [r for r in rows if lo <= r["level"] <= hi]
        if plays:
            share = statistics.mean(r["campaign"]["three_star_share"] for r in plays)
            checks.append((f"three stars on {want_lo:.0%}-{want_hi:.0%} of the plays, levels "
                           f"{lo}-{hi}", want_lo <= share <= want_hi, f"{share:.0%}"))
    late = [r for r in rows if 51 <= r["level"] <= 100]
    if late:
        shots = statistics.median(s for r in late for s in r["videos"]["shots"])
        share = statistics.mean(r["videos"]["three_star_share"] for r in late)
        checks.append(("every video taken, levels 51-100: a median of at least 3 shots",
                       shots >= 3, f"{shots:g}"))
        checks.append(("every video taken, levels 51-100: three stars on at most 75%",
                       share <= 0.75, f"{share:.0%}"))
    checks.extend(row_checks(rows))
    return checks


def row_checks(rows):
    """What holds for each row on its own: it is won on every seed, with no
    special shot too."""
    out = []
    for stock, what in (("campaign", "with the campaign's stock"), ("none", "with no special shot")):
        lost = [r["level"] for r in rows if r[stock]["win_rate"] < 1]
        out.append((f"every row won within {GIVE_UP} shots on every seed, {what}", not lost,
                    "all" if not lost else "not levels " + ", ".join(map(str, lost))))
    return out


def figures(results):
    """A row's figures under one stock, from its plays."""
    won = [r for r in results if r[0] is not None]
    # A play given up counts as the shots it was given: the median is of
    # every play, not only of those won.
    shots = [r[0] if r[0] is not None else GIVE_UP for r in results] or [GIVE_UP]
    return {
        "shots": shots,
        "median_shots": statistics.median(shots),
        "p10_shots": percentile(shots, 0.1),
        "p90_shots": percentile(shots, 0.9),
        "worst_shots": max(shots),
        "median_seconds": statistics.median([r[2] for r in won]) if won else 0.0,
        "win_rate": len(won) / len(results) if results else 0.0,
        "three_star_share": sum(1 for r in won if r[1] == 3) / len(results) if results else 0.0,
    }


def row_range(text, count):
    """--rows A-B (or A): the rows of the table, counted from 0 as --level counts them."""
    m = re.fullmatch(r"(\d+)(?:-(\d+))?", text)
    if not m:
        raise argparse.ArgumentTypeError(f"--rows wants A-B or A, not {text!r}")
    lo, hi = int(m.group(1)), int(m.group(2) or m.group(1))
    if lo > hi or hi >= count:
        raise argparse.ArgumentTypeError(f"--rows {text}: the table has rows 0 to {count - 1}")
    return list(range(lo, hi + 1))


def prove(args, table):
    """--tower: one tower (a share code, a file holding one, or a .tower file)
    added as a last row to a scratch copy of the content and played like the
    others under the three stocks at level --at-level; the verdict compares
    it with the shipped rows around that level."""
    at = args.at_level
    if not 1 <= at <= len(table):
        print(f"level-report: --at-level wants a level from 1 to {len(table)}", file=sys.stderr)
        return 2
    with tempfile.TemporaryDirectory(prefix="level-report-tower-") as scratch:
        content = os.path.join(scratch, "content")
        shutil.copytree(args.content, content)
        made = subprocess.run([args.tower_tool, "export", args.tower, "Proven", "--content", content],
                              capture_output=True, text=True, check=False)
        if made.returncode != 0:
            sys.stderr.write(made.stderr)
            print("level-report: the tower cannot be played (the lines above say why)",
                  file=sys.stderr)
            return 2
        row = len(table)  # the new last row, counted from 0
        env = dict(os.environ, CRUMBLE_CONTENT_DIR=content)
        with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
            runs = {v: pool.submit(campaign, args.crumble, at, 1, v) for v in (False, True)}
            played = {"campaign": runs[False].result(), "videos": runs[True].result()}
            held = {k: stock_by_level(v, at) for k, v in played.items()}
            stocks = {"none": (0, 0), "campaign": held["campaign"][at], "videos": held["videos"][at]}
            futures = {pool.submit(play_row, args.crumble, args.savetool, row, seed,
                                   stocks[stock], env): stock
                       for stock, _, _ in STOCKS for seed in range(1, args.seeds + 1)}
            # The shipped rows around the level (breathers and tenths aside),
            # under the campaign's stock, played alongside.
            near = [r for r in range(max(0, at - 3), min(len(table), at + 2))
                    if (r + 1) % 5 and r + 1 != at]
            futures.update({pool.submit(play_row, args.crumble, args.savetool, r, seed,
                                        held["campaign"][min(r + 1, at)]): "around"
                            for r in near for seed in range(1, args.seeds + 1)})
            plays = {}
            for f in concurrent.futures.as_completed(futures):
                plays.setdefault(futures[f], []).append(f.result())
    around = [r[0] if r[0] is not None else GIVE_UP for r in plays.get("around", [])]
    figs = {stock: figures(plays.get(stock, [])) for stock, _, _ in STOCKS}
    for stock, what, _ in STOCKS:
        f = figs[stock]
        print(f"level-report: the tower, {what} ({stocks[stock][0]} bursts, {stocks[stock][1]} "
              f"rays): median {f['median_shots']:g} shots, worst {f['worst_shots']}, "
              f"{f['three_star_share']:.0%} three stars, won {f['win_rate']:.0%}")
    curve = statistics.median(around) if around else 0
    mine = figs["campaign"]["median_shots"]
    verdict = ("fits the curve" if abs(mine - curve) <= 1.5 else
               "easier than the curve" if mine < curve else "harder than the curve")
    lost = figs["none"]["win_rate"] < 1
    print(f"level-report: at level {at} the curve asks a median of {curve:g} shots (the levels "
          f"around it, campaign's stock); this tower takes {mine:g}: {verdict}"
          + ("; NOT WON within 30 shots with no special shot on every seed" if lost else ""))
    return 0 if verdict == "fits the curve" and not lost else 1


def main():
    ap = argparse.ArgumentParser(description=__doc__)
    ap.add_argument("--crumble", required=True)
    ap.add_argument("--tower-tool", required=True)
    ap.add_argument("--savetool", required=True)
    ap.add_argument("--content", required=True)
    ap.add_argument("--out", required=True)
    ap.add_argument("--seeds", type=int, default=10)
    ap.add_argument("--jobs", type=int, default=os.cpu_count() or 2)
    ap.add_argument("--no-thumbnails", action="store_true")
    ap.add_argument("--rows", help="only these rows (A-B or A, counted from 0): their figures, "
                    "without the curve's checks, which need every row")
    ap.add_argument("--tower", help="prove one tower (a share code, a file holding one, or a "
                    ".tower file): its figures under the three stocks and a verdict")
    ap.add_argument("--at-level", type=int, default=50,
                    help="with --tower: the level whose stock and curve it is measured at")
    args = ap.parse_args()
    # The game plays the content the report reads (a designer's copy too).
    os.environ["CRUMBLE_CONTENT_DIR"] = os.path.abspath(args.content)

    table = read_table(os.path.join(args.content, "levels", "levels.txt"))
    if args.tower:
        return prove(args, table)
    try:
        chosen = row_range(args.rows, len(table)) if args.rows else list(range(len(table)))
    except argparse.ArgumentTypeError as e:
        ap.error(str(e))
    whole = len(chosen) == len(table)
    towers = os.path.join(args.content, "towers")
    os.makedirs(os.path.join(args.out, "thumbnails"), exist_ok=True)
    reach = max(chosen) + 1  # the campaigns play up to the last row asked for
    with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
        runs = {v: pool.submit(campaign, args.crumble, reach, 1, v) for v in (False, True)}
        played = {"campaign": runs[False].result(), "videos": runs[True].result()}
        stocks = {"none": {l: (0, 0) for l in range(1, reach + 1)},
                  "campaign": stock_by_level(played["campaign"], reach),
                  "videos": stock_by_level(played["videos"], reach)}
        futures = {pool.submit(play_row, args.crumble, args.savetool, row, seed,
                               stocks[stock][row + 1]): (row, stock)
                   for row in chosen for stock, _, _ in STOCKS
                   for seed in range(1, args.seeds + 1)}
        plays = {}
        done = 0
        for f in concurrent.futures.as_completed(futures):
            plays.setdefault(futures[f], []).append(f.result())
            done += 1
            if done % 300 == 0:
                print(f"level-report: {done} of {len(futures)} plays", file=sys.stderr)
        thumbs = {}
        if not args.no_thumbnails:
            tf = {pool.submit(thumbnail, args.crumble, row, os.path.join(args.out, "thumbnails")):
                  row for row in chosen}
            for f in concurrent.futures.as_completed(tf):
                thumbs[tf[f]] = f.result()

    rows = []
    for row in chosen:
        number, tower = table[row]
        r = {"level": row + 1, "row": row, "number": number, "tower": tower,
             "blocks": tower_blocks(args.tower_tool, towers, tower)}
        for stock, _, _ in STOCKS:
            r[stock] = figures(plays.get((row, stock), []))
            r[stock]["held"] = list(stocks[stock][row + 1])
        rows.append(r)
    checks = curve_checks(rows) if whole else row_checks(rows)

    with open(os.path.join(args.out, "levels.json"), "w", encoding="utf-8") as f:
        json.dump({"seeds": args.seeds, "give_up_after": GIVE_UP,
                   "stocks": {name: what for name, what, _ in STOCKS}, "rows": rows,
                   "campaigns": {k: [dict(zip(("level", "shots", "stars", "bursts", "rays"), c))
                                     for c in v] for k, v in played.items()},
                   "checks": [{"target": c[0], "holds": c[1], "figure": c[2]} for c in checks]},
                  f, indent=1)
    keys = ["median_shots", "p10_shots", "p90_shots", "worst_shots", "median_seconds", "win_rate",
            "three_star_share"]
    with open(os.path.join(args.out, "levels.csv"), "w", newline="", encoding="utf-8") as f:
        w = csv.writer(f)
        w.writerow(["level", "row", "number", "tower", "blocks"] +
                   [f"{s}_{k}" for s, _, _ in STOCKS for k in ["bursts", "rays"] + keys])
        for r in rows:
            w.writerow([r["level"], r["row"], r["number"], r["tower"], r["blocks"]] +
                       [v for s, _, _ in STOCKS for v in r[s]["held"] + [r[s][k] for k in keys]])
    if whole:
        # What the workshop's proof compares a tower with: the stocks held at
        # each level and the shots asked there (content/levels/curve.txt is a
        # copy of this file from a report of the shipped table).
        with open(os.path.join(args.out, "curve.txt"), "w", encoding="utf-8") as f:
            f.write("# The curve the level report measured: level, the campaign's stock (bursts,\n"
                    "# rays), every video's stock (bursts, rays), median shots under the campaign's\n"
                    f"# stock ({args.seeds} seeds). Written by scripts/level-report.\n")
            for r in rows:
                f.write(f"{r['level']},{r['campaign']['held'][0]},{r['campaign']['held'][1]},"
                        f"{r['videos']['held'][0]},{r['videos']['held'][1]},"
                        f"{r['campaign']['median_shots']:g}\n")
    with open(os.path.join(args.out, "campaign.csv"), "w", newline="", encoding="utf-8") as f:
        w = csv.writer(f)
        w.writerow(["campaign", "level", "shots", "stars", "bursts_at_start", "rays_at_start"])
        for k, v in played.items():
            for c in v:
                w.writerow([{"campaign": "no videos", "videos": "every video"}[k]] + list(c))

    levels = [r["level"] for r in rows]
    fig, ax = plt.subplots(figsize=(11, 4.4))
    ax.fill_between(levels, [r["campaign"]["p10_shots"] for r in rows],
                    [r["campaign"]["p90_shots"] for r in rows], color="#9ec5f0", alpha=0.5,
                    label="10-90 % of the seeds, campaign's stock")
    for stock, what, colour in STOCKS:
        ax.plot(levels, [r[stock]["median_shots"] for r in rows], color=colour, marker="o",
                markersize=2.5, linewidth=1.2, label=f"median, {what}")
    ax.set_xlabel("level")
    ax.set_ylabel("shots to win")
    ax.set_title(f"Shots the built-in player needs, {args.seeds} seeds a level and stock")
    ax.set_xlim(min(levels), max(levels) + (0 if len(levels) > 1 else 1))
    ax.set_ylim(0, max(10, max(r[s]["p90_shots"] for r in rows for s, _, _ in STOCKS) + 1))
    ax.grid(alpha=0.3)
    ax.legend(loc="upper left", fontsize=8)
    fig.tight_layout()
    fig.savefig(os.path.join(args.out, "shots.png"), dpi=110)
    plt.close(fig)

    fig, ax = plt.subplots(figsize=(11, 3.2))
    for key, label, colour in (("campaign", "no videos", "#1f5fa8"),
                               ("videos", "every video", "#1a7f37")):
        c = played[key]
        ax.plot([x[0] for x in c], [x[3] for x in c], color=colour, label=f"bursts, {label}")
        ax.plot([x[0] for x in c], [x[4] for x in c], color=colour, linestyle="--",
                label=f"rays, {label}")
    ax.set_xlabel("level")
    ax.set_ylabel("held at the level's start")
    ax.set_title("Special shots held over a campaign (seed 1): the chest's cards, with and "
                 "without videos")
    ax.grid(alpha=0.3)
    ax.legend(loc="upper left", fontsize=8)
    fig.tight_layout()
    fig.savefig(os.path.join(args.out, "stock.png"), dpi=110)
    plt.close(fig)

    bands = [(lo, lo + 9) for lo in range(1, max(levels) + 1, 10)
             if any(lo <= l <= lo + 9 for l in levels)]
    fig, ax = plt.subplots(figsize=(11, 3.2))
    width = 0.27
    for i, (stock, what, colour) in enumerate(STOCKS):
        shares = [statistics.mean(r[stock]["three_star_share"] for r in rows
                                  if lo <= r["level"] <= hi) for lo, hi in bands]
        ax.bar([k + (i - 1) * width for k in range(len(bands))], [100 * x for x in shares],
               width=width, color=colour, label=what)
    ax.set_xticks(range(len(bands)), [f"{lo}-{hi}" for lo, hi in bands])
    ax.set_ylabel("% of plays with three stars")
    ax.set_ylim(0, 100)
    ax.set_title("Three stars by band of ten levels, under each stock")
    ax.grid(alpha=0.3, axis="y")
    ax.legend(loc="lower left", fontsize=8)
    fig.tight_layout()
    fig.savefig(os.path.join(args.out, "stars.png"), dpi=110)
    plt.close(fig)

    cells = []
    for r in rows:
        t = thumbs.get(r["row"])
        img = f'<img src="thumbnails/{t}" alt="">' if t else "<div class=none>no picture</div>"
        c, n0, v = r["campaign"], r["none"], r["videos"]
        cells.append(
            f'<figure>{img}<figcaption><b>{r["level"]}</b> {html.escape(r["tower"])} '
            f'({r["blocks"]})<br>median {c["median_shots"]:g} (none {n0["median_shots"]:g}, '
            f'videos {v["median_shots"]:g}), worst {c["worst_shots"]}, '
            f'{c["three_star_share"]:.0%} three stars; holds {c["held"][0]} bursts, '
            f'{c["held"][1]} rays</figcaption></figure>')
    check_rows = "".join(
        f'<tr><td>{html.escape(c[0])}</td><td class={"ok" if c[1] else "no"}>'
        f'{"holds" if c[1] else "does not hold"}</td><td>{html.escape(c[2])}</td></tr>'
        for c in checks)
    stock_list = "".join(f"<li><b>{html.escape(n)}</b>: {html.escape(w)}</li>" for n, w, _ in STOCKS)
    page = f"""<!doctype html>
<html><head><meta charset="utf-8"><title>Crumble level report</title>
<style>
body {{ font-family: sans-serif; margin: 2em; color: #223; }}
img.plot {{ max-width: 100%; }}
table {{ border-collapse: collapse; margin: 1em 0; }}
td, th {{ border: 1px solid #ccd; padding: 0.3em 0.6em; }}
td.ok {{ color: #1a7f37; }} td.no {{ color: #c0392b; font-weight: bold; }}
.grid {{ display: flex; flex-wrap: wrap; gap: 0.8em; }}
figure {{ margin: 0; width: 140px; font-size: 0.8em; }}
figure img {{ width: 135px; }}
</style></head><body>
<h1>Crumble: the level report</h1>
<p>{len(rows)} rows, {args.seeds} seeds each under each of three stocks, played by the built-in
player headless at the row; a row not won in {GIVE_UP} shots counts as lost, and as {GIVE_UP}
shots in the figures.{"" if whole else " Only some rows: the curve's checks need every row."}
The stocks: <ul>{stock_list}</ul> The campaigns' stocks are what two campaigns from a fresh
account (seed 1) held at the start of each level. The data:
<a href="levels.csv">levels.csv</a>, <a href="levels.json">levels.json</a>,
<a href="campaign.csv">campaign.csv</a>.</p>
<h2>The curve's targets</h2><table><tr><th>target</th><th></th><th>measured</th></tr>
{check_rows}</table>
<img class=plot src="shots.png" alt="shots per level under each stock">
<img class=plot src="stock.png" alt="special shots held over the two campaigns">
<img class=plot src="stars.png" alt="three stars by band under each stock">
<h2>Every row</h2><div class=grid>{''.join(cells)}</div>
</body></html>
"""
    with open(os.path.join(args.out, "index.html"), "w", encoding="utf-8") as f:
        f.write(page)
    if not whole:
        for r in rows:
            parts = ", ".join(
                f"{s} ({r[s]['held'][0]} bursts, {r[s]['held'][1]} rays): median "
                f"{r[s]['median_shots']:g}, worst {r[s]['worst_shots']}, "
                f"{r[s]['three_star_share']:.0%} three stars, won {r[s]['win_rate']:.0%}"
                for s, _, _ in STOCKS)
            print(f"level-report: level {r['level']} (row {r['row']}, {r['tower']}): {parts}")
    for c in checks:
        print(f"level-report: {'holds' if c[1] else 'DOES NOT HOLD'}: {c[0]} ({c[2]})")
    print(f"level-report: written to {args.out}/index.html")
    return 0 if all(c[1] for c in checks) else 1


if __name__ == "__main__":
    sys.exit(main())
