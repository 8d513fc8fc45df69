#!/usr/bin/env bash
# Runs bench_render RUNS times (default 3) under Xvfb and prints, for each
# part, the median over the runs of its median and 95th-percentile frame.
# The software rasteriser's times vary from run to run on a shared machine:
# the median of a few runs is the figure to quote.
#   bench/render_parts.sh [BENCH_RENDER] [RUNS] [FRAMES]   (taskset -c 0,1 in front for two cores)
set -euo pipefail
bench=${1:-build/bin/bench_render}
runs=${2:-3}
frames=${3:-600}
out=$(mktemp)
trap 'rm -f "$out"' EXIT
for ((i = 0; i < runs; ++i)); do
  xvfb-run -a -s "-screen 0 720x1280x24" "$bench" "$frames" 2>/dev/null | grep 'frames:' >>"$out"
done
awk -v runs="$runs" '
  { part = $1; for (i = 2; $(i + 1) != "frames:"; ++i) part = part " " $i
    ++i  # past the frame count, at "frames:"
    median[part, ++n[part]] = $(i + 2) + 0; p95[part, n[part]] = $(i + 5) + 0
    draws[part] += $(i + 10); inst[part] += $(i + 13)
    if (!(part in seen)) { seen[part] = 1; order[++parts] = part } }
  function mid(a, part, k,   v, i, j, t) {
    for (i = 1; i <= k; ++i) v[i] = a[part, i]
    for (i = 1; i <= k; ++i) for (j = i + 1; j <= k; ++j) if (v[j] < v[i]) { t = v[i]; v[i] = v[j]; v[j] = t }
    return v[int((k + 1) / 2)] }
  END { printf "median of %d runs\n", runs
    for (p = 1; p <= parts; ++p) { part = order[p]; k = n[part]
      printf "%-16s median %6.2f ms, 95th %6.2f ms; %5.1f draw calls, %5.1f instances a frame\n",
        part, mid(median, part, k), mid(p95, part, k), draws[part] / k, inst[part] / k } }' "$out"
