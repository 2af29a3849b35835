#!/usr/bin/env bash
# Alternating rounds of tools/perf.sh over several programs, as the
# side-by-side rounds of docs/performance.md are measured:
#
#   bash tools/perf/rounds.sh OUT ROUNDS "perf.sh options" WHO...
#
# WHO is a build folder of ours (label=folder names it), "peer" (the peer
# with its sound on) or "silent" (the peer with -noaudio); after a colon it
# may carry perf.sh options of its own (one=build/release:--threads 1).
# Each round runs every WHO once, in the order given, so that the load of
# a shared machine falls on all alike; each run's line goes to OUT with the
# label, the round and the load average just before it, and the load
# perf.sh ran under (its hogs and cores) to OUT.load. At the end the
# medians of each WHO over the rounds are printed (and appended to
# OUT.medians), then a table ready for docs/performance.md: the medians of
# every WHO and the ratios of the first WHO to each other one (OUT.table).
set -euo pipefail
cd "$(dirname "$0")/../.."
[ $# -ge 4 ] || { echo "usage: bash tools/perf/rounds.sh OUT ROUNDS \"perf.sh options\" WHO..." >&2; exit 2; }
OUT=$1 ROUNDS=$2 OPTIONS=$3
shift 3
for r in $(seq "$ROUNDS"); do
  for who in "$@"; do
    label=${who%%=*} what=${who#*=} own=""
    case $what in *:*) own=${what#*:}; what=${what%%:*} ;; esac
    case $what in
      peer) args=(--peer) ;;
      silent) args=(--peer-silent) ;;
      *) args=(--build "$what") ;;
    esac
    load=$(cut -d' ' -f1-3 /proc/loadavg)
    # shellcheck disable=SC2086
    output=$(bash tools/perf.sh --runs 1 "${args[@]}" $OPTIONS $own 2>&1 || true)
    line=$(grep ' run 1: ' <<<"$output" || echo "no run")
    grep '^load: ' <<<"$output" | sed "s/^/$label round $r /" >>"$OUT.load" || true
    echo "$label round $r load $load | ${line#* run 1: }" | tee -a "$OUT"
  done
done
# Medians per label of every "name value" figure: "label name value" lines.
MEDIANS=$(awk -F' [|] ' '
  { split($1, head, " "); label = head[1]
    if (!(label in seenLabel)) { seenLabel[label] = 1; labels[++nl] = label }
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
    for (l = 1; l <= nl; l++) for (o = 1; o <= count; o++) {
      label = labels[l]; name = order[o]
      key = label SUBSEP name; k = c[key]; if (!k) continue
      for (i = 0; i < k; i++) a[i] = v[key, i]
      for (i = 1; i < k; i++) { x = a[i]; for (j = i - 1; j >= 0 && a[j] > x; j--) a[j+1] = a[j]; a[j+1] = x }
      # The median; of an even count, the mean of the middle two.
      med = k % 2 ? a[int(k / 2)] : (a[k / 2 - 1] + a[k / 2]) / 2
      print label "\t" name "\t" med "\t" k
    } }' "$OUT")
awk -F'\t' '{ line[$1] = line[$1] "  " $2 " " $3 } !($1 in seen) { seen[$1] = 1; order[++n] = $1 }
  END { for (i = 1; i <= n; i++) print order[i] " median:" line[order[i]] }' <<<"$MEDIANS" | tee -a "$OUT.medians"
# The table: a row per figure, a column per WHO, then the first WHO's ratio
# to each other one where less is better.
{
  echo
  echo "Options: \`$OPTIONS\`; $ROUNDS alternating rounds ($*), medians. Load average (1 min) before the runs: $(awk '{ for (i = 1; i <= NF; i++) if ($i == "load") { x = $(i+1) + 0; if (n++ == 0 || x < lo) lo = x; if (x > hi) hi = x } } END { printf "%.1f to %.1f", lo, hi }' "$OUT")."
  [ -s "$OUT.load" ] && echo "perf.sh ran under: $(head -1 "$OUT.load" | sed 's/^[^ ]* round [0-9]* load: //; s/; LP_NUM_THREADS.*//')."
  echo
  awk -F'\t' '
    { if (!($1 in seenLabel)) { seenLabel[$1] = 1; labels[++nl] = $1 }
      if (!($2 in seenName)) { seenName[$2] = 1; names[++nn] = $2 }
      v[$1, $2] = $3 }
    END {
      unit["fps"] = ""; unit["cpu/frame"] = " ms"; unit["cpu s/s"] = " s/s"; unit["main share"] = " %"
      unit["peak RSS"] = " MiB"; unit["heap"] = " MiB"; unit["first frame"] = " ms"; unit["first visible"] = " ms"; unit["idle cpu"] = " s/s"
      lower["cpu/frame"] = lower["cpu s/s"] = lower["peak RSS"] = lower["heap"] = lower["first frame"] = lower["first visible"] = lower["idle cpu"] = 1
      head = "| figure |"; rule = "|---|"
      for (l = 1; l <= nl; l++) { head = head " " labels[l] " |"; rule = rule "---|" }
      for (l = 2; l <= nl; l++) { head = head " " labels[1] " / " labels[l] " |"; rule = rule "---|" }
      print head; print rule
      for (n = 1; n <= nn; n++) {
        name = names[n]; row = "| " name " |"
        for (l = 1; l <= nl; l++) row = row (((labels[l], name) in v) ? sprintf(" %g%s |", v[labels[l], name], unit[name]) : " - |")
        for (l = 2; l <= nl; l++) {
          a = v[labels[1], name]; b = v[labels[l], name]
          row = row ((lower[name] && b > 0 && ((labels[1], name) in v)) ? sprintf(" %.2f |", a / b) : " - |")
        }
        print row
      } }' <<<"$MEDIANS"
} | tee "$OUT.table"
