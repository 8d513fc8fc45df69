#!/usr/bin/env bash
# Runs bench_render RUNS times (default 3) under Xvfb and prints, for each
# part, the median over the runs of its median and 95th-percentile frame,
# and the range of the 95th over the runs.
# The software rasteriser's times vary from run to run on a shared machine:
# the median of a few runs is the figure to quote. To compare builds, name
# them with commas between (BENCH_A,BENCH_B): they run in turn, one run of
# each after the other, so a slow minute of the machine falls on both.
#   bench/render_parts.sh [BENCH[,BENCH...]] [RUNS] [FRAMES]   (taskset -c 0,1 in front for two cores)
set -euo pipefail
IFS=, read -r -a benches <<<"${1:-build/bin/bench_render}"
runs=${2:-3}
frames=${3:-600}
out=$(mktemp)
trap 'rm -f "$out"' EXIT
for ((i = 0; i < runs; ++i)); do
  for ((b = 0; b < ${#benches[@]}; ++b)); do
    xvfb-run -a -s "-screen 0 720x1280x24" "${benches[b]}" "$frames" 2>/dev/null |
      grep 'frames:' | sed "s|^|$b |" >>"$out"
  done
done
builds=$(printf '%s\n' "${benches[@]}")
awk -v runs="$runs" -v builds="$builds" '
  { build = $1; part = $2; for (i = 3; $(i + 1) != "frames:"; ++i) part = part " " $i
    ++i  # past the frame count, at "frames:"
    k = ++n[build, part]; median[build, part, k] = $(i + 2) + 0; p95[build, part, k] = $(i + 5) + 0
    draws[build, part] += $(i + 10); inst[build, part] += $(i + 13)
    if (match($0, /[0-9]+ bytes of mesh data/)) { bytes[build, part] += substr($0, RSTART, RLENGTH) + 0; hasBytes[build, part] = 1 }
    if (match($0, /[0-9]+ components looked at/)) { looked[build, part] += substr($0, RSTART, RLENGTH) + 0; hasLooked[build, part] = 1 }
    if (!(part in seen)) { seen[part] = 1; order[++parts] = part } }
  function mid(a, build, part, k,   v, i, j, t) {
    for (i = 1; i <= k; ++i) v[i] = a[build, part, i]
    for (i = 1; i <= k; ++i) for (j = i + 1; j <= k; ++j) if (v[j] < v[i]) { t = v[i]; v[i] = v[j]; v[j] = t }
    lo = v[1]; hi = v[k]
    return v[int((k + 1) / 2)] }
  END { count = split(builds, name, "\n")
    printf "median of %d runs\n", runs
    for (p = 1; p <= parts; ++p) for (b = 0; b < count; ++b) {
      part = order[p]; k = n[b, part]
      if (!k) continue
      label = count > 1 ? sprintf("%-16s %s:", part, name[b + 1]) : part
      m = mid(median, b, part, k); q = mid(p95, b, part, k)
      printf "%-16s median %6.2f ms, 95th %6.2f ms (%.1f-%.1f over the runs); %5.1f draw calls, %5.1f instances a frame",
        label, m, q, lo, hi, draws[b, part] / k, inst[b, part] / k
      if (hasBytes[b, part]) printf "; %.0f bytes of mesh data sent a frame", bytes[b, part] / k
      if (hasLooked[b, part]) printf "; %.0f components looked at by the gather", looked[b, part] / k
      printf "\n" } }' "$out"
