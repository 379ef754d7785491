#!/usr/bin/env python3
"""The world comparison itself: over a program that, with QUILLAR_PLAIN=1 only, adds a line to
FILE.LST when a file's name starts with DEMO, it reports the worlds that hold such a file,
and shrinks each to that one file with every other option at its plain value, kept with its
recipe. A sanitizer report counts even when every way gives it. Over the real program the
same worlds differ nowhere, and it reports nothing.

  finds_difference_test.py QUILLAR QUILCMD
"""
import json
import os
import re
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import world as worlds  # noqa: E402


def run(quillar, quilcmd, keep, *extra):
    return subprocess.run([sys.executable, os.path.join(HERE, "same_outcome.py"),
                           "--quillar", quillar, "--quilcmd", quilcmd, "--keep", keep,
                           "--jobs", "6", *extra],
                          capture_output=True, text=True, timeout=600)


def main():
    quillar, quilcmd = sys.argv[1:3]
    failures = []

    def check(condition, what):
        if not condition:
            failures.append(what)

    with tempfile.TemporaryDirectory(prefix="quillar-finds-") as top:
        faulty = os.path.join(top, "faulty.sh")
        with open(faulty, "w") as f:
            f.write("#!/bin/sh\n"
                    f'"{os.path.abspath(quillar)}" "$@"\n'
                    "status=$?\n"
                    'if [ -n "$QUILLAR_PLAIN" ] && find . -iname "demo*" | grep -q .; then\n'
                    "  printf 'EXTRA\\r\\n' >> FILE.LST\n"
                    "fi\n"
                    "exit $status\n")
        os.chmod(faulty, 0o755)
        keep = os.path.join(top, "kept")
        # Shrinking stops once the world is as small as it gets; the time allowed only has to
        # be ample for a loaded machine, where a minute is not always enough.
        result = run(faulty, quilcmd, keep, "--worlds", "16", "--shrink-seconds", "240")
        check(result.returncode == 1, f"exit status {result.returncode}, not 1")
        kept = sorted(os.listdir(keep)) if os.path.isdir(keep) else []
        check(kept, "no world kept")
        for name in kept:
            folder = os.path.join(keep, name)
            with open(os.path.join(folder, "world.json")) as f:
                small = json.load(f)
            # One file is left: an upload, or a name taken in BAD, NODESC or COPY.
            left = [u["name"] for u in small["files"] + small["again"]]
            left += [taken_name for _, taken_name in small["taken"]]
            check(len(left) == 1 and left[0].upper().startswith("DEMO"),
                  f"{name}: shrunk to {left}, not one DEMO file")
            check(small["config"] == worlds.CONFIG_DEFAULTS, f"{name}: {small['config']}")
            check(small["index"] is None and small["listing"] is None,
                  f"{name}: an index or listing left")
            with open(os.path.join(folder, "differences.txt")) as f:
                differences = f.read()
            check("plain vs default" in differences and "FILE.LST" in differences
                  and re.search(r"^ *\+.*EXTRA$", differences, re.M),
                  f"{name}: differences say\n{differences}")
            check("comspec vs default" not in differences,
                  f"{name}: a difference the program does not make\n{differences}")
            with open(os.path.join(folder, "recipe.sh")) as f:
                check(left and left[0] in f.read(), f"{name}: the recipe names no {left}")
            check(os.path.exists(os.path.join(folder, "seen", "plain", "run1", "FILE.LST")),
                  f"{name}: what each way gave is not kept")
        check(f"{len(kept)} differing" in result.stdout, "the count of differing worlds")

        # A sanitizer report is a fault even when every way gives it alike.
        reporting = os.path.join(top, "reporting.sh")
        with open(reporting, "w") as f:
            f.write("#!/bin/sh\n"
                    f'"{os.path.abspath(quillar)}" "$@"\n'
                    "status=$?\n"
                    "echo 'world.cc:1:1: runtime error: planted' >&2\n"
                    "exit $status\n")
        os.chmod(reporting, 0o755)
        result = run(reporting, quilcmd, os.path.join(top, "kept-reports"), "--worlds", "2",
                     "--shrink-seconds", "0")
        check(result.returncode == 1 and "default, run 1, fault:" in result.stdout
              and "+world.cc:1:1: runtime error: planted" in result.stdout,
              f"a sanitizer report in every way: {result.stdout}{result.stderr}")

        # The same worlds over the real program: nothing to report, nothing kept.
        keep = os.path.join(top, "kept-real")
        result = run(quillar, quilcmd, keep, "--worlds", "16")
        check(result.returncode == 0 and "0 differing" in result.stdout,
              f"the real program: {result.stdout}{result.stderr}")
        check(not os.path.exists(keep), "a world kept over the real program")

    for failure in failures:
        print("FAILED:", failure)
    print("finds_difference:", "FAILED" if failures else "passed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
