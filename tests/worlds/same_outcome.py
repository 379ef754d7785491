#!/usr/bin/env python3
"""Runs random worlds four ways (the default mode, QUILLAR_PLAIN=1, COMSPEC naming quilcmd, and
both), each twice over (a run, then a run again on what the first left), and checks that every
way gives the same console bytes, standard error (times and kept-folder names masked), exit
statuses, FILE.LST, FILE.IDX, .quillar, place, bytes and permissions of every file, and the
command lines the outside interpreter received; a sanitizer report or a run that does not end
counts as well, even when every way shows it. A world that differs is shrunk (archives and
options dropped while it still differs) and kept in a folder with a shell recipe.

  same_outcome.py --quillar build/quillar --quilcmd build/quilcmd [--worlds N] [--first SEED]
                  [--seconds S] [--jobs J] [--keep FOLDER] [--replay world.json]

QUILLAR_WORLDS_FEATURES narrows the world features let in (see world.py); all by default.
"""
import argparse
import concurrent.futures
import difflib
import json
import os
import re
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import world as worlds  # noqa: E402

MODES = {
    "default": {},
    "plain": {"QUILLAR_PLAIN": "1"},
    "comspec": {"COMSPEC": True},
    "comspec+plain": {"COMSPEC": True, "QUILLAR_PLAIN": "1"},
}
# A host archiver that hangs is killed after QUILLAR_COMMAND_TIMEOUT, a run after this.
RUN_TIMEOUT = 150
SANITIZER_REPORT = re.compile(rb"ERROR: (AddressSanitizer|LeakSanitizer)|runtime error: ")


class Runner:
    def __init__(self, quillar, quilcmd, scratch):
        self.quillar = os.path.abspath(quillar)
        self.quilcmd = os.path.abspath(quilcmd)
        self.scratch = scratch
        # One logging interpreter for every world, written before any thread starts: a script
        # written while another thread forks can be held open in that child, and running it
        # then fails with "text file busy".
        self.comspec = os.path.join(scratch, "logcmd.sh")
        with open(self.comspec, "w") as f:
            f.write('#!/bin/sh\nprintf "%s\\n" "$*" >>"$QUILLAR_WORLD_COMMANDS"\n'
                    f'exec "{self.quilcmd}" "$@"\n')
        os.chmod(self.comspec, 0o755)

    def run_mode(self, world, mode, top):
        """Both runs of one world in one mode, in `top` (the same path in every mode, since the
        console may show it); what a user could see after each."""
        shutil.rmtree(top, ignore_errors=True)
        os.makedirs(top)
        worlds.write(world, top)
        log = top + ".commands"
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": top, "TZ": "UTC",
               "LANG": "C", "FORCE_COLOR": "1", "QUILLAR_DRIVE_E": top,
               "QUILLAR_WORLD_COMMANDS": log, "QUILLAR_COMMAND_TIMEOUT": "30"}
        for key in ("ASAN_OPTIONS", "UBSAN_OPTIONS"):
            if key in os.environ:
                env[key] = os.environ[key]
        env.update(world.get("env", {}))
        for key, value in MODES[mode].items():
            env[key] = self.comspec if value is True else value
        if os.path.exists(log):
            os.remove(log)
        runs = []
        for number in (1, 2):
            if number == 2:
                worlds.write_files(world, world["again"],
                                   os.path.join(top, worlds.upload_folder(world)))
            status, out, err = self.run_once(world, top, env)
            seen = {"status": status, "console": out, "stderr": mask_stderr(err)}
            # A fault in every way alike is still a fault.
            if SANITIZER_REPORT.search(err):
                seen["fault"] = err
            elif status == "timeout":
                seen["fault"] = b"the run did not end in %d s" % RUN_TIMEOUT
            seen.update(snapshot(top))
            if os.path.exists(log):
                with open(log, "rb") as f:
                    seen["command lines"] = f.read()
            runs.append(seen)
        return runs

    def run_once(self, world, top, env):
        """One run; on a timeout the run and every program it started are killed."""
        process = subprocess.Popen([self.quillar, worlds.argument(world)], cwd=top, env=env,
                                   stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE, start_new_session=True)
        try:
            out, err = process.communicate(timeout=RUN_TIMEOUT)
            return str(process.returncode), out, err
        except subprocess.TimeoutExpired:
            os.killpg(process.pid, signal.SIGKILL)
            out, err = process.communicate()
            return "timeout", out, err

    def differences(self, world, top):
        """The ways in which the modes differ on this world, a list of (modes, run, part, what
        the first gave, what the second gave); and what each mode gave."""
        seen = {mode: self.run_mode(world, mode, top) for mode in MODES}
        found = []
        for mode in MODES:
            for number, parts in enumerate(seen[mode], 1):
                if "fault" in parts:
                    found.append((mode, number, "fault", b"", parts["fault"]))
            # Command lines are only compared between the two ways that have them.
            base = "comspec" if mode == "comspec+plain" else "default"
            if mode == base:
                continue
            for number, (mine, theirs) in enumerate(zip(seen[base], seen[mode]), 1):
                for part in sorted(set(mine) | set(theirs)):
                    if part == "fault" or (part == "command lines" and base == "default"):
                        continue
                    if mine.get(part) != theirs.get(part):
                        found.append((f"{mode} vs {base}", number, part, mine.get(part),
                                      theirs.get(part)))
        return found, seen


def mask_stderr(err):
    err = re.sub(rb"kept[-/]\d{8}-\d{6}-\d+", b"kept-*", err)
    # The closing line ends in the run's time, after the failures and the warnings.
    return re.sub(rb"(failures?|warnings?), \d+(\.\d+)? s\n", rb"\1, * s\n", err)


def snapshot(top):
    """Every file under the world (hidden ones and .quillar included): its place, its
    permissions and its bytes; the identities in .quillar/listed-archives without the device,
    inode and time, which are new in every mode."""
    seen = {}
    kept = 0
    for directory, dirs, files in os.walk(top):
        dirs.sort()
        relative = os.path.relpath(directory, top)
        if re.search(r"(^|/)kept-\d{8}-\d{6}-\d+$", relative):
            kept += 1
        relative = re.sub(r"kept[-/]\d{8}-\d{6}-\d+", "kept-*", relative)
        for name in sorted(files) + [d + "/" for d in dirs if not os.listdir(
                os.path.join(directory, d))]:
            path = os.path.join(directory, name)
            key = os.path.normpath(os.path.join(relative, name)) + ("/" if name[-1:] == "/" else "")
            if name.endswith("/"):
                seen[key] = b"empty folder"
                continue
            mode = stat.S_IMODE(os.lstat(path).st_mode)
            with open(path, "rb") as f:
                data = f.read()
            if key == ".quillar/listed-archives":
                data = b"\n".join(b" ".join(line.split(b" ", 4)[2:3] + line.split(b" ", 4)[4:])
                                  for line in data.split(b"\n"))
            seen[key] = b"%o " % mode + data
    seen["kept folders"] = str(kept)
    return seen


def show(value):
    if value is None:
        return ["(none)"]
    text = value if isinstance(value, str) else value.decode("latin-1")
    return text.splitlines()[:200] if len(text) < 20000 else [f"({len(text)} bytes)"]


def describe(found, limit=4):
    lines = []
    for where, number, part, mine, theirs in found[:limit]:
        lines.append(f"  {where}, run {number}, {part}:")
        mode, _, base = where.partition(" vs ")
        diff = difflib.unified_diff(show(mine), show(theirs), base or "(nothing)", mode,
                                    lineterm="", n=1)
        lines += ["    " + line for line in list(diff)[:14]]
    if len(found) > limit:
        lines.append(f"  ... and {len(found) - limit} more parts")
    return "\n".join(lines)


def signature(found):
    return {(where, part) for where, _, part, _, _ in found}


def shrink(runner, world, found, seen, top, deadline):
    """Drops archives and options one at a time while the world still differs in one of the
    same parts; the smallest world found and its differences."""
    wanted = signature(found)
    progress = True
    while progress and time.time() < deadline:
        progress = False
        for candidate in worlds.smaller(world):
            if time.time() >= deadline:
                break
            now, now_seen = runner.differences(candidate, top)
            if now and signature(now) & wanted:
                world, found, seen, progress = candidate, now, now_seen, True
                break
    return world, found, seen


def keep(folder, world, found, seen, runner):
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "world.json"), "w") as f:
        json.dump(world, f, indent=1)
    with open(os.path.join(folder, "recipe.sh"), "w") as f:
        f.write(worlds.recipe(world, runner.quillar, runner.quilcmd))
    with open(os.path.join(folder, "differences.txt"), "w") as f:
        f.write(describe(found, limit=100) + "\n")
    # What each way gave, part by part, for a closer look.
    for mode, runs in seen.items():
        for number, parts in enumerate(runs, 1):
            where = os.path.join(folder, "seen", mode, f"run{number}")
            os.makedirs(where, exist_ok=True)
            for part, value in parts.items():
                name = re.sub(r"[^A-Za-z0-9.+-]", "_", part)
                with open(os.path.join(where, name), "wb") as f:
                    f.write(value if isinstance(value, bytes) else value.encode())


def check_world(runner, world, keep_root, shrink_seconds):
    """None when every way agrees; else a report of the (shrunk) world."""
    top = os.path.join(runner.scratch, f"w{world['seed']}")
    try:
        found, seen = runner.differences(world, top)
        if not found:
            return None
        small, small_found, seen = shrink(runner, world, found, seen, top,
                                          time.time() + shrink_seconds)
        where = ""
        if keep_root:
            where = os.path.join(keep_root, f"seed-{world['seed']}")
            keep(where, small, small_found, seen, runner)
            where = f" (kept in {where})"
        return (f"world {world['seed']} differs{where}; shrunk from size "
                f"{worlds.size(world)} to {worlds.size(small)}:\n" + describe(small_found))
    finally:
        shutil.rmtree(top, ignore_errors=True)
        if os.path.exists(top + ".commands"):
            os.remove(top + ".commands")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--quillar", required=True)
    parser.add_argument("--quilcmd", required=True)
    parser.add_argument("--worlds", type=int, default=200)
    parser.add_argument("--first", type=int, default=1, help="the first world's seed")
    parser.add_argument("--seconds", type=float, help="run worlds for this long instead")
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 2)
    parser.add_argument("--keep", help="folder for the differing worlds")
    parser.add_argument("--shrink-seconds", type=float, default=60)
    parser.add_argument("--replay", help="run (and shrink) one world saved as world.json")
    args = parser.parse_args()
    for tool in ("arj", "zip"):
        if not shutil.which(tool):
            sys.exit(f"same_outcome: {tool} is not installed (tools/install-packages.sh)")
    features = worlds.enabled_features(os.environ.get("QUILLAR_WORLDS_FEATURES"))
    base = "/dev/shm" if os.access("/dev/shm", os.W_OK) and "TMPDIR" not in os.environ else None
    scratch = tempfile.mkdtemp(prefix="quillar-worlds-", dir=base)
    runner = Runner(args.quillar, args.quilcmd, scratch)
    if args.keep and os.path.isdir(args.keep):
        # The worlds kept by an earlier run would read as found now.
        for name in os.listdir(args.keep):
            if name.startswith("seed-"):
                shutil.rmtree(os.path.join(args.keep, name))
    started = time.time()
    try:
        if args.replay:
            with open(args.replay) as f:
                world = json.load(f)
            report = check_world(runner, world, args.keep, args.shrink_seconds)
            print(report or "no difference")
            return 1 if report else 0
        templates = worlds.Templates()
        reports = []
        count = 0
        with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
            pending = set()
            seed = args.first

            def more():
                if args.seconds is not None:
                    return time.time() - started < args.seconds
                return seed < args.first + args.worlds

            while more() or pending:
                while more() and len(pending) < args.jobs * 2:
                    world = worlds.generate(seed, templates, features)
                    pending.add(pool.submit(check_world, runner, world, args.keep,
                                            args.shrink_seconds))
                    seed += 1
                done, pending = concurrent.futures.wait(
                    pending, return_when=concurrent.futures.FIRST_COMPLETED)
                for future in done:
                    count += 1
                    report = future.result()
                    if report:
                        reports.append(report)
                        print(report, flush=True)
        print(f"same_outcome: {count} worlds from seed {args.first}, {len(reports)} differing, "
              f"{time.time() - started:.1f} s"
              + (f", features: {','.join(sorted(features))}" if features else ""))
        return 1 if reports else 0
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
