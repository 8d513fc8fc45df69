"""The level report: the built-in player on every row of the level table.

Run through scripts/level-report, which installs what it needs, builds the
game and gives it a virtual display. Each row is played headless from a fresh
account at that row, once per seed, as many at a time as the machine has
cores; then one campaign of every level from a fresh account gives the stock
of special shots level by level, and the game draws each row's tower as it
first stands. Written into the output folder: levels.csv, levels.json,
campaign.csv, the plots, thumbnails/ and index.html.
"""

import argparse
import concurrent.futures
import csv
import html
import json
import os
import re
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
    r"(?:.*bursts (\d+)\s+rays (\d+))?")
GAVE_UP = re.compile(r"^level\s+(\d+)\s+row\s+(\d+)\s+(not won in (\d+) shots|no shot can be aimed)")
GIVE_UP = 30  # a row not won in this many shots counts as lost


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


def play_row(crumble, row, seed):
    """One play of a row from a fresh account: (shots or None, stars, seconds)."""
    with tempfile.TemporaryDirectory(prefix="level-report-") as data:
        try:
            out = subprocess.run(
                [crumble, "--headless", "--autoplay", "--level", str(row), "--levels", "1",
                 "--seed", str(seed), "--give-up", str(GIVE_UP), "--data-dir", data],
                capture_output=True, text=True, check=False, timeout=600)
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


def campaign(crumble, levels, seed):
    """Every level in turn from a fresh account: (level, shots, stars, bursts, rays)."""
    with tempfile.TemporaryDirectory(prefix="level-report-") as data:
        out = subprocess.run(
            [crumble, "--headless", "--autoplay", "--levels", str(levels), "--seed", str(seed),
             "--give-up", str(GIVE_UP), "--data-dir", data],
            capture_output=True, text=True, check=False, timeout=3600)
    result = []
    for line in out.stdout.splitlines():
        m = LEVEL_LINE.match(line)
        if m and m.group(6) is not None:
            result.append((int(m.group(1)), int(m.group(3)), int(m.group(4)), int(m.group(6)),
                           int(m.group(7))))
    return result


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
    """The difficulty curve's targets, each (what, holds, the figure)."""
    med = {r["level"]: r["median_shots"] for r in rows}
    n = len(rows)
    checks = []
    early = [med[l] for l in range(1, min(5, n) + 1)]
    checks.append(("levels 1-5: median at most 2 shots", max(early) <= 2,
                   f"highest {max(early):g}"))
    checks.append(("level 1: median at most 1.5", med[1] <= 1.5, f"{med[1]:g}"))
    breathers = [l for l in range(5, n + 1, 10)]
    hard = list(range(10, n + 1, 10))
    planned = set(breathers) | set(hard)
    worst_breather = max(med[l] for l in breathers if l in med)
    checks.append(("every fifth level a breather (5, 15, 25...): median at most 2",
                   worst_breather <= 2, f"highest {worst_breather:g}"))

    def side(l, step):
        """The nearest level from l on that side that is neither a breather nor a tenth."""
        k = l + step
        while 1 <= k <= n and k in planned:
            k += step
        return k if 1 <= k <= n else None

    shallow = [l for l in breathers
               if any(med[l] > med[k] - 1.5 for k in (side(l, -1), side(l, 1)) if k)]
    checks.append(("every breather at least 1.5 shots below its neighbours", not shallow,
                   "all" if not shallow else "not levels " + ", ".join(map(str, shallow))))
    flat = [l for l in hard if any(med[l] <= med[k] for k in (l - 1, l + 1) if 1 <= k <= n)]
    checks.append(("every tenth level above both its neighbours", not flat,
                   "all" if not flat else "not levels " + ", ".join(map(str, flat))))
    # Spikes either way, the first and last rows too: a level against the
    # mean of its nearest ordinary neighbours (the one it has, at an end).
    spikes = []
    for l in range(1, n + 1):
        if l in planned:
            continue
        near = [med[k] for k in (side(l, -1), side(l, 1)) if k]
        if near and abs(med[l] - statistics.mean(near)) > 2:
            spikes.append(f"{l} ({'up' if med[l] > statistics.mean(near) else 'down'})")
    checks.append(("no other level more than 2 shots above or below its neighbours",
                   not spikes, "none" if not spikes else "levels " + ", ".join(spikes)))
    regular = [l for l in range(6, n + 1) if l not in planned]
    first = statistics.mean(med[l] for l in regular[:10])
    last = statistics.mean(med[l] for l in regular[-10:])
    checks.append(("levels 6-100: the median rises from about 2 to about 6",
                   first <= 3.5 and last >= 5, f"first ten {first:.1f}, last ten {last:.1f}"))
    checks.extend(row_checks(rows))
    for lo, hi, want in ((1, 50, 0.60), (51, 100, 0.35)):
        plays = [r for r in rows if lo <= r["level"] <= hi]
        if plays:
            share = statistics.mean(r["three_star_share"] for r in plays)
            checks.append((f"three stars on at least {want:.0%} of the plays, levels {lo}-{hi}",
                           share >= want, f"{share:.0%}"))
    return checks


def row_checks(rows):
    """What holds for each row on its own: it is won on every seed."""
    lost = [r["level"] for r in rows if r["win_rate"] < 1]
    return [(f"every row won within {GIVE_UP} shots on every seed", not lost,
             "all" if not lost else "not levels " + ", ".join(map(str, lost)))]


def row_range(text, count):
    """--rows A-B (or A): the rows of the table, counted from 0 as --level counts them."""
    m = re.fullmatch(r"(\d+)(?:-(\d+))?", text)
    if not m:
        raise argparse.ArgumentTypeError(f"--rows wants A-B or A, not {text!r}")
    lo, hi = int(m.group(1)), int(m.group(2) or m.group(1))
    if lo > hi or hi >= count:
        raise argparse.ArgumentTypeError(f"--rows {text}: the table has rows 0 to {count - 1}")
    return list(range(lo, hi + 1))


def main():
    ap = argparse.ArgumentParser(description=__doc__)
    ap.add_argument("--crumble", required=True)
    ap.add_argument("--tower-tool", required=True)
    ap.add_argument("--content", required=True)
    ap.add_argument("--out", required=True)
    ap.add_argument("--seeds", type=int, default=10)
    ap.add_argument("--jobs", type=int, default=os.cpu_count() or 2)
    ap.add_argument("--no-thumbnails", action="store_true")
    ap.add_argument("--rows", help="only these rows (A-B or A, counted from 0): their figures, "
                    "without the campaign and the curve's checks, which need every row")
    args = ap.parse_args()

    table = read_table(os.path.join(args.content, "levels", "levels.txt"))
    try:
        chosen = row_range(args.rows, len(table)) if args.rows else list(range(len(table)))
    except argparse.ArgumentTypeError as e:
        ap.error(str(e))
    whole = len(chosen) == len(table)
    towers = os.path.join(args.content, "towers")
    os.makedirs(os.path.join(args.out, "thumbnails"), exist_ok=True)
    plays = {}
    with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
        futures = {pool.submit(play_row, args.crumble, row, seed): (row, seed)
                   for row in chosen for seed in range(1, args.seeds + 1)}
        done = 0
        for f in concurrent.futures.as_completed(futures):
            row, seed = futures[f]
            plays.setdefault(row, []).append(f.result())
            done += 1
            if done % 100 == 0:
                print(f"level-report: {done} of {len(futures)} plays", file=sys.stderr)
        stock = pool.submit(campaign, args.crumble, len(table), 1) if whole else None
        thumbs = {}
        if not args.no_thumbnails:
            tf = {pool.submit(thumbnail, args.crumble, row, os.path.join(args.out, "thumbnails")):
                  row for row in chosen}
            for f in concurrent.futures.as_completed(tf):
                thumbs[tf[f]] = f.result()
        stock = stock.result() if stock else []

    rows = []
    for row in chosen:
        number, tower = table[row]
        results = plays.get(row, [])
        won = [r for r in results if r[0] is not None]
        # A play given up counts as the shots it was given: the median is of
        # every play, not only of those won.
        shots = [r[0] if r[0] is not None else GIVE_UP for r in results] or [GIVE_UP]
        rows.append({
            "level": row + 1, "row": row, "number": number, "tower": tower,
            "blocks": tower_blocks(args.tower_tool, towers, tower),
            "seeds": len(results),
            "median_shots": statistics.median(shots),
            "p10_shots": percentile(shots, 0.1),
            "p90_shots": percentile(shots, 0.9),
            "worst_shots": max(shots),
            "median_seconds": statistics.median([r[2] for r in won]) if won else 0.0,
            "win_rate": len(won) / len(results) if results else 0.0,
            "three_star_share": sum(1 for r in won if r[1] == 3) / len(results) if results else 0.0,
        })
    checks = curve_checks(rows) if whole else row_checks(rows)

    with open(os.path.join(args.out, "levels.json"), "w", encoding="utf-8") as f:
        json.dump({"seeds": args.seeds, "give_up_after": GIVE_UP, "rows": rows,
                   "campaign": [dict(zip(("level", "shots", "stars", "bursts", "rays"), c))
                                for c in stock],
                   "checks": [{"target": c[0], "holds": c[1], "figure": c[2]} for c in checks]},
                  f, indent=1)
    with open(os.path.join(args.out, "levels.csv"), "w", newline="", encoding="utf-8") as f:
        w = csv.DictWriter(f, fieldnames=list(rows[0].keys()))
        w.writeheader()
        w.writerows(rows)
    with open(os.path.join(args.out, "campaign.csv"), "w", newline="", encoding="utf-8") as f:
        w = csv.writer(f)
        w.writerow(["level", "shots", "stars", "bursts", "rays"])
        w.writerows(stock)

    levels = [r["level"] for r in rows]
    fig, ax = plt.subplots(figsize=(11, 4))
    ax.fill_between(levels, [r["p10_shots"] for r in rows], [r["p90_shots"] for r in rows],
                    color="#9ec5f0", alpha=0.6, label="10-90 % of the seeds")
    ax.plot(levels, [r["median_shots"] for r in rows], color="#1f5fa8", marker="o",
            markersize=3, label="median")
    ax.set_xlabel("level")
    ax.set_ylabel("shots to win")
    ax.set_title(f"Shots the built-in player needs, {args.seeds} seeds a level")
    ax.set_xlim(min(levels), max(levels) + (0 if len(levels) > 1 else 1))
    ax.set_ylim(0, max(10, max(r["p90_shots"] for r in rows) + 1))
    ax.grid(alpha=0.3)
    ax.legend(loc="upper left")
    fig.tight_layout()
    fig.savefig(os.path.join(args.out, "shots.png"), dpi=110)
    plt.close(fig)

    fig, ax = plt.subplots(figsize=(11, 3.2))
    if stock:
        ax.plot([c[0] for c in stock], [c[3] for c in stock], color="#e07020", label="bursts")
        ax.plot([c[0] for c in stock], [c[4] for c in stock], color="#7040c0", label="rays")
    ax.set_xlabel("level")
    ax.set_ylabel("held after the level")
    ax.set_title("Special shots held over one campaign (seed 1)" if stock else
                 "Special shots held over one campaign: played only with every row")
    ax.grid(alpha=0.3)
    if stock:
        ax.legend(loc="upper left")
    fig.tight_layout()
    fig.savefig(os.path.join(args.out, "stock.png"), dpi=110)
    plt.close(fig)

    bands = [(lo, lo + 9) for lo in range(1, max(levels) + 1, 10)
             if any(lo <= l <= lo + 9 for l in levels)]
    shares = [statistics.mean(r["three_star_share"] for r in rows if lo <= r["level"] <= hi)
              for lo, hi in bands]
    fig, ax = plt.subplots(figsize=(11, 3.2))
    ax.bar([f"{lo}-{hi}" for lo, hi in bands], [100 * s for s in shares], color="#f0b020")
    ax.set_ylabel("% of plays with three stars")
    ax.set_ylim(0, 100)
    ax.set_title("Three stars by band of ten levels")
    ax.grid(alpha=0.3, axis="y")
    fig.tight_layout()
    fig.savefig(os.path.join(args.out, "stars.png"), dpi=110)
    plt.close(fig)

    cells = []
    for r in rows:
        t = thumbs.get(r["row"])
        img = f'<img src="thumbnails/{t}" alt="">' if t else "<div class=none>no picture</div>"
        cells.append(
            f'<figure>{img}<figcaption><b>{r["level"]}</b> {html.escape(r["tower"])} '
            f'({r["blocks"]})<br>median {r["median_shots"]:g}, worst {r["worst_shots"]}, '
            f'{r["three_star_share"]:.0%} three stars</figcaption></figure>')
    check_rows = "".join(
        f'<tr><td>{html.escape(c[0])}</td><td class={"ok" if c[1] else "no"}>'
        f'{"holds" if c[1] else "does not hold"}</td><td>{html.escape(c[2])}</td></tr>'
        for c in checks)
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
<p>{len(rows)} rows, {args.seeds} seeds each, played by the built-in player headless from a fresh
account at the row; a row not won in {GIVE_UP} shots counts as lost, and as {GIVE_UP} shots in
the figures.{"" if whole else " Only some rows: the curve's checks need every row."} The data:
<a href="levels.csv">levels.csv</a>, <a href="levels.json">levels.json</a>,
<a href="campaign.csv">campaign.csv</a>.</p>
<h2>The curve's targets</h2><table><tr><th>target</th><th></th><th>measured</th></tr>
{check_rows}</table>
<img class=plot src="shots.png" alt="shots per level">
<img class=plot src="stock.png" alt="special shots over a campaign">
<img class=plot src="stars.png" alt="three stars by band">
<h2>Every row</h2><div class=grid>{''.join(cells)}</div>
</body></html>
"""
    with open(os.path.join(args.out, "index.html"), "w", encoding="utf-8") as f:
        f.write(page)
    if not whole:
        for r in rows:
            print(f"level-report: level {r['level']} (row {r['row']}, {r['tower']}): median "
                  f"{r['median_shots']:g} shots, worst {r['worst_shots']}, "
                  f"{r['three_star_share']:.0%} three stars, won {r['win_rate']:.0%}")
    for c in checks:
        print(f"level-report: {'holds' if c[1] else 'DOES NOT HOLD'}: {c[0]} ({c[2]})")
    print(f"level-report: written to {args.out}/index.html")
    return 0 if all(c[1] for c in checks) else 1


if __name__ == "__main__":
    sys.exit(main())
