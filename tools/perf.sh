#!/usr/bin/env bash
# Frame cost, memory and start-up time of the real game under Xvfb.
#
#   bash tools/perf.sh [--build DIR] [--runs N] [--seconds S] [--level] [--fullscreen]
#
# Builds nothing: DIR (default build/release) must hold game/app/astralheron.
# Each run starts the game on a private Xvfb (1280x1024x24, Mesa llvmpipe) in
# a scratch copy of data/, skips the start-up picture with a key, waits for
# the main menu to settle and measures S seconds (default 5) of it; with
# --level it then clicks "New game" and measures the level in play instead.
# Then it gives the focus to another window and measures the idle CPU.
# Printed per run and as medians over the runs (default 3):
#   fps            presented frames per second
#   cpu/frame      CPU of all threads (ours, the GL driver's, audio) per frame
#   main share     the main thread's part of that CPU
#   peak RSS       VmHWM at the end of the run
#   heap           bytes in use on the malloc heap at the end of the window
#   first frame    exec to the return of the first SDL_GL_SwapWindow
#   idle cpu       CPU-seconds per second while the window is inactive
# Method and figures: docs/performance.md.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
BUILD=build/release
RUNS=3
SECONDS_MEASURED=5
LEVEL=0
FULLSCREEN=0
while [ $# -gt 0 ]; do
  case "$1" in
    --build) BUILD=$2; shift 2 ;;
    --runs) RUNS=$2; shift 2 ;;
    --seconds) SECONDS_MEASURED=$2; shift 2 ;;
    --level) LEVEL=1; shift ;;
    --fullscreen) FULLSCREEN=1; shift ;;
    *) echo "usage: bash tools/perf.sh [--build DIR] [--runs N] [--seconds S] [--level] [--fullscreen]" >&2; exit 2 ;;
  esac
done
GAME=$ROOT/$BUILD/game/app/astralheron
[ -x "$GAME" ] || { echo "no game binary at $GAME (build it first)" >&2; exit 1; }
for tool in Xvfb xdotool xeyes cc; do
  command -v $tool >/dev/null || { echo "needs $tool" >&2; exit 1; }
done

WORK=$(mktemp -d /tmp/qm_perf.XXXXXX)
trap 'rm -rf "$WORK"' EXIT
cc -O2 -shared -fPIC -o "$WORK/perfhook.so" "$ROOT/tools/perf/perfhook.c" -ldl

# A window's centre in an interface file (name = ..., x, y, width, height).
centre() { # file window
  awk -v want="$2" '
    /^[ \t]*name[ \t]*=/ { sub(/^[^=]*=[ \t]*/, ""); sub(/[ \t\r]+$/, ""); inb = ($0 == want); next }
    inb && /^[ \t]*x[ \t]*=/ { sub(/^[^=]*=/, ""); x = $0 + 0 }
    inb && /^[ \t]*y[ \t]*=/ { sub(/^[^=]*=/, ""); y = $0 + 0 }
    inb && /^[ \t]*width[ \t]*=/ { sub(/^[^=]*=/, ""); w = $0 + 0 }
    inb && /^[ \t]*height[ \t]*=/ { sub(/^[^=]*=/, ""); h = $0 + 0 }
    inb && /^[ \t]*\[\// { print int(x + w / 2), int(y + h / 2); exit }' "$1"
}

run_once() { # run number
  local dir=$WORK/run$1 display
  mkdir -p "$dir"
  cp -r "$ROOT/data" "$dir/data"
  rm -f "$dir/data/records.dat"
  if [ $FULLSCREEN = 1 ]; then
    printf 'FullScreen 1\r\n' > "$dir/quillmar.cfg"
  fi
  display=:$((200 + RANDOM % 500))
  Xvfb $display -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
  local xvfb=$!
  for _ in $(seq 50); do xdotool -display $display getmouselocation >/dev/null 2>&1 && break; sleep 0.1; done
  export DISPLAY=$display
  local out=$dir/perf.txt
  (cd "$dir" && QM_PERF_OUT=$out QM_PERF_T0=$(date +%s.%N) ALSOFT_DRIVERS=null SDL_AUDIODRIVER=dummy \
    LD_PRELOAD=$WORK/perfhook.so exec "$GAME" >"$dir/game.out" 2>&1) &
  local game=$!
  local win=""
  for _ in $(seq 100); do
    win=$(xdotool search --onlyvisible --name '^Astral Heron$' 2>/dev/null | head -1 || true)
    [ -n "$win" ] && break; sleep 0.1
  done
  sleep 1.5
  xdotool windowactivate --sync "$win" >/dev/null 2>&1 || true
  xdotool keydown space; sleep 0.15; xdotool keyup space
  sleep 3
  if [ $LEVEL = 1 ]; then
    read -r cx cy < <(centre "$dir/data/interface/640x480/main.int" new_game)
    for _ in 1 2 3; do xdotool mousemove_relative -- -400 -400; sleep 0.06; done
    xdotool mousemove_relative -- $((cx * 2 / 3)) $((cy * 2 / 3)); sleep 0.15
    xdotool mousedown 1; sleep 0.15; xdotool mouseup 1
    sleep 6
  fi
  kill -USR1 $game; sleep "$SECONDS_MEASURED"; kill -USR2 $game; sleep 0.3
  # Idle: another window takes the focus; nothing is drawn meanwhile.
  xeyes >/dev/null 2>&1 &
  local other=$!
  sleep 0.5
  local eyes
  eyes=$(xdotool search --pid $other 2>/dev/null | tail -1 || true)
  [ -n "$eyes" ] && xdotool windowactivate --sync "$eyes" >/dev/null 2>&1 || xdotool windowfocus "$eyes" >/dev/null 2>&1 || true
  sleep 1
  local t0 t1 c0 c1
  t0=$(date +%s.%N); c0=$(awk '{print $14 + $15}' /proc/$game/stat)
  sleep 3
  t1=$(date +%s.%N); c1=$(awk '{print $14 + $15}' /proc/$game/stat)
  local hwm
  hwm=$(awk '/VmHWM/ {print $2}' /proc/$game/status)
  kill $other 2>/dev/null || true
  kill $game 2>/dev/null || true
  wait $game 2>/dev/null || true
  kill $xvfb 2>/dev/null || true
  wait $xvfb 2>/dev/null || true
  local tick
  tick=$(getconf CLK_TCK)
  awk -v hwm="$hwm" -v c0="$c0" -v c1="$c1" -v t0="$t0" -v t1="$t1" -v tick="$tick" -v run="$1" '
    /^first_frame/ { first = $2 }
    /^window/ { frames = $2; wall = $3; cpu = $4; main = $5; heap = $6 }
    END {
      if (frames == 0) { print "run " run ": no frames measured"; exit }
      printf "run %d: fps %.1f  cpu/frame %.2f ms  main share %.0f%%  peak RSS %.1f MiB  heap %.1f MiB  first frame %.0f ms  idle cpu %.3f s/s\n",
        run, frames / wall, cpu * 1000 / frames, 100 * main / cpu, hwm / 1024, heap / 1048576, first * 1000,
        (c1 - c0) / tick / (t1 - t0)
    }' "$out" | tee -a "$WORK/results.txt"
}

for r in $(seq "$RUNS"); do run_once "$r"; done
awk '
  { for (i = 1; i <= NF; i++) if ($i ~ /^(fps|cpu\/frame|share|RSS|heap|frame|cpu)$/ && $(i+1) ~ /^[0-9.]+/) { v[$i, n[$i]++] = $(i+1) + 0; key[$i] = 1 } }
  END {
    split("fps cpu/frame share RSS heap frame cpu", order, " ")
    split("fps;cpu/frame ms;main share %;peak RSS MiB;heap MiB;first frame ms;idle cpu s/s", label, ";")
    printf "median of %d runs:", NR
    for (k = 1; k <= 7; k++) {
      name = order[k]; m = n[name]; if (!m) continue
      for (i = 0; i < m; i++) a[i] = v[name, i]
      for (i = 1; i < m; i++) { x = a[i]; for (j = i - 1; j >= 0 && a[j] > x; j--) a[j+1] = a[j]; a[j+1] = x }
      printf "  %s %g", label[k], a[int(m / 2)]
    }
    printf "\n"
  }' "$WORK/results.txt"
