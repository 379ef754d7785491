"""Random worlds for whole runs: a working directory with QUIL.CFG, QUIL.DAT, perhaps FILE.IDX
and FILE.LST, and an upload directory of ZIP and ARJ archives (sound, cut, with a flipped byte,
with and without FILE_ID.DIZ), case twins, long and odd host names, hidden and read-only files,
non-archives and a folder. A world is plain data: it can be written out, shrunk, and saved as
JSON or as a shell recipe that makes it again.
"""
import base64
import copy
import io
import os
import random
import shlex
import subprocess
import tempfile
import time
import zipfile

# 05-31-94 10:00 UTC: archives carry an old date unless the world is of fresh uploads.
OLD_DATE = 770385600

# World features that once made the ways of running differ, each kept apart so that a world
# can be made without it while a difference is tracked down: QUILLAR_WORLDS_FEATURES names the
# ones to let in (comma-separated, "all", or "none"); unset or empty, all of them.
GATED_FEATURES = {
    # case twins (two host names for one DOS name, in one run or across the two) with
    # DUPCHECK Y: one way records an identity under an alias that no longer resolves
    "case-twins-with-dupcheck",
    # a duplicate that cannot be deleted (read-only, hidden, a folder): the next archive is
    # then not recorded in one way
    "undeletable-duplicate",
    # .quillar made a plain file
    "own-folder-file",
    # the working directory scanned with DIR /W, whose columns make FILE.LST and QUIL.DAT
    # read as archives that are listed and recorded while FILE.LST still grows
    "own-files-listed",
    # a read-only FILE.IDX: one way leaves the archive's identity in .quillar, the other not
    "read-only-index",
}


def enabled_features(text):
    names = {name.strip() for name in (text or "").split(",") if name.strip()}
    if not names or "all" in names:
        return set(GATED_FEATURES)
    if names == {"none"}:
        return set()
    unknown = names - GATED_FEATURES
    if unknown:
        raise SystemExit(f"unknown world features: {', '.join(sorted(unknown))} "
                         f"(known: {', '.join(sorted(GATED_FEATURES))})")
    return names


def crlf(lines):
    return b"".join(line.encode("latin-1") + b"\r\n" for line in lines)


class ArjTemplates:
    """ARJ archives made once with the host `arj`: with and without a description, stored and
    packed, and a few member sets."""

    def __init__(self):
        self.archives = []  # (label, bytes)
        with tempfile.TemporaryDirectory(prefix="quillar-arj-") as top:
            bodies = [
                ("FILE_ID.DIZ", b"ARJ Tool 1.0 - packs things\r\nSecond line\r\n"),
                ("file_id.diz", b"\tlower-case name\x07\r\n" + b"w" * 60 + b"\r\n"),
                ("FILE_ID.DIZ", b"single line with no end"),
                ("FILE_ID.DIZ", b""),
                # more than an archive's members held in memory
                ("FILE_ID.DIZ", b"".join(b"line %05d of a long description\r\n" % n
                                         for n in range(400))),
            ]
            payload = b"".join(bytes([32 + (n * 7) % 90]) for n in range(3000))
            number = 0
            for method in ("-m0", "-m1", "-m4"):
                for diz in [None] + bodies:
                    number += 1
                    folder = os.path.join(top, f"t{number}")
                    os.makedirs(folder)
                    members = ["README.TXT", "DATA.BIN"]
                    with open(os.path.join(folder, "README.TXT"), "wb") as f:
                        f.write(b"read me\r\n" * (number % 5 + 1))
                    with open(os.path.join(folder, "DATA.BIN"), "wb") as f:
                        f.write(payload[: 200 * number] * (20 if number % 4 == 0 else 1))
                    if diz is not None:
                        with open(os.path.join(folder, diz[0]), "wb") as f:
                            f.write(diz[1])
                        members.insert(number % 2, diz[0])
                    subprocess.run(["arj", "a", "-y", method, "T.ARJ"] + members, cwd=folder,
                                   check=True, stdout=subprocess.DEVNULL)
                    label = f"arj {method}, " + (f"{diz[0]} of {len(diz[1])} bytes"
                                                 if diz else "no description")
                    with open(os.path.join(folder, "T.ARJ"), "rb") as f:
                        self.archives.append((label, f.read()))


class ZipTemplates:
    """ZIP archives made once with the host `zip`, in shapes Python's zipfile does not write:
    encrypted members, a stored link, an archive comment, Zip64 records, folder entries."""

    def __init__(self):
        self.archives = []  # (label, bytes)
        with tempfile.TemporaryDirectory(prefix="quillar-zip-") as top:
            with open(os.path.join(top, "FILE_ID.DIZ"), "wb") as f:
                f.write(b"Made by zip\r\nwith a second line\r\n")
            with open(os.path.join(top, "README.TXT"), "wb") as f:
                f.write(b"read me\r\n" * 40)
            os.makedirs(os.path.join(top, "DOCS"))
            with open(os.path.join(top, "DOCS", "NOTE.TXT"), "wb") as f:
                f.write(b"a note\r\n")
            os.symlink("README.TXT", os.path.join(top, "LINK.TXT"))
            shapes = [
                ("encrypted", ["-P", "secret"], ["FILE_ID.DIZ", "README.TXT"]),
                ("description encrypted alone", [], ["README.TXT"]),
                ("a stored link", ["-y"], ["FILE_ID.DIZ", "LINK.TXT"]),
                ("Zip64 records", ["-fz"], ["FILE_ID.DIZ", "README.TXT"]),
                ("folder entries", ["-r"], ["FILE_ID.DIZ", "DOCS"]),
                ("stored, no description", ["-0"], ["README.TXT", "DOCS/NOTE.TXT"]),
            ]
            for number, (label, options, members) in enumerate(shapes):
                archive = os.path.join(top, f"t{number}.zip")
                subprocess.run(["zip", "-q", "-X"] + options + [archive] + members, cwd=top,
                               check=True)
                if label == "description encrypted alone":
                    subprocess.run(["zip", "-q", "-X", "-P", "secret", archive, "FILE_ID.DIZ"],
                                   cwd=top, check=True)
                if label == "Zip64 records":
                    subprocess.run(["zip", "-q", "-z", archive], cwd=top, check=True,
                                   input=b"an archive comment\n.\n")
                with open(archive, "rb") as f:
                    self.archives.append((f"zip by the zip tool, {label}", f.read()))


def random_description(r):
    """FILE_ID.DIZ text: plain lines, control characters, tabs, code page 437 bytes, long
    lines, lone line feeds, an end-of-file mark, many lines or none."""
    shape = r.random()
    if shape < 0.05:
        return b""
    lines = []
    for _ in range(r.choice([1, 1, 2, 3, 5, 12, 20, 300])):
        length = r.choice([0, 5, 20, 44, 45, 46, 80])
        pool = b"abcdefghijklmnopqrstuvwxyz ABCDEFGHIJ0123456789-.!"
        if r.random() < 0.3:
            pool += b"\t\x01\x07\x1b\xb0\xc9\xcd\xbb\x81\xe1"
        lines.append(bytes(r.choice(pool) for _ in range(length)))
    ends = r.choice([b"\r\n", b"\r\n", b"\n", b"\r"])
    text = ends.join(lines)
    if r.random() < 0.5:
        text += ends
    if r.random() < 0.1:
        text += b"\x1a after the end"
    return text


def make_zip(r):
    """A ZIP archive of one to four members, perhaps with a description; (label, bytes)."""
    method = r.choice([zipfile.ZIP_STORED, zipfile.ZIP_DEFLATED, zipfile.ZIP_DEFLATED,
                       zipfile.ZIP_BZIP2, zipfile.ZIP_LZMA])
    members = []
    for number in range(r.randint(1, 3)):
        size = r.choice([0, 10, 300, 5000, 5000, 30000])
        members.append((f"PART{number}.TXT",
                        bytes(r.choice(b"abcdefgh \r\n") for _ in range(size))))
    diz_name = r.choice([None, None, "FILE_ID.DIZ", "FILE_ID.DIZ", "FILE_ID.DIZ",
                         "file_id.diz", "DOCS/FILE_ID.DIZ"])
    if diz_name:
        members.insert(r.randint(0, len(members)), (diz_name, random_description(r)))
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w", method) as archive:
        for name, data in members:
            info = zipfile.ZipInfo(name, date_time=(1994, 5, 31, 10, 0, 0))
            info.compress_type = method
            archive.writestr(info, data)
    names = {zipfile.ZIP_STORED: "stored", zipfile.ZIP_DEFLATED: "deflated",
             zipfile.ZIP_BZIP2: "bzip2", zipfile.ZIP_LZMA: "lzma"}
    label = f"zip {names[method]}, {len(members)} members" + (
        f", description {diz_name}" if diz_name else ", no description")
    return label, buffer.getvalue()


def damage(r, label, data, flip=True):
    """Sound most often; else cut short, a byte flipped, or junk after the end."""
    fate = r.random()
    if fate < 0.6 or len(data) < 4:
        return label, data
    if fate < 0.75 or not flip:
        cut = r.randint(1, len(data) - 1)
        return f"{label}, cut to {cut} bytes", data[:cut]
    if fate < 0.92:
        at = r.randrange(len(data))
        flipped = bytearray(data)
        flipped[at] ^= 1 << r.randrange(8)
        return f"{label}, byte {at} flipped", bytes(flipped)
    return f"{label}, junk after the end", data + b"JUNK" * r.randint(1, 20)


STEMS = ["GAME", "UTIL", "TOTAL", "DEMO", "PAK1995", "A", "X_Y", "12345678"]
ODD_STEMS = ["Cool Game Pack 1995", "total", "Total", "verylongname", "x.y", "a%b", "-dash",
             "\u00fcber", "two  blanks", "TOTAL~1", "semi;colon", "Util", "a+b", "UP&DOWN"]


class Templates:
    """The archives made with outside tools, once for every world."""

    def __init__(self):
        self.arjs = ArjTemplates()
        self.zips = ZipTemplates()


def random_name(r, kind):
    ext = {"zip": ["ZIP", "ZIP", "zip", "ARJ", "Zip"], "arj": ["ARJ", "ARJ", "arj", "ZIP"],
           "text": ["TXT", "ZIP", "ARJ", "", "DIZ"], "empty": ["ZIP", "ARJ", "LST"],
           "folder": ["ZIP", "", "ARJ"]}[kind]
    stem = r.choice(STEMS) if r.random() < 0.6 else r.choice(ODD_STEMS)
    if r.random() < 0.08:
        stem = "." + stem  # hidden on the DOS side
    extension = r.choice(ext)
    return f"{stem}.{extension}" if extension else stem


def random_file(r, templates, name=None):
    kind = r.choice(["zip"] * 6 + ["arj"] * 3 + ["text", "empty", "folder"])
    plan = {"kind": kind, "name": name or random_name(r, kind), "read_only": False}
    if kind == "zip":
        label, data = make_zip(r) if r.random() < 0.85 else r.choice(templates.zips.archives)
        # Debian's unzip can spin for ever over bzip2 data with a byte flipped: such
        # archives are only ever cut short.
        plan["label"], data = damage(r, label, data, flip="bzip2" not in label)
    elif kind == "arj":
        plan["label"], data = damage(r, *r.choice(templates.arjs.archives))
    elif kind == "text":
        plan["label"], data = "not an archive", b"just some text\r\n" * r.randint(1, 3)
    elif kind == "empty":
        plan["label"], data = "empty file", b""
    else:
        plan["label"], data = "a folder holding one archive", make_zip(r)[1]
    plan["data"] = base64.b64encode(data).decode()
    plan["read_only"] = kind != "folder" and r.random() < 0.12
    return plan


def twin_name(r, name):
    """Another host name for the same DOS name: the same letters in another case."""
    stem, dot, ext = name.partition(".")
    choices = [name.lower(), name.upper(), stem.capitalize() + dot + ext.lower()]
    choices = [c for c in choices if c != name]
    return r.choice(choices) if choices else name.swapcase()


def dos_guess(name):
    """The name as an index line would hold it: upper case, as DOS shows an 8.3 name."""
    return name.upper()


CONFIG_CHOICES = {
    "TESTARC": ["Y"] * 5 + ["N", "y"],
    "NODESC": ["Y", "Y", "N", "N", "N", "X"],
    "BADDIR": ["BAD"] * 8 + ["E:\\BAD", "NOBAD", "QUIL.DAT"],
    "NODESCDIR": ["NODESC"] * 8 + ["E:\\NODESC", "NONODESC", "BAD", "UP"],
    "DUPCHECK": ["Y"] * 4 + ["N"] * 2 + ["X"],
    "DIRSWITCH": ["ON"] * 6 + ["OD", "OS", "OE", "O-N", "O-D", "OG", "O", "A", "AH", "A-D",
                              "ON /A", "L", "ON /L", "P", "H", "W", "S", "B", "X", "", "OND"],
    "MAXDIZ": ["10"] * 5 + ["3", "0", "1", "16383", "abc", "45", "010"],
    "COPYMODE": ["N"] * 6 + ["Y", "Y"],
    "COPYDIR": ["COPY"] * 5 + ["NOCOPY", "E:\\COPY", "UP", "."],
}
CONFIG_DEFAULTS = {"TESTARC": "Y", "NODESC": "N", "BADDIR": "BAD", "NODESCDIR": "NODESC",
                   "DUPCHECK": "N", "DIRSWITCH": "ON", "MAXDIZ": "10", "COPYMODE": "N",
                   "COPYDIR": "COPY"}
ARGUMENTS = ["UP"] * 8 + ["up", ".\\UP", "E:\\UP", "UP\\", "E:UP", "NOSUCH", "UP\\*.ZIP",
                          ".", "E:\\"]
# Work files a run may find left from before: name, bytes.
STALE_FILES = {"FILE_ID.DIZ": b"A description left from before\r\n",
               "!!!!!!!!.TMP": b" Volume in drive C has no label\r\nOLD      ZIP   1 05-31-94\r\n",
               "@@@@@@@@.BAT": b"@ECHO OFF\r\nECHO left from before\r\n"}


def upload_folder(world):
    """Where the uploads are written: UP, or the working directory when it is the one scanned."""
    if world["argument"] in (".", "E:\\"):
        return ""
    return "/".join(["UP"] + levels(world))


def levels(world):
    """The folders the uploads sit in below UP: deep enough, they make a command line longer
    than DOS allows."""
    return [f"LEVEL{number:03d}" for number in range(world.get("depth", 0))]


def argument(world):
    """The directory to scan, as the program is given it."""
    if world["argument"] in ("UP", "E:\\UP"):
        return "\\".join([world["argument"]] + levels(world))
    return world["argument"]


def generate(seed, templates, features=frozenset()):
    """The world of one seed; the same seed gives the same world."""
    r = random.Random(seed)
    world = {"seed": seed, "features": sorted(features)}
    world["config"] = {key: r.choice(values) for key, values in CONFIG_CHOICES.items()}
    world["folders"] = [d for d in ("BAD", "NODESC", "COPY") if r.random() < 0.92]
    world["dat"] = r.choice(["Y", "Y", "Y", "N", None])
    world["argument"] = r.choice(ARGUMENTS)
    world["depth"] = r.choice([0] * 30 + [1, 3, 7, 8, 9, 12])
    world["fresh"] = r.random() < 0.15  # archives dated now, as uploads just made
    if world["fresh"] and "D" in world["config"]["DIRSWITCH"].upper().replace("/A-D", ""):
        # Date order among files of now and folders changed during the run would hang on
        # which side of a 2-second step each change fell.
        world["config"]["DIRSWITCH"] = "ON"
    count = r.randint(0, 8)
    if r.random() < 0.06:
        count = r.randint(20, 60)  # enough for the look-ahead to run ahead
    elif r.random() < 0.004:
        count = r.randint(505, 520)  # more than one group of records
    files = [random_file(r, templates) for _ in range(count)]
    if files and r.random() < 0.3:
        files.append(random_file(r, templates, twin_name(r, r.choice(files)["name"])))
    world["files"] = files
    world["index"] = None
    if r.random() < 0.45:
        names = [dos_guess(f["name"]) for f in files if r.random() < 0.4]
        # Lines as other tools or hands leave them: lower case, a trailing blank, empty.
        names = [r.choice([n, n, n, n.lower(), n + " ", ""]) for n in names]
        names += r.sample(["OTHER.ZIP", "GAME.ZIP", "OLD.ARJ", "total.zip"], r.randint(0, 2))
        r.shuffle(names)
        if r.random() < 0.8:
            names.insert(0, "12345678.123")
        world["index"] = {"names": names, "ends": r.choice(["\r\n"] * 4 + ["\n"]),
                          "filler": r.choice([0] * 8 + [3000, 40000]),
                          "filler_first": r.random() < 0.5}
    world["listing"] = None
    if r.random() < 0.25:
        world["listing"] = ["OLD.ZIP           100  01-01-94  An older record",
                            "                               | "][: r.randint(1, 2)]
    world["stale"] = {name: r.random() < 0.3 for name in STALE_FILES if r.random() < 0.07}
    # The program's own files read-only, or a work file's name taken by a folder.
    world["locked"] = [name for name in ("FILE.IDX", "FILE.LST", "QUIL.DAT")
                       if r.random() < 0.03]
    world["work_folders"] = [name for name in STALE_FILES if r.random() < 0.02]
    world["env"] = {}
    if r.random() < 0.1:
        world["env"]["QUILLAR_DIZ_LIMIT"] = r.choice(["0", "20", "100"])
    if r.random() < 0.05:
        world["env"]["NO_COLOR"] = "1"
    # Names already taken in the folders archives are moved or copied into.
    world["taken"] = []
    if files and r.random() < 0.15:
        for _ in range(r.randint(1, 3)):
            world["taken"].append([r.choice(["BAD", "NODESC", "COPY"]), r.choice(files)["name"]])
    world["own_folder_file"] = "own-folder-file" in features and r.random() < 0.1
    # Uploads that arrive between the two runs, perhaps under a name already listed.
    world["again"] = []
    if r.random() < 0.4:
        for _ in range(r.randint(1, 2)):
            name = r.choice(files)["name"] if files and r.random() < 0.6 else None
            if name and r.random() < 0.3:
                name = twin_name(r, name)
            world["again"].append(random_file(r, templates, name))
    for plan in files:
        if plan["kind"] in ("zip", "arj") and plan["data"] and r.random() < 0.05:
            # The same file rewritten in place: same size and time, one byte changed.
            data = bytearray(base64.b64decode(plan["data"]))
            if data:
                data[r.randrange(len(data))] ^= 0x20
                world["again"].append(dict(plan, data=base64.b64encode(data).decode(),
                                           label=plan["label"] + ", rewritten in place with "
                                           "a byte changed", in_place=True))
    keep_out_gated(world, features)
    return world


def keep_out_gated(world, features):
    """Takes out of a world what only the gated features allow."""
    if world["config"]["DUPCHECK"] != "Y":
        return
    if "read-only-index" not in features and "FILE.IDX" in world["locked"]:
        world["locked"].remove("FILE.IDX")
    if ("own-files-listed" not in features and upload_folder(world) == ""
            and "W" in world["config"]["DIRSWITCH"].upper()):
        world["config"]["DIRSWITCH"] = "ON"
    index = {n.upper() for n in world["index"]["names"]} if world["index"] else set()
    if "case-twins-with-dupcheck" not in features:
        # A case twin (another host name for a DOS name already there) is dropped.
        hosts = {}
        for group in (world["files"], world["again"]):
            group[:] = [s for s in group
                        if hosts.setdefault(s["name"].upper(), s["name"]) == s["name"]]
    if "undeletable-duplicate" not in features:
        # Under a name that may be a duplicate (in the index, or there twice), a file is
        # writable, not hidden and no folder.
        names = [s["name"].upper() for s in world["files"] + world["again"]]
        index = {n.strip() for n in index}

        def may_be_duplicate(plan):
            key = plan["name"].upper()
            return key in index or names.count(key) > 1

        for group in (world["files"], world["again"]):
            group[:] = [s for s in group if not (
                may_be_duplicate(s) and (s["name"].startswith(".") or s["kind"] == "folder"))]
            for plan in group:
                if may_be_duplicate(plan):
                    plan["read_only"] = False


def write(world, top):
    """Writes the world into the empty folder `top`: the working directory, UP inside it."""
    world.pop("_written", None)
    config = world["config"]
    with open(os.path.join(top, "QUIL.CFG"), "wb") as f:
        f.write(crlf([config[key] for key in CONFIG_DEFAULTS]))
    if world["dat"] is not None:
        with open(os.path.join(top, "QUIL.DAT"), "wb") as f:
            f.write(crlf([world["dat"]]))
    for folder in world["folders"]:
        os.makedirs(os.path.join(top, folder), exist_ok=True)
    os.makedirs(os.path.join(top, upload_folder(world) or "UP"), exist_ok=True)
    if world["index"] is not None:
        ends = world["index"]["ends"].encode()
        with open(os.path.join(top, "FILE.IDX"), "wb") as f:
            f.write(b"".join(n.encode("latin-1") + ends for n in index_names(world)))
    for folder, name in world["taken"]:
        if os.path.isdir(os.path.join(top, folder)):
            with open(os.path.join(top, folder, name), "wb") as f:
                f.write(b"an older file of that name\r\n")
    for name, read_only in world["stale"].items():
        path = os.path.join(top, name)
        with open(path, "wb") as f:
            f.write(STALE_FILES[name])
        if read_only:
            os.chmod(path, 0o444)
    for name in world.get("work_folders", []):
        if not os.path.exists(os.path.join(top, name)):
            os.makedirs(os.path.join(top, name))
    for name in world.get("locked", []):
        path = os.path.join(top, name)
        if not os.path.exists(path):
            open(path, "wb").close()
        os.chmod(path, 0o444)
    if world["listing"] is not None:
        with open(os.path.join(top, "FILE.LST"), "wb") as f:
            f.write(crlf(world["listing"]))
    if world.get("own_folder_file"):
        with open(os.path.join(top, ".quillar"), "wb") as f:
            f.write(b"not a folder\n")
    write_files(world, world["files"], os.path.join(top, upload_folder(world)))


def index_names(world):
    """The lines of FILE.IDX: the world's names, then as many made-up ones as it asks for."""
    filler = [f"F{number:07d}.ZIP" for number in range(world["index"].get("filler", 0))]
    if world["index"].get("filler_first"):
        return filler + world["index"]["names"]
    return world["index"]["names"] + filler


def write_files(world, files, folder):
    for plan in files:
        path = os.path.join(folder, plan["name"])
        data = base64.b64decode(plan["data"])
        if os.path.isdir(path) or (plan["kind"] == "folder" and os.path.exists(path)):
            continue  # a name another entry took as a folder, or a folder over a file
        if plan["kind"] == "folder":
            os.makedirs(path)
            inner = os.path.join(path, "INNER.ZIP")
            with open(inner, "wb") as f:
                f.write(data)
            stamp(world, inner)
            continue
        if os.path.exists(path):
            os.chmod(path, 0o644)
        with open(path, "r+b" if plan.get("in_place") and os.path.isfile(path) else "wb") as f:
            f.write(data)
            f.truncate()
        stamp(world, path)
        if plan["read_only"]:
            os.chmod(path, 0o444)


def stamp(world, path):
    """Old archives carry one date. Fresh ones all carry the moment the world was written, the
    uploads of the second run too: times of their own could fall on either side of a DOS
    2-second step, and date order would then differ from one way of running to the next."""
    if world["fresh"]:
        moment = world.setdefault("_written", time.time_ns())
        os.utime(path, ns=(moment, moment))
    else:
        os.utime(path, (OLD_DATE, OLD_DATE))


def size(world):
    """How large a world is, for shrinking: fewer files and options are smaller."""
    config = sum(world["config"][k] != v for k, v in CONFIG_DEFAULTS.items())
    return (len(world["files"]) + len(world["again"]) + config
            + (world["index"] is not None) + len(world["index"]["names"] if world["index"] else [])
            + (world["listing"] is not None) + len(world["stale"]) + world["fresh"]
            + len(world["env"]) + len(world["taken"])
            + len(world.get("locked", [])) + len(world.get("work_folders", []))
            + bool(world["index"] and world["index"].get("filler"))
            + (world["dat"] != "Y") + (world["argument"] != "UP") + (3 - len(world["folders"]))
            + world.get("depth", 0)
            + sum(s["read_only"] for s in world["files"] + world["again"])
            + bool(world.get("own_folder_file")))


def smaller(world):
    """Worlds one step smaller than this one, the coarsest steps first."""
    def changed(edit):
        other = copy.deepcopy(world)
        edit(other)
        return other

    for group in ("files", "again"):
        # Halves, quarters, ... of a long list first, then one entry at a time.
        chunk = len(world[group]) // 2
        while chunk > 1:
            for start in range(0, len(world[group]), chunk):
                yield changed(lambda w, g=group, a=start, c=chunk: w[g].__delitem__(
                    slice(a, a + c)))
            chunk //= 2
        for number in range(len(world[group])):
            yield changed(lambda w, g=group, n=number: w[g].pop(n))
    if world["index"] is not None:
        yield changed(lambda w: w.update(index=None))
        names = len(world["index"]["names"])
        if names > 4:
            yield changed(lambda w: w["index"]["names"].__delitem__(slice(0, names // 2)))
            yield changed(lambda w: w["index"]["names"].__delitem__(slice(names // 2, None)))
        for number in range(names):
            yield changed(lambda w, n=number: w["index"]["names"].pop(n))
    if world["index"] is not None and world["index"].get("filler"):
        yield changed(lambda w: w["index"].update(filler=0))
    for group in ("stale", "env"):
        for key in world[group]:
            yield changed(lambda w, g=group, k=key: w[g].pop(k))
    for group in ("locked", "work_folders"):
        for number in range(len(world.get(group, []))):
            yield changed(lambda w, g=group, n=number: w[g].pop(n))
    for number in range(len(world["taken"])):
        yield changed(lambda w, n=number: w["taken"].pop(n))
    for key in ("listing", "fresh", "own_folder_file"):
        if world.get(key):
            yield changed(lambda w, k=key: w.update({k: None if k == "listing" else False}))
    for key, value in CONFIG_DEFAULTS.items():
        if world["config"][key] != value:
            yield changed(lambda w, k=key, v=value: w["config"].update({k: v}))
    if world["dat"] != "Y":
        yield changed(lambda w: w.update(dat="Y"))
    if world.get("depth"):
        yield changed(lambda w: w.update(depth=0))
    if world["argument"] != "UP":
        yield changed(lambda w: w.update(argument="UP"))
    for folder in ("BAD", "NODESC", "COPY"):
        if folder not in world["folders"]:
            yield changed(lambda w, d=folder: w["folders"].append(d))
    for group in ("files", "again"):
        for number, plan in enumerate(world[group]):
            if plan["read_only"]:
                yield changed(lambda w, g=group, n=number: w[g][n].update(read_only=False))


def recipe(world, quillar, quilcmd):
    """A shell script that makes the world in the current directory and runs it twice, in the
    way the comparison does (pass PLAIN=1 and COMSPEC as wished)."""
    out = ["#!/bin/sh", f"# world of seed {world['seed']}", "set -e"]
    q = shlex.quote
    config = world["config"]
    out.append("printf '%s\\r\\n' " + " ".join(q(config[k]) for k in CONFIG_DEFAULTS)
               + " > QUIL.CFG")
    if world["dat"] is not None:
        out.append(f"printf '%s\\r\\n' {q(world['dat'])} > QUIL.DAT")
    out.append("mkdir -p " + " ".join([q(upload_folder(world) or "UP")] + world["folders"]))
    if world["index"] is not None:
        index = world["index"]
        ends = "\\r\\n" if index["ends"] == "\r\n" else "\\n"
        parts = []
        if index["names"]:
            parts.append(f"printf '%s{ends}' " + " ".join(q(n) for n in index["names"]))
        if index.get("filler"):
            parts.insert(0 if index.get("filler_first") else len(parts),
                         f"seq -f 'F%07g.ZIP' 0 {index['filler'] - 1} | "
                         f"sed 's/$/{ends[:-2]}/'")
        out.append("{ " + "".join(p + "; " for p in parts) + "true; } > FILE.IDX")
    for folder, name in world["taken"]:
        out.append(f"[ -d {folder} ] && printf 'an older file of that name\\r\\n' > "
                   f"{q(folder + '/' + name)}")
    for name, read_only in world["stale"].items():
        text = STALE_FILES[name].decode().replace("\r\n", "\\r\\n")
        out.append(f"printf {q(text)} > {q(name)}" + (f"; chmod 444 {q(name)}" if read_only else ""))
    for name in world.get("work_folders", []):
        out.append(f"mkdir -p {q(name)}")
    for key, value in world["env"].items():
        out.append(f"export {key}={q(value)}")
    if world["listing"] is not None:
        out.append("printf '%s\\r\\n' " + " ".join(q(line) for line in world["listing"])
                   + " > FILE.LST")
    if world.get("own_folder_file"):
        out.append("echo 'not a folder' > .quillar")
    for name in world.get("locked", []):
        out.append(f"touch {q(name)}; chmod 444 {q(name)}")

    def files(group):
        for plan in group:
            path = (upload_folder(world) or ".") + "/" + plan["name"]
            out.append(f"# {plan['name']}: {plan['label']}" +
                       (", read-only" if plan["read_only"] else ""))
            if plan["kind"] == "folder":
                out.append(f"mkdir -p {q(path)}")
                path += "/INNER.ZIP"
            out.append(f"chmod u+w {q(path)} 2>/dev/null || true")
            if plan.get("in_place"):
                out.append(f"echo {plan['data']} | base64 -d | dd of={q(path)} conv=notrunc "
                           "status=none")
            else:
                out.append(f"echo {plan['data']} | base64 -d > {q(path)}")
            if not world["fresh"]:
                out.append(f"touch -d @{OLD_DATE} {q(path)}")
            if plan["read_only"]:
                out.append(f"chmod 444 {q(path)}")

    files(world["files"])
    run = (f"QUILLAR_DRIVE_E=\"$PWD\" FORCE_COLOR=1 {q(quillar)} {q(argument(world))}"
           " </dev/null || echo \"exit $?\"")
    out.append(run)
    files(world["again"])
    out.append(run)
    out.append(f"# COMSPEC: a script that logs \"$*\" and runs exec {quilcmd} \"$@\"")
    return "\n".join(out) + "\n"
