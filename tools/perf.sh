#!/usr/bin/env bash
# Frame cost, memory and start-up time of the real game under Xvfb, alone or
# side by side with a peer: Debian's SDL2 shooter "starfighter".
#
#   bash tools/perf.sh [--build DIR] [--runs N] [--seconds S] [--level [N]]
#                      [--fullscreen] [--peer | --peer-silent | --versus]
#                      [--fps N] [--threads N] [--load N] [--cores LIST]
#                      [--load-cores LIST] [--data DIR] [--shots DIR]
#                      [--shaders warm|cold]
#
# Builds nothing: DIR (default build/release) must hold game/app/astralheron
# (and tools/qmpack/qmpack for a level after the first).
# Each run starts the game on a private Xvfb (1280x1024x24, Mesa llvmpipe) in
# a scratch copy of data/, skips the start-up picture with a key, waits for
# the main menu to settle and measures S seconds (default 5) of it; with
# --level it then clicks "New game" and measures the level in play instead;
# --level N (1 to 11) opens level N through "Load game" and the difficulty
# screen, with a records file that unlocks it (made by the qmpack named by
# $QMPACK, by default DIR's; an older build's may not know "scramble").
# Our ships fire by themselves, so a level is busy with shots, hits and
# wrecks without a key. Then it gives the focus to another window and
# measures the idle CPU.
#
# --peer measures starfighter instead (apt-get install starfighter; 800x600,
# its own defaults, a scratch HOME): the title screen, or with --level its
# first mission, reached by keys (Enter past the intro, Enter "Start new
# game", Enter "Start game", Esc past the cut scene, Enter past the
# briefing), six seconds in, its fire key (Ctrl) held through the measured
# seconds so that it fires as ours does. Both games
# make sound (mixed by their audio threads into null outputs: OpenAL
# Soft's null driver for ours, SDL's dummy driver for the peer);
# --peer-silent runs the peer with -noaudio, as earlier rounds did.
# --versus alternates runs of ours, the peer and the silent peer (in that
# order, so that the machine's load falls on all three alike) and prints
# the medians and the ratios ours / peer and ours / silent peer.
# --fps N holds every program measured to at most N presented frames a
# second: the hook sleeps after each present until the next frame is due,
# as a game with a frame cap or a synchronised display would. --threads N
# runs ours with LP_NUM_THREADS=N (llvmpipe's rasterizer threads; 0 draws
# in the calling thread); without it ours chooses, the peer keeps the
# driver's default. --data runs ours on another data folder (an older
# build's); --shots saves a picture of the X screen as each measured window
# starts (with import), to see what was measured.
#
# The load the figures were measured under is printed first. --cores LIST
# pins each program measured and its X server to those cores (taskset
# -c); --load N starts N CPU hogs (stress-ng --cpu N, each spinning on
# arithmetic) for the whole measurement, pinned to --load-cores LIST, by
# default the cores not in --cores (all cores when none are left). With
# --load and no --cores the programs get the lower half of the cores.
#
# Both programs draw through llvmpipe, which compiles its shaders with LLVM
# unless Mesa's shader cache on disk already holds them; compiling costs
# start-up time and a few MiB of peak memory. So both programs always run
# with the same kind of cache: --shaders warm (the default) gives each
# program a cache folder of its own that outlives the call
# (${XDG_CACHE_HOME:-~/.cache}/astralheron-perf/), filled by two unmeasured
# runs the first time a program is measured on that screen; --shaders cold
# gives every run an empty one, as on a program's very first start.
#
# Printed per run and as medians over the runs (default 3):
#   fps            presented frames per second
#   cpu/frame      CPU of all threads (ours, the GL driver's, audio) per frame
#   main share     the main thread's part of that CPU
#   peak RSS       VmHWM at the end of the run
#   heap           bytes in use on the malloc heap at the end of the window
#   first frame    exec to the return of the first SDL_GL_SwapWindow
#   first visible  exec to the return of the first swap that is not all black
#   cpu s/s        CPU-seconds of all threads per second in the window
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
WHO=ours
DATA=data
SHOTS=""
FPS=0
THREADS=""
LOAD=0
CORES=""
LOAD_CORES=""
SHADERS=warm
usage() {
  echo "usage: bash tools/perf.sh [--build DIR] [--runs N] [--seconds S] [--level [N]] [--fullscreen] [--peer | --peer-silent | --versus] [--fps N] [--threads N] [--load N] [--cores LIST] [--load-cores LIST] [--data DIR] [--shots DIR] [--shaders warm|cold]" >&2
  exit 2
}
while [ $# -gt 0 ]; do
  case "$1" in
    --build) BUILD=$2; shift 2 ;;
    --runs) RUNS=$2; shift 2 ;;
    --seconds) SECONDS_MEASURED=$2; shift 2 ;;
    --level)
      LEVEL=1; shift
      if [ $# -gt 0 ] && [[ "$1" =~ ^[0-9]+$ ]]; then LEVEL=$1; shift; fi
      [ "$LEVEL" -ge 1 ] && [ "$LEVEL" -le 11 ] || usage ;;
    --fullscreen) FULLSCREEN=1; shift ;;
    --peer) WHO=peer; shift ;;
    --peer-silent) WHO=silent; shift ;;
    --fps) FPS=$2; shift 2; [[ "$FPS" =~ ^[0-9]+$ ]] || usage ;;
    --threads) THREADS=$2; shift 2; [[ "$THREADS" =~ ^[0-9]+$ ]] || usage ;;
    --load) LOAD=$2; shift 2; [[ "$LOAD" =~ ^[0-9]+$ ]] || usage ;;
    --cores) CORES=$2; shift 2; [[ "$CORES" =~ ^[0-9,-]+$ ]] || usage ;;
    --load-cores) LOAD_CORES=$2; shift 2; [[ "$LOAD_CORES" =~ ^[0-9,-]+$ ]] || usage ;;
    --versus) WHO=versus; shift ;;
    --data) DATA=$2; shift 2 ;;
    --shots) SHOTS=$(mkdir -p "$2" && cd "$2" && pwd); shift 2 ;;
    --shaders) SHADERS=$2; shift 2; [[ "$SHADERS" =~ ^(warm|cold)$ ]] || usage ;;
    *) usage ;;
  esac
done
# Folders may be given relative to the tree or absolute.
case $BUILD in /*) ;; *) BUILD=$ROOT/$BUILD ;; esac
case $DATA in /*) ;; *) DATA=$ROOT/$DATA ;; esac
GAME=$BUILD/game/app/astralheron
PEER=/usr/games/starfighter
if [ $WHO = ours ] || [ $WHO = versus ]; then
  [ -x "$GAME" ] || { echo "no game binary at $GAME (build it first)" >&2; exit 1; }
fi
if [ $WHO != ours ]; then
  [ -x "$PEER" ] || { echo "no peer at $PEER (apt-get install starfighter)" >&2; exit 1; }
fi
for tool in Xvfb xdotool xeyes cc; do
  command -v $tool >/dev/null || { echo "needs $tool" >&2; exit 1; }
done

# The cores of a list such as "0-3,6", one a line.
cores_of() { # list
  python3 -c 'import sys
for part in sys.argv[1].split(","):
    a, _, b = part.partition("-")
    for c in range(int(a), int(b or a) + 1): print(c)' "$1"
}
ALL_CORES=$(nproc --all)
if [ "$LOAD" -gt 0 ] && [ -z "$CORES" ]; then CORES=0-$((ALL_CORES / 2 - 1)); fi
PIN=""
[ -n "$CORES" ] && PIN="taskset -c $CORES"
if [ "$LOAD" -gt 0 ] && [ -z "$LOAD_CORES" ]; then
  LOAD_CORES=$(comm -23 <(seq 0 $((ALL_CORES - 1)) | sort) <(cores_of "$CORES" | sort) | sort -n | paste -sd, -)
  [ -n "$LOAD_CORES" ] || LOAD_CORES=0-$((ALL_CORES - 1))
fi
if [ "$LOAD" -gt 0 ]; then
  command -v stress-ng >/dev/null || { echo "--load needs stress-ng (apt-get install stress-ng)" >&2; exit 1; }
fi

WORK=$(mktemp -d /tmp/qm_perf.XXXXXX)
HOGS=""
trap '[ -n "$HOGS" ] && kill $HOGS 2>/dev/null; wait 2>/dev/null; rm -rf "$WORK"' EXIT
if [ "$LOAD" -gt 0 ]; then
  stress-ng --cpu "$LOAD" --cpu-method int64 --taskset "$LOAD_CORES" --timeout 0 --quiet &
  HOGS=$!
  sleep 2
fi
echo "load: $LOAD CPU hogs${LOAD_CORES:+ on cores $LOAD_CORES}; programs on cores ${CORES:-any} of $ALL_CORES; LP_NUM_THREADS for ours ${THREADS:-its own choice}; load average $(cut -d' ' -f1-3 /proc/loadavg)"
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

key() { # key name, then the pause after it
  xdotool keydown "$1"; sleep 0.15; xdotool keyup "$1"; sleep "${2:-0.5}"
}

# Clicks a window of one of our screens: the cursor goes to the top left
# corner, then to the window's centre (the game moves its cursor by 3/2 of
# the X motion).
click() { # interface file, window
  local cx cy
  read -r cx cy < <(centre "$1" "$2")
  for _ in 1 2 3; do xdotool mousemove_relative -- -400 -400; sleep 0.06; done
  xdotool mousemove_relative -- $((cx * 2 / 3)) $((cy * 2 / 3)); sleep 0.15
  xdotool mousedown 1; sleep 0.15; xdotool mouseup 1
}

# A records file with the default ten pilots that unlocks `levels` levels.
records() { # levels, output file
  local plain=$WORK/records.plain
  python3 - "$1" "$plain" <<'EOF'
import struct, sys
out = struct.pack("<i", int(sys.argv[1]))
for score in range(1000, 99, -100):
    out += struct.pack("<i", 5) + b"Pilot" + struct.pack("<i", score)
open(sys.argv[2], "wb").write(out)
EOF
  "${QMPACK:-$BUILD/tools/qmpack/qmpack}" scramble "$plain" "$2"
}

# The folder of Mesa's shader cache for one run of a program: its own lasting
# one when warm (the silent peer shares the peer's: same shaders), the run's
# own empty one when cold.
SHADER_CACHE=${XDG_CACHE_HOME:-$HOME/.cache}/astralheron-perf
shader_cache() { # ours or peer, run folder
  if [ "$SHADERS" = warm ]; then echo "$SHADER_CACHE/$1"; else echo "$2/shaders"; fi
}

# Starts the program under the hook, drives it to what is measured and
# leaves its pid in $game. Ours:
drive_ours() { # run folder
  local dir=$1 int=$1/data/interface/640x480
  cp -r "$DATA" "$dir/data"
  rm -f "$dir/data/records.dat"
  [ "$LEVEL" -gt 1 ] && records "$LEVEL" "$dir/data/records.dat"
  if [ $FULLSCREEN = 1 ]; then
    printf 'FullScreen 1\r\n' > "$dir/quillmar.cfg"
  fi
  (cd "$dir" && if [ -n "$THREADS" ]; then export LP_NUM_THREADS=$THREADS; fi && MESA_SHADER_CACHE_DIR=$(shader_cache ours "$dir") QM_PERF_OUT=$dir/perf.txt QM_PERF_T0=$(date +%s.%N) QM_PERF_FPS=$FPS ALSOFT_DRIVERS=null SDL_AUDIODRIVER=dummy \
    LD_PRELOAD=$WORK/perfhook.so exec $PIN "$GAME" >"$dir/game.out" 2>&1) &
  game=$!
  win=$(find_window '^Astral Heron$')
  sleep 1.5
  xdotool windowactivate --sync "$win" >/dev/null 2>&1 || true
  # The start-up pictures take a key only at some moments (each stays a
  # while whatever is pressed, and none is skipped while it fades): a key
  # every second for long enough reaches the main menu, which takes no
  # notice of Space.
  for _ in $(seq 10); do key space 1; done
  if [ "$LEVEL" = 1 ]; then
    click "$int/main.int" new_game
    sleep 6
  elif [ "$LEVEL" -gt 1 ]; then
    click "$int/main.int" load_game; sleep 2
    click "$int/load.int" "slot$LEVEL"; sleep 2
    click "$int/select.int" novice
    sleep 6
  fi
}

# The peer, in a scratch HOME so that no saved game or setting carries over;
# silent with -noaudio.
drive_peer() { # run folder, silent (0 or 1)
  local dir=$1 args=()
  [ "$2" = 1 ] && args=(-noaudio)
  mkdir -p "$dir/home"
  (cd "$dir" && HOME=$dir/home XDG_CONFIG_HOME=$dir/home/.config XDG_DATA_HOME=$dir/home/.local/share \
    MESA_SHADER_CACHE_DIR=$(shader_cache peer "$dir") QM_PERF_OUT=$dir/perf.txt QM_PERF_T0=$(date +%s.%N) QM_PERF_FPS=$FPS SDL_AUDIODRIVER=dummy \
    LD_PRELOAD=$WORK/perfhook.so exec $PIN "$PEER" "${args[@]}" >"$dir/game.out" 2>&1) &
  game=$!
  win=$(find_window '^Project: Starfighter$')
  sleep 1.5
  key Return 3
  if [ "$LEVEL" != 0 ]; then
    key Return 1; key Return 3; key Escape 2; key Return 6
  fi
}

find_window() { # name pattern
  local w=""
  for _ in $(seq 100); do
    w=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1 || true)
    [ -n "$w" ] && break; sleep 0.1
  done
  echo "$w"
}

run_once() { # who, run number
  local who=$1 dir=$WORK/$1$2 display
  mkdir -p "$dir"
  display=:$((200 + RANDOM % 500))
  $PIN Xvfb $display -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
  local xvfb=$!
  for _ in $(seq 50); do xdotool -display $display getmouselocation >/dev/null 2>&1 && break; sleep 0.1; done
  export DISPLAY=$display
  local game win
  case $who in
    ours) drive_ours "$dir" ;;
    peer) drive_peer "$dir" 0 ;;
    silent) drive_peer "$dir" 1 ;;
  esac
  # The peer's ship fires only while its key is down; ours always.
  local fire=0
  [ "$who" != ours ] && [ "$LEVEL" != 0 ] && fire=1
  [ $fire = 1 ] && xdotool keydown Control_L
  kill -USR1 $game
  [ -n "$SHOTS" ] && import -window root "$SHOTS/$who$2.png"
  sleep "$SECONDS_MEASURED"; kill -USR2 $game; sleep 0.3
  [ $fire = 1 ] && xdotool keyup Control_L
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
  awk -v hwm="$hwm" -v c0="$c0" -v c1="$c1" -v t0="$t0" -v t1="$t1" -v tick="$tick" -v run="$2" -v who="$who" '
    /^first_frame/ { first = $2 }
    /^first_visible/ { visible = $2 }
    /^window/ { frames = $2; wall = $3; cpu = $4; main = $5; heap = $6 }
    END {
      if (frames == 0) { print who " run " run ": no frames measured"; exit }
      printf "%s run %d: fps %.1f  cpu/frame %.2f ms  cpu s/s %.3f  main share %.0f%%  peak RSS %.1f MiB  heap %.1f MiB  first frame %.0f ms  first visible %.0f ms  idle cpu %.3f s/s\n",
        who, run, frames / wall, cpu * 1000 / frames, cpu / wall, 100 * main / cpu, hwm / 1024, heap / 1048576,
        first * 1000, visible * 1000, (c1 - c0) / tick / (t1 - t0)
    }' "$dir/perf.txt" | tee -a "$WORK/results_$who.txt"
}

# Medians of one program's runs, as "label value" pairs on one line.
medians() { # who
  awk -v who="$1" '
    { for (i = 1; i <= NF; i++) if ($i ~ /^(fps|cpu\/frame|s\/s|share|RSS|heap|frame|visible|cpu)$/ && $(i+1) ~ /^[0-9.]+/) { v[$i, n[$i]++] = $(i+1) + 0 } }
    END {
      split("fps cpu/frame s/s share RSS heap frame visible cpu", order, " ")
      split("fps;cpu/frame ms;cpu s/s;main share %;peak RSS MiB;heap MiB;first frame ms;first visible ms;idle cpu s/s", label, ";")
      printf "%s median of %d runs:", who, NR
      for (k = 1; k <= 9; k++) {
        name = order[k]; m = n[name]; if (!m) continue
        for (i = 0; i < m; i++) a[i] = v[name, i]
        for (i = 1; i < m; i++) { x = a[i]; for (j = i - 1; j >= 0 && a[j] > x; j--) a[j+1] = a[j]; a[j+1] = x }
        printf "  %s %g", label[k], a[int(m / 2)]
      }
      printf "\n"
    }' "$WORK/results_$1.txt"
}

# Ratios ours / another of the figures where less is better.
ratios() { # other
  paste -d'\n' "$WORK/m_ours.txt" "$WORK/m_$1.txt" | awk -v other="$1" '
    { line[NR] = $0 }
    END {
      n1 = split(line[1], a, "  "); split(line[2], b, "  ")
      printf "ratio ours/%s:", other
      for (i = 2; i <= n1; i++) {
        la = a[i]; lb = b[i]; va = la; vb = lb
        sub(/.* /, "", va); sub(/.* /, "", vb); sub(/ [^ ]*$/, "", la)
        if (la ~ /^(cpu\/frame|cpu s\/s|peak RSS|heap|first frame|first visible)/ && vb + 0 > 0) printf "  %s %.2f", la, va / vb
      }
      printf "\n"
    }'
}

# A warm cache is filled once per program and screen by two runs that are
# not counted: the menu's shaders are not all of a level's, and a run that
# is stopped does not always store all it compiled (measured from an empty
# cache: the first run peaked about 6 MiB above the later ones, for both
# programs; a run soon after the filling ones is still at times about 3 MiB
# high, which a third filling run did not prevent).
if [ "$SHADERS" = warm ]; then
  case $WHO in versus) whos="ours peer silent" ;; *) whos=$WHO ;; esac
  for who in $whos; do
    cache=ours
    [ "$who" != ours ] && cache=peer
    marker=$SHADER_CACHE/$cache/.filled-level$LEVEL-fullscreen$FULLSCREEN
    [ "$who" = silent ] && marker=$marker-silent
    [ -e "$marker" ] && continue
    echo "filling the $cache shader cache (two runs, not counted)"
    mkdir -p "$SHADER_CACHE/$cache"
    run_once "$who" fill1 >/dev/null
    run_once "$who" fill2 >/dev/null
    rm -f "$WORK/results_$who.txt"
    touch "$marker"
  done
fi
for r in $(seq "$RUNS"); do
  case $WHO in
    ours | peer | silent) run_once $WHO "$r" ;;
    versus) run_once ours "$r"; run_once peer "$r"; run_once silent "$r" ;;
  esac
done
case $WHO in
  ours | peer | silent) medians $WHO ;;
  versus)
    for who in ours peer silent; do medians $who | tee "$WORK/m_$who.txt"; done
    ratios peer
    ratios silent ;;
esac
