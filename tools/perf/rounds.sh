#!/usr/bin/env bash
# Alternating rounds of tools/perf.sh over several programs, as the
# side-by-side rounds of docs/performance.md are measured:
#
#   bash tools/perf/rounds.sh OUT ROUNDS "perf.sh options" WHO...
#
# WHO is a build folder of ours (label=folder names it), "peer" (the peer
# with its sound on) or "silent" (the peer with -noaudio). Each round runs
# every WHO once, in the order given, so that the load of a shared machine
# falls on all alike; each run's line goes to OUT with the label, the round
# and the load average just before it. At the end the medians of each WHO
# over the rounds are printed (and appended to OUT).
set -euo pipefail
cd "$(dirname "$0")/../.."
[ $# -ge 4 ] || { echo "usage: bash tools/perf/rounds.sh OUT ROUNDS \"perf.sh options\" WHO..." >&2; exit 2; }
OUT=$1 ROUNDS=$2 OPTIONS=$3
shift 3
for r in $(seq "$ROUNDS"); do
  for who in "$@"; do
    label=${who%%=*} what=${who#*=}
    case $what in
      peer) args=(--peer) ;;
      silent) args=(--peer-silent) ;;
      *) args=(--build "$what") ;;
    esac
    load=$(cut -d' ' -f1-3 /proc/loadavg)
    # shellcheck disable=SC2086
    line=$(bash tools/perf.sh --runs 1 "${args[@]}" $OPTIONS 2>&1 | grep ' run 1: ' || echo "no run")
    echo "$label round $r load $load | ${line#* run 1: }" | tee -a "$OUT"
  done
done
# Medians per label of every "name value" figure.
awk -F' [|] ' '
  { split($1, head, " "); label = head[1]; labels[label] = 1
    n = split($2, f, "  ")
    for (i = 1; i <= n; i++) {
      m = split(f[i], w, " "); name = ""; value = ""
      for (j = 1; j <= m; j++) {
        if (w[j] ~ /^[0-9.]+%?$/) { value = w[j]; break }
        name = name (name == "" ? "" : " ") w[j]
      }
      if (value != "") {
        key = label SUBSEP name; v[key, c[key]++] = value + 0
        if (!(name in seen)) { seen[name] = 1; order[++count] = name }
      }
    } }
  END {
    for (label in labels) {
      line = label " median:"
      for (o = 1; o <= count; o++) {
        name = order[o]
        key = label SUBSEP name; k = c[key]; if (!k) continue
        for (i = 0; i < k; i++) a[i] = v[key, i]
        for (i = 1; i < k; i++) { x = a[i]; for (j = i - 1; j >= 0 && a[j] > x; j--) a[j+1] = a[j]; a[j+1] = x }
        line = line "  " name " " a[int(k / 2)]
      }
      print line
    } }' "$OUT" | sort | tee -a "$OUT.medians"
