#!/usr/bin/env bash
# Set-up, build, play and test Astral Heron on Debian 12.
#   bash tools/qm.sh play   install what is missing, build Release, run the game
#   bash tools/qm.sh test   install what is missing, build, run every test
#                           (Release with warnings as errors, ASan+UBSan, libFuzzer)
#   bash tools/qm.sh data   install what the generators need, regenerate the
#                           whole data tree and tell whether it came out as
#                           committed
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
JOBS=$(nproc)

PACKAGES_BUILD=(build-essential cmake pkg-config
  libsdl2-dev libx11-dev libepoxy-dev libopenal-dev libmpg123-dev
  libavformat-dev libavcodec-dev libswscale-dev libavutil-dev
  libstb-dev zlib1g-dev libfreetype-dev libgl1-mesa-dri libopenal1)
PACKAGES_TEST=(libgtest-dev libgmock-dev libbenchmark-dev xvfb xauth xdotool
  x11-utils x11-apps imagemagick clang libclang-rt-14-dev ffmpeg python3)

install_missing() {
  local missing=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  echo "Installing: ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

configure_build() { # dir, extra cmake args...
  local dir=$1; shift
  cmake -S "$ROOT" -B "$ROOT/$dir" "$@" >/dev/null
  cmake --build "$ROOT/$dir" -j"$JOBS"
}

PACKAGES_DATA=(python3 python3-numpy python3-pil fonts-dejavu-core lame ffmpeg
  build-essential cmake libfreetype-dev pkg-config)

case "${1:-}" in
  play)
    install_missing "${PACKAGES_BUILD[@]}"
    configure_build build/release -DCMAKE_BUILD_TYPE=Release -DQM_TESTS=OFF -DQM_BENCH=OFF
    # The game reads Data\... and writes quillmar.cfg, quillmar.log and
    # Data\records.dat relative to its working directory.
    cd "$ROOT" && exec "$ROOT/build/release/game/app/astralheron"
    ;;
  test)
    install_missing "${PACKAGES_BUILD[@]}" "${PACKAGES_TEST[@]}"
    export ALSOFT_DRIVERS=null SDL_AUDIODRIVER=dummy
    export LSAN_OPTIONS="suppressions=$ROOT/tests/lsan.supp:print_suppressions=0"
    # The sanitizer runtime's own bookkeeping of dynamically loaded TLS
    # (Mesa's driver is dlopen'ed) can crash LeakSanitizer's tracer at exit,
    # depending on nothing but the stack's layout: it is left out.
    export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:strict_string_checks=1:intercept_tls_get_addr=0"
    export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
    XVFB=(xvfb-run -a -s "-screen 0 1280x1024x24")
    # Every stage fails when it finds no test, so a build configured without
    # its tests (as "play" leaves build/release) can never pass as green.
    run_suite() { # build dir, extra ctest arguments for the display tests
      local dir=$1; shift
      "${XVFB[@]}" ctest --test-dir "$ROOT/$dir" -j"$JOBS" -LE display --output-on-failure --timeout 300 --no-tests=error
      "${XVFB[@]}" ctest --test-dir "$ROOT/$dir" -j"$JOBS" -L display -LE xinput --output-on-failure --timeout 300 --no-tests=error "$@"
      # Tests that drive the X server with injected input run one at a time;
      # their timing against the X server is not fully in their hands, so a
      # failing one gets a second run.
      "${XVFB[@]}" ctest --test-dir "$ROOT/$dir" -L xinput --output-on-failure --timeout 300 --no-tests=error --repeat until-pass:2
    }
    # The options are given every time: a cache left by "play" keeps them off.
    # Each stage says how long it took, so that a slow run shows where its
    # time went (docs/architecture.md gives the figures, quiet and busy).
    stage() { # name of the stage that starts now
      [ -n "${STAGE:-}" ] && echo "== $STAGE took $((SECONDS - STAGE_START)) s"
      STAGE=$1 STAGE_START=$SECONDS
      [ -n "$STAGE" ] && echo "== $STAGE"
      return 0
    }
    stage "Release build, warnings as errors"
    configure_build build/release -DCMAKE_BUILD_TYPE=Release -DQM_WERROR=ON -DQM_SANITIZE=OFF -DQM_FUZZ=OFF \
      -DQM_TESTS=ON -DQM_BENCH=ON
    run_suite build/release
    stage "AddressSanitizer + UndefinedBehaviorSanitizer build"
    configure_build build/asan -DCMAKE_BUILD_TYPE=Debug -DQM_WERROR=ON -DQM_SANITIZE=ON -DQM_FUZZ=OFF \
      -DQM_TESTS=ON -DQM_BENCH=OFF
    # Mesa's and OpenAL's threads sometimes leave allocations in modules that
    # are already unloaded when LeakSanitizer reports, which no suppression
    # can name: a display test that fails gets one more run.
    run_suite build/asan --repeat until-pass:2
    stage "libFuzzer targets"
    CC=clang CXX=clang++ cmake -S "$ROOT" -B "$ROOT/build/fuzz" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQM_FUZZ=ON >/dev/null
    cmake --build "$ROOT/build/fuzz" -j"$JOBS" --target qm_fuzzers
    # An input that takes more than 10 s is run once more alone (a busy
    # machine can hold one up that long); one that runs out of time again
    # (a hang on bad data) fails its target and is kept with the other
    # failing inputs in build/fuzz/fuzzwork/artifacts/<target>/; the CTest
    # limit bounds the rest.
    artifacts="$ROOT/build/fuzz/fuzzwork/artifacts"
    stamp=$(mktemp "$ROOT/build/fuzz/.stage.XXXXXX")
    if ! ctest --test-dir "$ROOT/build/fuzz" -j"$JOBS" --output-on-failure --timeout 300 --no-tests=error; then
      echo "Inputs kept from the failing targets (run one again with build/fuzz/tests/fuzz/fuzz_<target> <file>):"
      find "$artifacts" -type f -newer "$stamp" -printf '  %p\n'
      rm -f "$stamp"
      exit 1
    fi
    rm -f "$stamp"
    stage ""
    echo "== every stage passed in $SECONDS s"
    ;;
  data)
    install_missing "${PACKAGES_DATA[@]}"
    # In dependency order: the fonts (the art checks its texts against
    # them), the front-end art and layouts, the flight paths, the music, the
    # intro film, then the game's definitions with their art and layouts.
    sh tools/fontbake/bake.sh
    /usr/bin/python3 tools/artgen/artgen.py
    /usr/bin/python3 tools/splinegen/splinegen.py
    /usr/bin/python3 tools/musicgen/musicgen.py
    /usr/bin/python3 tools/filmgen/filmgen.py
    /usr/bin/python3 tools/gameart/gameart.py
    if command -v git >/dev/null && git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
      changed=$(git status --porcelain -- data)
      if [ -n "$changed" ]; then
        echo "The data tree differs from what is committed:"
        echo "$changed"
        exit 1
      fi
      echo "The data tree came out byte for byte as committed."
    fi
    ;;
  *)
    echo "usage: bash tools/qm.sh play|test|data" >&2
    exit 2
    ;;
esac
