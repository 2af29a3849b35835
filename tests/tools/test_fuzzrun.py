#!/usr/bin/env python3
"""tools/fuzzrun.cmake against a stand-in fuzzer: an input that ran out of
time is run again alone and fails the test only if it runs out of time
again; every other failure fails at once with its input kept."""
import os
import subprocess
import sys
import tempfile

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")

# Fuzzing (with -artifact_prefix) it does what MODE says; given one input
# alone it notes its arguments and runs out of time only in "hang".
FAKE = """#!/bin/sh
prefix=
for a in "$@"; do case "$a" in -artifact_prefix=*) prefix="${a#-artifact_prefix=}";; esac; done
if [ -n "$prefix" ]; then
  case "$MODE" in
    pass) exit 0;;
    crash) echo x > "${prefix}crash-1"; exit 1;;
    nothing) exit 1;;
    *) echo x > "${prefix}timeout-1"; exit 70;;
  esac
fi
echo "$@" >> "$(dirname "$0")/alone.txt"
[ "$MODE" = hang ] && exit 70
exit 0
"""

CASES = [
    # mode, passes, input left behind, run again alone
    ("pass", True, None, False),
    ("busy", True, None, True),
    ("hang", False, "timeout-1", True),
    ("crash", False, "crash-1", False),
    ("nothing", False, None, False),
]


def main():
    failures = []
    for mode, passes, left, again in CASES:
        with tempfile.TemporaryDirectory() as d:
            fuzzer = os.path.join(d, "fuzz_fake")
            with open(fuzzer, "w") as f:
                f.write(FAKE)
            os.chmod(fuzzer, 0o755)
            artifacts = os.path.join(d, "artifacts")
            os.mkdir(artifacts)
            run = subprocess.run(
                ["cmake", "-DFUZZER=" + fuzzer, "-DARTIFACTS=" + artifacts, "-DRETRY_SECONDS=120",
                 "-DARGS=-seed=1|-timeout=10|-artifact_prefix=" + artifacts + "/|corpus",
                 "-P", os.path.join(ROOT, "tools", "fuzzrun.cmake")],
                env=dict(os.environ, MODE=mode), capture_output=True, text=True)
            kept = sorted(os.listdir(artifacts))
            alone_file = os.path.join(d, "alone.txt")
            alone = open(alone_file).read() if os.path.exists(alone_file) else ""
            got = (run.returncode == 0, kept, bool(alone))
            want = (passes, [left] if left else [], again)
            if got != want:
                failures.append("%s: passed, kept, run alone = %s, expected %s\n%s%s"
                                % (mode, got, want, run.stdout, run.stderr))
            elif again and not alone.startswith("-timeout=120 "):
                failures.append("%s: run alone as %r" % (mode, alone))
    for f in failures:
        print(f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
