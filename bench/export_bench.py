#!/usr/bin/env python3
"""quilexport over a FILE.LST of 1,000,000 records against `iconv -f CP437 -t UTF-8` over the
same file: median times, their ratio for each format (target at most 1.0) and each side's
peak resident memory (target within 64 MiB), also with identity lines that give every
record its SHA-256.

    bench/export_bench.py [--quilexport build/quilexport] [--records N] [--runs N]
"""

import argparse
import os
import random
import statistics
import subprocess
import sys
import tempfile
import time

FORMATS = ("text", "json", "jsonl", "csv", "html")
BOX = bytes(range(176, 224))  # the shading and box glyphs of code page 437 art


def make_listing(path, records, seed=1994):
    """Records as the listing writes them: one to ten description lines (three on average),
    a quarter of them placeholders, some art among the text."""
    rng = random.Random(seed)
    words = [b"DiskSweep", b"utility", b"BBS", b"shareware", b"v2.1", b"the", b"game", b"ANSI",
             b"\x84ber", b"caf\x82", b"\"quoted\"", b"<tag>", b"&", b"a,b"]
    separator = b" " * 31 + b"| \r\n"
    with open(path, "wb") as out:
        chunk = []
        for i in range(records):
            name = b"F%07d.ZIP" % i
            first = name.ljust(13) + (b"%d" % rng.randint(100, 9_999_999)).rjust(8) + b"  "
            first += b"%02d-%02d-%02d  " % (rng.randint(1, 12), rng.randint(1, 28), rng.randint(0, 99))
            if rng.random() < 0.25:
                chunk.append(first + b"== No Description Found ==\r\n" + separator)
                continue
            lines = []
            for _ in range(min(10, max(1, int(rng.expovariate(1 / 3)) + 1))):
                if rng.random() < 0.2:
                    text = bytes(rng.choice(BOX) for _ in range(rng.randint(10, 45)))
                else:
                    text = b" ".join(rng.choice(words) for _ in range(rng.randint(2, 8)))[:45]
                lines.append(text)
            record = first + lines[0] + b"\r\n"
            record += b"".join(b" " * 31 + b"| " + line + b"\r\n" for line in lines[1:])
            chunk.append(record + separator)
            if len(chunk) >= 10000:
                out.write(b"".join(chunk))
                chunk = []
        out.write(b"".join(chunk))


def make_identities(path, records, seed=1994):
    """An identity line with a SHA-256 for every record's name, in the trailing form."""
    rng = random.Random(seed)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as out:
        for i in range(records):
            out.write("2049 %d %d 1700000000000000000 F%07d.ZIP sha256=%064x\n" %
                      (1000 + i, rng.randint(100, 9_999_999), i, rng.getrandbits(256)))


def timed(launcher, report, command, cwd=None):
    """Seconds and peak resident KiB of one run, its output thrown away. The small launcher
    measures the size: a child of Python starts out with Python's own."""
    with open(os.devnull, "wb") as sink:
        start = time.perf_counter()
        status = subprocess.run([launcher, report] + command, stdout=sink, cwd=cwd).returncode
        seconds = time.perf_counter() - start
    if status != 0:
        sys.exit("failed: %s" % " ".join(command))
    with open(report) as f:
        return seconds, int(f.read())


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--quilexport", default="build/quilexport")
    parser.add_argument("--records", type=int, default=1_000_000)
    parser.add_argument("--runs", type=int, default=7)
    args = parser.parse_args()
    with tempfile.TemporaryDirectory() as work:
        launcher = os.path.join(work, "peak_rss")
        here = os.path.dirname(os.path.abspath(__file__))
        subprocess.run(["cc", "-O2", "-o", launcher, os.path.join(here, "peak_rss.c")], check=True)
        report = os.path.join(work, "rss")
        listing = os.path.join(work, "FILE.LST")
        make_listing(listing, args.records)
        size = os.path.getsize(listing)
        print("FILE.LST: %d records, %.1f MB; %d cores, load %.2f" %
              (args.records, size / 1e6, os.cpu_count(), os.getloadavg()[0]))
        # A working directory whose identities give every record its SHA-256.
        with_digests = os.path.join(work, "digests")
        make_identities(os.path.join(with_digests, ".quillar", "listed-archives"), args.records)
        program = os.path.abspath(args.quilexport)
        sides = {"iconv": (["iconv", "-f", "CP437", "-t", "UTF-8", listing], None)}
        for form in FORMATS:
            sides[form] = ([program, "--format", form, listing], None)
        sides["json+sha"] = ([program, "--format", "json", listing], with_digests)
        times = {name: [] for name in sides}
        memory = {name: 0 for name in sides}
        for _ in range(args.runs):  # the sides take turns, so that a busy moment hits all
            for name, (command, cwd) in sides.items():
                seconds, rss = timed(launcher, report, command, cwd)
                times[name].append(seconds)
                memory[name] = max(memory[name], rss)
        iconv = statistics.median(times["iconv"])
        print("%-8s %9s %9s %9s %12s" % ("side", "median s", "fastest", "x iconv", "peak MiB"))
        for name in sides:
            median = statistics.median(times[name])
            print("%-8s %9.3f %9.3f %9.2f %12.1f" %
                  (name, median, min(times[name]), median / iconv, memory[name] / 1024))
        worst = max(statistics.median(times[f]) for f in FORMATS) / iconv
        peak = max(memory[f] for f in sides if f != "iconv") / 1024
        print("slowest format: %.2f x iconv (target at most 1.0); peak %.1f MiB (within 64)" %
              (worst, peak))
        print("json+sha: JSON with a SHA-256 for each of the 1,000,000 records from the\n"
              "identity lines (reading them is part of its time, not of the figure)")


if __name__ == "__main__":
    main()
