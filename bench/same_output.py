"""Runs QUILLAR over the benchmark's corpora twice, with its speed-ups and with QUILLAR_PLAIN=1,
and compares digests of everything a user sees: the console bytes, FILE.LST, FILE.IDX, where
every archive ended up (name, size and content of every file of the collection and of BADDIR,
NODESCDIR and COPYDIR) and the command lines an outside COMSPEC receives.
"""
import hashlib
import os
import shutil
import subprocess
import zipfile

LISTED_DATE = 770385600


def dos_lines(lines):
    return b"".join(line.encode() + b"\r\n" for line in lines)


def make_mixed(directory, zip_templates, arj_templates):
    """Sound, damaged and description-less ZIPs and ARJs, a description with control
    characters and long lines, a few names the index already holds."""
    os.makedirs(directory)
    made = []

    def put(name, data):
        path = os.path.join(directory, name)
        with open(path, "wb") as f:
            f.write(data)
        os.utime(path, (LISTED_DATE, LISTED_DATE))
        made.append(name)

    for number in range(24):
        data = open(zip_templates[number % len(zip_templates)], "rb").read()
        if number % 6 == 1:  # a damaged member: the test fails
            data = bytearray(data)
            data[len(data) // 3] ^= 0x55
            data = bytes(data)
        elif number % 6 == 2:  # cut short: no central directory
            data = data[: len(data) // 2]
        put(f"M{number:04d}.ZIP", data)
    for number in range(6):
        path = os.path.join(directory, f"N{number:04d}.ZIP")
        with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as archive:
            archive.writestr("README.TXT", "no description here " * (number + 1))
            if number % 2 == 0:
                archive.writestr("FILE_ID.DIZ", b"\tTabbed\x01 line\r\n\r\n" + b"x" * 70 +
                                 b"\nsplit\nat line feeds\r\n" + b"\x1a after eof")
        os.utime(path, (LISTED_DATE, LISTED_DATE))
        made.append(os.path.basename(path))
    for number in range(8):
        data = open(arj_templates[number % len(arj_templates)], "rb").read()
        if number % 4 == 1:
            data = bytearray(data)
            data[len(data) // 2] ^= 0x55
            data = bytes(data)
        put(f"A{number:04d}.ARJ", data)
    put("PLAIN.TXT", b"not an archive\r\n")
    return made


CONFIGS = {
    # name: (TESTARC, NODESC, DUPCHECK, COPYMODE)
    "test, no-desc moved, dupcheck": ("Y", "Y", "Y", "N"),
    "test, placeholder, no dupcheck": ("Y", "N", "N", "N"),
    "no test, copy mode, dupcheck": ("N", "N", "Y", "Y"),
    "test, copy mode, passed over": ("Y", "Y", "X", "Y"),
}


def tree_digest(top, skip=()):
    digest = hashlib.sha256()
    for directory, dirs, files in os.walk(top):
        # The program's own folder holds device and inode numbers, new for every copy of the
        # corpus: `own_folder_digest` compares what else it holds.
        if ".quillar" in dirs:
            dirs.remove(".quillar")
        dirs.sort()
        for name in sorted(files):
            if name in skip:
                continue
            path = os.path.join(directory, name)
            digest.update(os.path.relpath(path, top).encode() + b"\0")
            digest.update(open(path, "rb").read())
    return digest.hexdigest()


class Case:
    """One corpus and configuration, run in the same directory both ways."""

    def __init__(self, binary, root, label, corpus, config, index=None, comspec=False):
        self.binary = binary
        self.root = root
        self.label = label
        self.corpus = corpus
        self.config = config
        self.index = index
        self.comspec = comspec

    def run(self, plain):
        work = os.path.join(self.root, "SAME")
        shutil.rmtree(work, ignore_errors=True)
        os.makedirs(work)
        collection = os.path.join(work, "UPLOADS")
        shutil.copytree(self.corpus, collection)
        run_dir = os.path.join(work, "RUN")
        for sub in ("BAD", "NODESC", "COPY"):
            os.makedirs(os.path.join(run_dir, sub))
        testarc, nodesc, dupcheck, copymode = self.config
        lines = [testarc, nodesc, "BAD", "NODESC", dupcheck, "ON", "10", copymode, "COPY"]
        with open(os.path.join(run_dir, "QUIL.CFG"), "wb") as f:
            f.write(dos_lines(lines))
        with open(os.path.join(run_dir, "QUIL.DAT"), "wb") as f:
            f.write(b"Y\r\n")
        if self.index:
            shutil.copyfile(self.index, os.path.join(run_dir, "FILE.IDX"))
        env = dict(os.environ)
        env.pop("COMSPEC", None)
        env.pop("QUILLAR_PLAIN", None)
        env["FORCE_COLOR"] = "1"
        if plain:
            env["QUILLAR_PLAIN"] = "1"
        log = os.path.join(work, "COMMANDS.LOG")
        if self.comspec:
            wrapper = os.path.join(work, "logcmd.sh")
            quilcmd = os.path.join(os.path.dirname(self.binary), "quilcmd")
            with open(wrapper, "w") as f:
                f.write(f'#!/bin/sh\nprintf "%s\\n" "$*" >>"{log}"\nexec "{quilcmd}" "$@"\n')
            os.chmod(wrapper, 0o755)
            env["COMSPEC"] = wrapper
        result = subprocess.run([self.binary, "..\\UPLOADS"], cwd=run_dir, env=env,
                                stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        parts = {
            "console": hashlib.sha256(result.stdout).hexdigest(),
            "status": str(result.returncode),
            "FILE.LST": tree_digest_of_file(os.path.join(run_dir, "FILE.LST")),
            "FILE.IDX": tree_digest_of_file(os.path.join(run_dir, "FILE.IDX")),
            "archives": tree_digest(work, skip={"COMMANDS.LOG", "logcmd.sh", "FILE.LST",
                                                "FILE.IDX", "QUIL.CFG", "QUIL.DAT"}),
        }
        parts[".quillar"] = own_folder_digest(os.path.join(run_dir, ".quillar"))
        if self.comspec:
            parts["command lines"] = tree_digest_of_file(log)
        shutil.rmtree(work, ignore_errors=True)
        return parts


def own_folder_digest(folder):
    """The names recorded in .quillar/listed-archives, in order, and the kept files."""
    digest = hashlib.sha256()
    listed = os.path.join(folder, "listed-archives")
    if os.path.exists(listed):
        for line in open(listed, "rb").read().split(b"\n"):
            digest.update(line.split(b" ", 4)[-1] + b"\n")
    if os.path.isdir(folder):
        for entry in sorted(os.listdir(folder)):
            path = os.path.join(folder, entry)
            if entry.startswith("kept-") and os.path.isdir(path):
                digest.update(b"kept " + tree_digest(path).encode())
    return digest.hexdigest()


def tree_digest_of_file(path):
    if not os.path.exists(path):
        return "missing"
    return hashlib.sha256(open(path, "rb").read()).hexdigest()


def compare(binary, root, zip_collection, arj_collection, index, zip_templates, arj_templates):
    """Every case run both ways; a list of (label, differing parts)."""
    mixed = os.path.join(root, "MIXED")
    make_mixed(mixed, zip_templates, arj_templates)
    mixed_index = os.path.join(root, "MIXED.IDX")
    with open(mixed_index, "wb") as f:
        f.write(dos_lines(["12345678.123", "M0003.ZIP", "N0001.ZIP", "M0003.ZIP", "A0002.ARJ"]))
    cases = [
        Case(binary, root, "ZIP collection", zip_collection, ("Y", "N", "N", "N")),
        Case(binary, root, "ZIP collection, 200,000-name index", zip_collection,
             ("Y", "N", "Y", "N"), index),
        Case(binary, root, "ARJ collection", arj_collection, ("Y", "N", "N", "N")),
    ]
    for label, config in CONFIGS.items():
        cases.append(Case(binary, root, f"mixed: {label}", mixed, config, mixed_index))
    cases.append(Case(binary, root, "mixed through COMSPEC", mixed, ("Y", "Y", "Y", "N"),
                      mixed_index, comspec=True))
    differences = []
    for case in cases:
        fast = case.run(plain=False)
        plain = case.run(plain=True)
        differing = [part for part in fast if fast[part] != plain[part]]
        differences.append((case.label, differing))
    return differences
