#!/usr/bin/env python3
"""Benchmark of whole QUILLAR runs against the tools a sysop would use instead.

Builds its collections with zip and arj in a temporary directory, runs every side several
times, interleaved, and prints one table of medians and ratios against the targets.
Run it through bench/run.sh, which builds the release binary first.
"""
import argparse
import hashlib
import os
import random
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile
import time

import same_output

HERE = os.path.dirname(os.path.abspath(__file__))
PEERS = os.path.join(HERE, "peers")
LISTED_DATE = 770385600  # 1994-05-31 12:00 UTC, so every listing line has the same date


def dos_lines(lines):
    return b"".join(line.encode() + b"\r\n" for line in lines)


# --- Collections -------------------------------------------------------------------------

# The command that makes an archive of each kind, less its members.
ARCHIVE_COMMANDS = {
    "ZIP": lambda archive: ["zip", "-q", "-X", archive],
    "ARJ": lambda archive: ["arj", "a", "-y", archive],
    "LZH": lambda archive: ["jlha", "aq", archive],  # -lh5-
}


def make_templates(root, kind, count):
    """`count` different archives of about 20 KB, each with a FILE_ID.DIZ of five lines."""
    words = ("disk utility sort clean fast small archive door game menu board "
             "modem upload file list index shareware version update").split()
    templates = []
    for number in range(count):
        source = os.path.join(root, f"{kind}{number}")
        os.makedirs(source)
        diz = [f"BENCH {kind} {number}: a test archive", "Sorts, cleans and lists your files",
               "Works with every kind of board", f"Release {number % 10}.{number % 7}",
               "Shareware, registration is cheap"]
        with open(os.path.join(source, "FILE_ID.DIZ"), "wb") as f:
            f.write(dos_lines(diz))
        text = " ".join(words[(number * 7 + i * i) % len(words)] for i in range(2400))
        with open(os.path.join(source, "README.TXT"), "w") as f:
            f.write(text)
        with open(os.path.join(source, "DATA.BIN"), "wb") as f:
            f.write(os.urandom(15000))
        members = ["FILE_ID.DIZ", "README.TXT", "DATA.BIN"]
        archive = os.path.join(root, f"T{number}.{kind}")
        subprocess.run(ARCHIVE_COMMANDS[kind](archive) + members, cwd=source, check=True,
                       stdout=subprocess.DEVNULL)
        templates.append(archive)
    return templates


def make_megabyte_templates(root, count):
    """`count` different ZIPs of 0.5 to 3 MB, as the CD-ROM collections of the 1990s hold
    them: a FILE_ID.DIZ, text that packs to about three eighths and data that does not
    pack, about twice their size unpacked."""
    rng = random.Random(1994)
    words = ("disk utility sort clean fast small archive door game menu board modem upload "
             "file list index shareware version update the of and to a in is").split()
    templates = []
    for number in range(count):
        source = os.path.join(root, f"MB{number}")
        os.makedirs(source)
        target = rng.randint(500_000, 3_000_000)
        with open(os.path.join(source, "FILE_ID.DIZ"), "wb") as f:
            f.write(dos_lines([f"BENCH MB {number}: a large test archive",
                               "Pictures, sounds and programs of a CD-ROM"]))
        # 0.6 of the archive is packed text, 0.4 data.
        text_bytes = int(target * 0.6 * 2.7)
        text = " ".join(rng.choice(words) + str(rng.randint(0, 99)) for _ in
                        range(text_bytes // 6))
        with open(os.path.join(source, "TEXT.DOC"), "w") as f:
            f.write(text[:text_bytes])
        with open(os.path.join(source, "DATA.BIN"), "wb") as f:
            f.write(rng.randbytes(int(target * 0.4)))
        archive = os.path.join(root, f"M{number}.ZIP")
        subprocess.run(["zip", "-q", "-X", archive, "FILE_ID.DIZ", "TEXT.DOC", "DATA.BIN"],
                       cwd=source, check=True, stdout=subprocess.DEVNULL)
        templates.append(archive)
    return templates


def with_zip_comment(archive, comment):
    """The bytes of a ZIP made without a comment, given `comment` as its archive comment."""
    end = archive.rfind(b"PK\x05\x06")
    if end < 0 or len(archive) != end + 22:
        raise ValueError("not a ZIP without a comment")
    return archive[:end + 20] + struct.pack("<H", len(comment)) + comment


def make_collection(directory, templates, prefix, count):
    """`count` archives named PREFIX0000000.EXT, copies of the templates in turn. A ZIP copy
    gets its name as the archive's comment, so that each has bytes of its own, as the
    archives of a real collection do: a duplicate check by bytes then finds none."""
    os.makedirs(directory)
    extension = os.path.splitext(templates[0])[1]
    zip_bytes = {}
    for number in range(count):
        name = f"{prefix}{number:07d}{extension}"
        path = os.path.join(directory, name)
        template = templates[number % len(templates)]
        if extension.upper() == ".ZIP":
            if template not in zip_bytes:
                with open(template, "rb") as f:
                    zip_bytes[template] = f.read()
            with open(path, "wb") as f:
                f.write(with_zip_comment(zip_bytes[template], name.encode()))
        else:
            shutil.copyfile(template, path)
        os.utime(path, (LISTED_DATE, LISTED_DATE))


def make_index(path, names):
    """A FILE.IDX of `names` lines that match no archive of the collections."""
    with open(path, "wb") as f:
        f.write(b"12345678.123\r\n")
        f.write(dos_lines(f"X{number:07d}.ZIP" for number in range(names)))


def make_identities(path, lines, templates):
    """A .quillar/listed-archives of `lines` identity lines with digests, as runs over many
    years leave it: names that match no archive of the collections, and here and there one
    (under a name of its own) with the bytes of a template, so that the runs over its copies
    find a listed archive with their bytes and read its line back."""
    template_digests = [hashlib.sha256(open(t, "rb").read()).hexdigest() for t in templates]
    every = max(1, lines // len(template_digests))
    with open(path, "wb") as f:
        chunk = []
        for number in range(lines):
            if number % every == 0 and number // every < len(template_digests):
                digest = template_digests[number // every]
            else:
                digest = hashlib.sha256(number.to_bytes(8, "little")).hexdigest()
            chunk.append(f"64768 {5000000 + number} {20000 + number % 997} "
                         f"1700000000{number % 1000000000:09d} X{number:07d}.ZIP sha256={digest}\n")
            if len(chunk) == 10000:
                f.write("".join(chunk).encode())
                chunk = []
        f.write("".join(chunk).encode())


# --- Runs --------------------------------------------------------------------------------

class Run:
    def __init__(self, seconds, max_rss_kib, status):
        self.seconds = seconds
        self.max_rss_kib = max_rss_kib
        self.status = status


LAUNCHER = None  # peak_rss, built into the temporary directory
SPIN = None  # cpu_spin, built beside the launcher


def build_launcher(root):
    global LAUNCHER, SPIN
    LAUNCHER = os.path.join(root, "peak_rss")
    subprocess.run(["cc", "-O2", "-o", LAUNCHER, os.path.join(HERE, "peak_rss.c")], check=True)
    SPIN = os.path.join(root, "cpu_spin")
    subprocess.run(["cc", "-O1", "-o", SPIN, os.path.join(HERE, "cpu_spin.c")], check=True)


def core_spread():
    """How many times as long the slowest usable core takes as the fastest for one loop, each
    core tried in turn: on a shared host the cores' speeds differ from moment to moment, and
    a run's time depends on the core its main thread gets."""
    times = []
    for core in sorted(os.sched_getaffinity(0)):
        out = subprocess.run([SPIN], capture_output=True, text=True, check=True,
                             preexec_fn=lambda core=core: os.sched_setaffinity(0, {core}))
        times.append(float(out.stdout))
    return max(times) / min(times)


def timed(argv, cwd, env=None, stderr_path=os.devnull):
    """Runs a program to its end; wall time, peak resident size of it and its children."""
    report = os.path.join(cwd, "PEAK.RSS")
    # Data left dirty by the set-up or an earlier run would be written out during this run
    # (a sync of FILE.LST commits the file system's journal): write it out before the clock.
    os.sync()
    with open(os.devnull, "wb") as null, open(stderr_path, "wb") as err:
        start = time.perf_counter()
        status = subprocess.call([LAUNCHER, report] + argv, cwd=cwd, env=env, stdout=null,
                                 stderr=err)
        seconds = time.perf_counter() - start
    with open(report) as f:
        max_rss_kib = int(f.read())
    os.remove(report)
    return Run(seconds, max_rss_kib, status)


class Quillar:
    """QUILLAR over one collection, with the run's files in a directory of their own."""

    def __init__(self, binary, root, name, collection, prefix, count, dupcheck, index=None,
                 env=None, identities=None):
        self.binary = binary
        self.directory = os.path.join(root, name)
        self.collection = collection
        self.prefix = prefix.encode()
        self.count = count
        self.index = index
        self.index_bytes = None  # the index given, read at the first cut
        self.identities = identities  # a listed-archives the run starts from
        os.makedirs(self.directory)
        for sub in ("BAD", "NODESC", "COPY"):
            os.makedirs(os.path.join(self.directory, sub))
        config = ["Y", "N", "BAD", "NODESC", dupcheck, "ON", "10", "N", "COPY"]
        with open(os.path.join(self.directory, "QUIL.CFG"), "wb") as f:
            f.write(dos_lines(config))
        with open(os.path.join(self.directory, "QUIL.DAT"), "wb") as f:
            f.write(b"Y\r\n")
        self.env = dict(os.environ)
        self.env.pop("COMSPEC", None)  # the built-in command interpreter
        self.env.pop("QUILLAR_PLAIN", None)
        self.env.update(env or {})

    def __call__(self):
        index = os.path.join(self.directory, "FILE.IDX")
        for leftover in ("FILE.LST", "FILE_ID.DIZ", "!!!!!!!!.TMP", "@@@@@@@@.BAT"):
            path = os.path.join(self.directory, leftover)
            if os.path.exists(path):
                os.remove(path)
        # The identities of the last run's archives: every run starts from the same state.
        own = os.path.join(self.directory, ".quillar")
        if self.identities is None:
            shutil.rmtree(own, ignore_errors=True)
        else:
            self.cut_back_identities(own)
        if self.index is None:
            if os.path.exists(index):
                os.remove(index)
        elif not self.cut_back(index):
            shutil.copyfile(self.index, index)
        stderr_path = os.path.join(self.directory, "stderr.txt")
        # The collection is named relative to the run's directory, as a sysop would type it.
        argument = os.path.relpath(self.collection, self.directory)
        run = timed([self.binary, argument], self.directory, self.env, stderr_path)
        self.check(run, stderr_path)
        return run

    def cut_back_identities(self, own):
        """The identities given, kept from run to run and cut back to their size (a run only
        appends): a fresh copy of 120 MB before every run would keep the disk busy during it."""
        listed = os.path.join(own, "listed-archives")
        size = os.path.getsize(self.identities)
        if os.path.exists(listed) and os.path.getsize(listed) >= size:
            os.truncate(listed, size)
            for name in os.listdir(own):
                if name != "listed-archives":
                    path = os.path.join(own, name)
                    shutil.rmtree(path) if os.path.isdir(path) else os.remove(path)
            return
        shutil.rmtree(own, ignore_errors=True)
        os.makedirs(own)
        shutil.copyfile(self.identities, listed)

    def cut_back(self, index):
        """A run only appends to FILE.IDX: when the file still starts with the index given,
        it is cut back to it. Copying a large index anew before every run wrote megabytes
        just before the clock, and the disk was still busy with them during the run."""
        if self.index_bytes is None:
            with open(self.index, "rb") as f:
                self.index_bytes = f.read()
        try:
            with open(index, "r+b") as f:
                if f.read(len(self.index_bytes)) != self.index_bytes:
                    return False
                f.truncate(len(self.index_bytes))
        except FileNotFoundError:
            return False
        return True

    def check(self, run, stderr_path):
        """A run that did not list every archive measures nothing: say so loudly."""
        listing = os.path.join(self.directory, "FILE.LST")
        data = open(listing, "rb").read() if os.path.exists(listing) else b""
        records = sum(1 for line in data.split(b"\r\n") if line.startswith(self.prefix))
        placeholders = data.count(b"== No Description Found ==")
        left = len(os.listdir(self.collection))
        if records != self.count or placeholders or left != self.count or run.status != 0:
            errors = open(stderr_path, "rb").read()[-400:].decode(errors="replace")
            print(f"  WARNING {os.path.basename(self.directory)}: status {run.status}, "
                  f"{records} of {self.count} listed, {placeholders} without description, "
                  f"{left} archives left; stderr: {errors!r}", file=sys.stderr)


class Peer:
    def __init__(self, root, name, argv_of):
        self.directory = os.path.join(root, name)
        os.makedirs(self.directory)
        self.listing = os.path.join(self.directory, "LIST.TXT")
        self.argv = argv_of(self.listing)

    def __call__(self):
        if os.path.exists(self.listing):
            os.remove(self.listing)
        return timed(self.argv, self.directory)


def measure(sides, runs, label):
    """Runs the sides in turn, `runs` rounds; the runs of each side."""
    results = [[] for _ in sides]
    for round_number in range(runs):
        for side, result in zip(sides, results):
            result.append(side())
        seconds = " ".join(f"{result[-1].seconds:.3f}" for result in results)
        print(f"  {label}: round {round_number + 1} of {runs}: {seconds} s", file=sys.stderr)
    return results


def settle(side, label, tries=10):
    """Runs a side untimed until two runs in a row agree within 15%: the file system is still
    writing out the freshly built collections for a while, and runs that create and delete
    files per archive wait for it."""
    previous = None
    for _ in range(tries):
        seconds = side().seconds
        print(f"  settling with {label}: {seconds:.3f} s", file=sys.stderr)
        if previous is not None and abs(seconds - previous) <= 0.15 * min(seconds, previous):
            return
        previous = seconds


def fastest(runs):
    return min(run.seconds for run in runs)


def median(runs):
    return statistics.median(run.seconds for run in runs)


def megabyte_figures(binary, root, count, runs):
    """Figure 7: QUILLAR over ZIPs of 0.5 to 3 MB against unzip -tqq on every core at once
    (xargs -P over the files); the table's rows."""
    templates = make_megabyte_templates(root, 30)
    directory = os.path.join(root, "MBZIPS")
    make_collection(directory, templates, "M", count)
    megabytes = sum(os.path.getsize(os.path.join(directory, name))
                    for name in os.listdir(directory)) / 1e6
    cores = len(os.sched_getaffinity(0))
    quillar = Quillar(binary, root, "RUNMB", directory, "M", count, "N")
    parallel = Peer(root, "UNZIPPAR", lambda out: [
        "sh", "-c", f"find '{directory}' -name '*.ZIP' -print0 | "
                    f"xargs -0 -P {cores} -n 1 unzip -tqq >/dev/null"])
    settle(quillar, "QUILLAR over the megabyte ZIPs")
    quillar_runs, parallel_runs = measure([quillar, parallel], runs, "megabyte ZIPs")
    against = median(parallel_runs)
    slowest = max(run.seconds for run in quillar_runs)
    rss = max(run.max_rss_kib for run in quillar_runs) / 1024
    return [
        row(f"7a {count} ZIPs ({megabytes:.0f} MB) vs unzip -tqq x{cores}",
            median(quillar_runs), against, median(quillar_runs) / against, 0.35),
        row(f"7b the same, slowest of {runs}", slowest, against, slowest / against, 0.50),
        row(f"7c peak RSS, {count} megabyte ZIPs", rss, 64.0, rss / 64.0, 1.00, "MiB"),
    ]


# --- Table -------------------------------------------------------------------------------

def row(figure, measured, against, ratio, target, unit="s"):
    holds = "yes" if ratio <= target else "NO"
    return (f"{figure:<44} {measured:>10.3f} {against:>10.3f} {ratio:>8.3f} "
            f"{'<= ' + format(target, '.2f'):>8} {holds:>5}  {unit}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--quillar", required=True, help="the QUILLAR binary to measure")
    parser.add_argument("--runs", type=int, default=15, help="rounds of the 2,000-archive figures")
    parser.add_argument("--index-runs", type=int, default=21,
                        help="rounds of the DUPCHECK figure (each run syncs FILE.LST per archive)")
    parser.add_argument("--large-runs", type=int, default=3, help="rounds of the 20,000 run")
    parser.add_argument("--scale", type=float, default=1.0,
                        help="collection sizes times this (below 1 for a quick try)")
    parser.add_argument("--keep", action="store_true", help="keep the temporary directory")
    parser.add_argument("--megabytes-only", action="store_true",
                        help="only figure 7, the collection of megabyte archives")
    parser.add_argument("--megabyte-runs", type=int, default=5,
                        help="rounds of figure 7 (the megabyte archives)")
    args = parser.parse_args()
    binary = os.path.abspath(args.quillar)
    for tool in ("zip", "unzip", "arj", "cc"):
        if shutil.which(tool) is None:
            sys.exit(f"bench: {tool} is not installed")

    small = max(10, int(2000 * args.scale))
    large = max(100, int(20000 * args.scale))
    most = max(250, int(50000 * args.scale))
    arjs = max(10, int(500 * args.scale))
    index_names = max(1000, int(200000 * args.scale))
    huge_names = max(5000, int(1000000 * args.scale))
    huge_identities = max(5000, int(1000000 * args.scale))
    huge_count = max(10, int(200 * args.scale))
    megabyte_count = max(15, int(150 * args.scale))
    started = time.perf_counter()
    load_before = os.getloadavg()[0]
    root = tempfile.mkdtemp(prefix="quillar-bench-")
    try:
        if args.megabytes_only:
            build_launcher(root)
            lines = megabyte_figures(binary, root, megabyte_count, args.megabyte_runs)
            print(f"QUILLAR benchmark: {os.cpu_count()} cores, load average {load_before:.1f} "
                  f"at the start, {os.getloadavg()[0]:.1f} at the end; medians of "
                  f"{args.megabyte_runs} runs")
            print("\n".join(lines))
            return
        print(f"bench: building the collections in {root}", file=sys.stderr)
        build_launcher(root)
        spread_before = core_spread()
        zips = make_templates(root, "ZIP", 40)
        arj_templates = make_templates(root, "ARJ", 20)
        zip_small = os.path.join(root, "ZIPS")
        zip_large = os.path.join(root, "MANYZIPS")
        zip_most = os.path.join(root, "MOSTZIPS")
        arj_dir = os.path.join(root, "ARJS")
        make_collection(zip_small, zips, "Q", small)
        make_collection(zip_large, zips, "Q", large)
        make_collection(zip_most, zips, "Q", most)
        make_collection(arj_dir, arj_templates, "R", arjs)
        huge_short_dir = os.path.join(root, "HUGE1")
        huge_long_dir = os.path.join(root, "HUGE5")
        make_collection(huge_short_dir, zips, "Q", huge_count)
        make_collection(huge_long_dir, zips, "Q", 5 * huge_count)
        huge_index = os.path.join(root, "HUGE.IDX")
        make_index(huge_index, huge_names)
        identities = os.path.join(root, "HUGE.IDS")
        make_identities(identities, huge_identities, zips)
        index = os.path.join(root, "BIG.IDX")
        empty_index = os.path.join(root, "EMPTY.IDX")
        make_index(index, index_names)
        open(empty_index, "wb").close()
        print(f"bench: collections built in {time.perf_counter() - started:.0f} s",
              file=sys.stderr)

        quillar_zip = Quillar(binary, root, "RUNZIP", zip_small, "Q", small, "N")
        shell_loop = Peer(root, "SHELL", lambda out: ["sh", os.path.join(PEERS, "unzip_loop.sh"),
                                                      zip_small, out])
        python_peer = Peer(root, "PYTHON", lambda out: [sys.executable,
                                                        os.path.join(PEERS, "zipfile_peer.py"),
                                                        zip_small, out])
        # One unzip process testing every archive: the floor of the test alone.
        unzip_floor = Peer(root, "UNZIPALL", lambda out: ["unzip", "-tqq",
                                                          os.path.join(zip_small, "*.ZIP")])
        quillar_arj = Quillar(binary, root, "RUNARJ", arj_dir, "R", arjs, "N")
        arj_loop = Peer(root, "ARJLOOP", lambda out: ["sh", os.path.join(PEERS, "arj_loop.sh"),
                                                      arj_dir, out])
        quillar_big_index = Quillar(binary, root, "RUNBIGIX", zip_small, "Q", small, "Y", index)
        quillar_empty_index = Quillar(binary, root, "RUNNOIX", zip_small, "Q", small, "Y",
                                      empty_index)
        quillar_large = Quillar(binary, root, "RUNLARGE", zip_large, "Q", large, "N")
        # The peak memory of 20,000 and 50,000 archives, with the shortcuts and without: what
        # each archive leaves held shows as the difference.
        quillar_most = Quillar(binary, root, "RUNMOST", zip_most, "Q", most, "N")
        plain = {"QUILLAR_PLAIN": "1"}
        plain_large = Quillar(binary, root, "RUNLARGEP", zip_large, "Q", large, "N", env=plain)
        plain_most = Quillar(binary, root, "RUNMOSTP", zip_most, "Q", most, "N", env=plain)
        # A FILE.IDX of a million names over a short and a five times longer run: its load
        # time (against the same runs with an empty index) and the peak memory of both.
        huge_short = Quillar(binary, root, "RUNHUGE1", huge_short_dir, "Q", huge_count, "Y",
                             huge_index)
        huge_long = Quillar(binary, root, "RUNHUGE5", huge_long_dir, "Q", 5 * huge_count, "Y",
                            huge_index)
        empty_short = Quillar(binary, root, "RUNEMPTY1", huge_short_dir, "Q", huge_count, "Y",
                              empty_index)
        # The same short run with the identities of a million archives listed before: the
        # table's reading and the look-ups of each archive's bytes in it.
        history_short = Quillar(binary, root, "RUNHIST1", huge_short_dir, "Q", huge_count, "Y",
                                huge_index, identities=identities)

        settle(quillar_zip, "QUILLAR over the ZIP collection")
        zip_runs, shell_runs, python_runs, floor_runs, dup_empty_runs = measure(
            [quillar_zip, shell_loop, python_peer, unzip_floor, quillar_empty_index], args.runs,
            "ZIP collection")
        # The ZIP collection is run again in the ARJ rounds: the per-archive comparison of the
        # two kinds then does not take a change in the machine's load for a difference.
        quillar_arj_runs, arj_loop_runs, zip_again_runs = measure(
            [quillar_arj, arj_loop, quillar_zip], args.runs, "ARJ collection")
        big_runs, empty_runs = measure([quillar_big_index, quillar_empty_index], args.index_runs,
                                       "DUPCHECK Y")
        huge_short_runs, huge_long_runs, empty_short_runs, history_runs = measure(
            [huge_short, huge_long, empty_short, history_short], args.runs,
            f"{huge_names:,}-name index")
        # The small collection is run again in the same rounds, so that a change in the
        # machine's load between figures does not pass for growth.
        small_again_runs, large_runs = measure([quillar_zip, quillar_large], args.large_runs,
                                               "growth")
        (most_runs,) = measure([quillar_most], 2, f"{most:,} archives")
        plain_large_runs, plain_most_runs = measure([plain_large, plain_most], 1,
                                                    f"{large:,} and {most:,} archives, plain")
        megabyte_rows = megabyte_figures(binary, root, megabyte_count, args.megabyte_runs)
        print("bench: comparing the output with QUILLAR_PLAIN=1", file=sys.stderr)
        differences = same_output.compare(binary, root, zip_small, arj_dir, index, zips,
                                          arj_templates)

        per_arj = median(quillar_arj_runs) / arjs * 1000
        per_zip = median(zip_again_runs) / small * 1000
        per_small = median(small_again_runs) / small * 1000
        per_large = median(large_runs) / large * 1000
        largest_rss = max(run.max_rss_kib for run in large_runs + zip_runs) / 1024
        index_rss = max(run.max_rss_kib for run in big_runs) / 1024
        huge_rss = max(run.max_rss_kib for run in huge_short_runs + huge_long_runs) / 1024
        huge_short_rss = max(run.max_rss_kib for run in huge_short_runs) / 1024
        huge_long_rss = max(run.max_rss_kib for run in huge_long_runs) / 1024
        peak = max(largest_rss, index_rss)
        large_rss = max(run.max_rss_kib for run in large_runs) / 1024
        most_rss = max(run.max_rss_kib for run in most_runs) / 1024
        plain_large_rss = max(run.max_rss_kib for run in plain_large_runs) / 1024
        plain_most_rss = max(run.max_rss_kib for run in plain_most_runs) / 1024
        growth = max(most_rss - large_rss, plain_most_rss - plain_large_rss)
        load_seconds = max(0.0, median(huge_short_runs) - median(empty_short_runs))
        history_rss = max(run.max_rss_kib for run in history_runs) / 1024
        history_seconds = max(0.0, median(history_runs) - median(huge_short_runs))
        whole = median(zip_runs)
        same = all(not differing for _, differing in differences)
        lines = [
            f"QUILLAR benchmark: {os.cpu_count()} cores, "
            f"{len(os.sched_getaffinity(0))} usable, load average {load_before:.1f} at the "
            f"start; medians of {args.runs} runs ({args.index_runs} for DUPCHECK with the "
            f"{index_names:,}-name index, {args.large_runs} for {large:,} archives)",
            f"{'figure':<44} {'QUILLAR':>10} {'against':>10} {'ratio':>8} {'target':>8} "
            f"{'holds':>5}",
            row(f"1a {small:,} ZIPs vs unzip shell loop", whole, median(shell_runs),
                whole / median(shell_runs), 0.10),
            row(f"1b {small:,} ZIPs vs python zipfile", whole, median(python_runs),
                whole / median(python_runs), 0.50),
            row(f"1c {small:,} ZIPs vs one unzip -tqq process", whole, median(floor_runs),
                whole / median(floor_runs), 1.00),
            row(f"2a {arjs:,} ARJs vs arj shell loop", median(quillar_arj_runs),
                median(arj_loop_runs), median(quillar_arj_runs) / median(arj_loop_runs), 0.25),
            row(f"2b per archive: {arjs:,} ARJs vs {small:,} ZIPs", per_arj, per_zip,
                per_arj / per_zip, 1.50, "ms"),
            row(f"3a DUPCHECK Y, empty index vs N", median(dup_empty_runs), whole,
                median(dup_empty_runs) / whole, 1.15),
            row(f"3b DUPCHECK Y: {index_names:,}-name index vs empty", median(big_runs),
                median(empty_runs), median(big_runs) / median(empty_runs), 1.05),
            row(f"4  per archive: {large:,} vs {small:,}", per_large, per_small,
                per_large / per_small, 1.10, "ms"),
            row(f"5  peak RSS, {large:,} run (index run {index_rss:.1f})", peak, 64.0,
                peak / 64.0, 1.00, "MiB"),
            row(f"5b peak RSS, {most:,} run (plain {plain_most_rss:.1f})",
                max(most_rss, plain_most_rss), 64.0, max(most_rss, plain_most_rss) / 64.0, 1.00,
                "MiB"),
            row(f"5c growth {large:,} to {most:,} ({large_rss:.1f} to {most_rss:.1f}, plain "
                f"{plain_large_rss:.1f} to {plain_most_rss:.1f})", growth, 4.0, growth / 4.0,
                1.00, "MiB"),
            row(f"6a {huge_names:,}-name index: peak RSS "
                f"({huge_count}: {huge_short_rss:.0f}, {5 * huge_count}: {huge_long_rss:.0f})",
                huge_rss, 64.0, huge_rss / 64.0, 1.00, "MiB"),
            row(f"6b {huge_names:,}-name index: time to load", load_seconds, 0.15,
                load_seconds / 0.15, 1.00),
            row(f"6c and {huge_identities:,} identities: peak RSS", history_rss, 64.0,
                history_rss / 64.0, 1.00, "MiB"),
            row(f"6d {huge_identities:,} identities: time to load", history_seconds, 0.15,
                history_seconds / 0.15, 1.00),
            *megabyte_rows,
            # The same ratios of the fastest run of each side: what the program costs when
            # nothing else on the machine got in its way. The targets hold on the medians.
            "ratios of the fastest runs: " + ", ".join(
                f"{label} {ratio:.3f}" for label, ratio in (
                    ("1a", fastest(zip_runs) / fastest(shell_runs)),
                    ("1b", fastest(zip_runs) / fastest(python_runs)),
                    ("1c", fastest(zip_runs) / fastest(floor_runs)),
                    ("2a", fastest(quillar_arj_runs) / fastest(arj_loop_runs)),
                    ("2b", fastest(quillar_arj_runs) / arjs
                     / (fastest(zip_again_runs) / small)),
                    ("3a", fastest(dup_empty_runs) / fastest(zip_runs)),
                    ("3b", fastest(big_runs) / fastest(empty_runs)),
                    ("4", fastest(large_runs) / large / (fastest(small_again_runs) / small)))),
            f"same output with QUILLAR_PLAIN=1: {'yes' if same else 'NO'} "
            f"({len(differences)} cases: console, FILE.LST, FILE.IDX, archives, .quillar, command lines)",
        ]
        for label, differing in differences:
            if differing:
                lines.append(f"  DIFFERS {label}: {', '.join(differing)}")
        lines.append(f"whole benchmark: {time.perf_counter() - started:.0f} s; load average "
                     f"{load_before:.1f} before, {os.getloadavg()[0]:.1f} after; the slowest "
                     f"core took {spread_before:.1f} times as long as the fastest for the same "
                     f"loop before, {core_spread():.1f} after")
        print("\n".join(lines))
    finally:
        if args.keep:
            print(f"bench: kept {root}", file=sys.stderr)
        else:
            shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    main()
