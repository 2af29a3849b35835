#!/usr/bin/env python3
"""tools/fuzzrun.cmake against a stand-in fuzzer: an input that ran out of
time is run again alone, with the memory limits the run was given, and
fails the test only if it runs out of time again; every other failure fails
at once with its input kept. The fuzzer gets its arguments as given, each
whole whatever it holds. Everything is written under the working folder."""
import os
import subprocess
import sys
import tempfile

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")

# Fuzzing (with -artifact_prefix) it notes its arguments, one a line, and
# does what MODE says; given one input alone it notes its arguments and runs
# out of time only in "hang".
FAKE = """#!/bin/sh
prefix=
for a in "$@"; do case "$a" in -artifact_prefix=*) prefix="${a#-artifact_prefix=}";; esac; done
if [ -n "$prefix" ]; then
  printf '%s\\n' "$@" > "$(dirname "$0")/fuzzed.txt"
  case "$MODE" in
    pass) exit 0;;
    crash) echo x > "${prefix}crash-1"; exit 1;;
    nothing) exit 1;;
    *) echo x > "${prefix}timeout-1"; exit 70;;
  esac
fi
printf '%s\\n' "$@" > "$(dirname "$0")/alone.txt"
[ "$MODE" = hang ] && exit 70
exit 0
"""

LIMIT = ["-rss_limit_mb=512"]
CASES = [
    # mode, the run's memory limits, passes, input left behind, run again alone
    ("pass", LIMIT, True, None, False),
    ("busy", LIMIT, True, None, True),
    ("hang", LIMIT, False, "timeout-1", True),
    ("crash", LIMIT, False, "crash-1", False),
    ("nothing", LIMIT, False, None, False),
    ("busy", [], True, None, True),
    ("busy", ["-malloc_limit_mb=64", "-rss_limit_mb=256"], True, None, True),
]


def lines(path):
    return open(path).read().splitlines() if os.path.exists(path) else None


def run_case(d, mode, limits):
    fuzzer = os.path.join(d, "fuzz_fake")
    with open(fuzzer, "w") as f:
        f.write(FAKE)
    os.chmod(fuzzer, 0o755)
    artifacts = os.path.join(d, "artifacts")
    os.mkdir(artifacts)
    # A corpus folder whose name holds a "|" stays one argument.
    args = ["-seed=1", "-timeout=10"] + limits + ["-artifact_prefix=" + artifacts + "/", "corpus|1"]
    run = subprocess.run(
        ["cmake", "-DFUZZER=" + fuzzer, "-DARTIFACTS=" + artifacts, "-DRETRY_SECONDS=120",
         "-DARGS=" + ";".join(args), "-P", os.path.join(ROOT, "tools", "fuzzrun.cmake")],
        env=dict(os.environ, MODE=mode), capture_output=True, text=True)
    return run, args, sorted(os.listdir(artifacts))


def check(mode, limits, passes, left, again):
    with tempfile.TemporaryDirectory(dir=os.getcwd()) as d:
        run, args, kept = run_case(d, mode, limits)
        fuzzed, alone = lines(os.path.join(d, "fuzzed.txt")), lines(os.path.join(d, "alone.txt"))
        label = "%s %s" % (mode, limits)
        got = (run.returncode == 0, kept, alone is not None)
        want = (passes, [left] if left else [], again)
        if got != want:
            return ["%s: passed, kept, run alone = %s, expected %s\n%s%s"
                    % (label, got, want, run.stdout, run.stderr)]
        failures = []
        if fuzzed != args:
            failures.append("%s: fuzzed with %r, expected %r" % (label, fuzzed, args))
        timed_out = os.path.join(d, "artifacts", "timeout-1")
        if again and alone != ["-timeout=120"] + limits + [timed_out]:
            failures.append("%s: run alone as %r" % (label, alone))
        return failures


def main():
    failures = []
    for case in CASES:
        failures += check(*case)
    for f in failures:
        print(f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
