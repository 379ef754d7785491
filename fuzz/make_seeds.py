#!/usr/bin/env python3
"""Writes the fuzz targets' seed folders (fuzz/seeds/NAME). Run from anywhere; needs zip, arj
and jlha."""
import os
import shutil
import struct
import subprocess
import tempfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
SEEDS = os.path.join(HERE, "seeds")


def put(target, name, data):
    folder = os.path.join(SEEDS, target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


class Bits:
    """Bits from the low end of each byte first, as the Reduce decoder reads them."""

    def __init__(self):
        self.data = bytearray()
        self.used = 0

    def put(self, value, count):
        for i in range(count):
            if self.used == 0:
                self.data.append(0)
            if value & (1 << i):
                self.data[-1] |= 1 << self.used
            self.used = (self.used + 1) % 8
        return self


def reduce_plain(codes):
    """A Reduce stream with empty follower sets: every code is 8 plain bits."""
    bits = Bits()
    for _ in range(256):
        bits.put(0, 6)
    for code in codes:
        bits.put(code, 8)
    return bytes(bits.data)


def reduce_followers():
    """'A' has the follower set {'B'}: "AB" from a literal and one follower."""
    bits = Bits()
    for j in range(255, -1, -1):
        if j == ord("A"):
            bits.put(1, 6).put(ord("B"), 8)
        else:
            bits.put(0, 6)
    bits.put(ord("A"), 8).put(0, 1).put(0, 1)
    return bytes(bits.data)


def zip_with_method(method, stream, plain):
    """A one-member ZIP whose member is stored with `method` (the stream as given)."""
    name = b"FILE_ID.DIZ"
    crc = zlib.crc32(plain) & 0xFFFFFFFF
    local = struct.pack("<IHHHHHIIIHH", 0x04034B50, 10, 0, method, 0, 0x2821, crc,
                        len(stream), len(plain), len(name), 0) + name + stream
    central = struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 10, 10, 0, method, 0, 0x2821, crc,
                          len(stream), len(plain), len(name), 0, 0, 0, 0, 0x20, 0) + name
    end = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, 1, 1, len(central), len(local), 0)
    return local + central + end


def arj_members(archive):
    """(packed data, original size, method) of each member of a one-volume ARJ archive."""

    def header(at):
        assert archive[at:at + 2] == b"\x60\xea"
        size = struct.unpack_from("<H", archive, at + 2)[0]
        if size == 0:
            return None, at + 4
        body = archive[at + 4:at + 4 + size]
        at += 4 + size + 4
        while True:  # extended headers, up to an empty one
            extended = struct.unpack_from("<H", archive, at)[0]
            at += 2
            if extended == 0:
                return body, at
            at += extended + 4

    _, at = header(0)
    members = []
    while True:
        body, at = header(at)
        if body is None:
            return members
        method = body[5]
        packed_size, original_size = struct.unpack_from("<II", body, 12)
        members.append((archive[at:at + packed_size], original_size, method))
        at += packed_size


def listing_export_seeds():
    """FILE.LST as the program writes it, and one with a fault of each kind, in each format."""
    separator = b" " * 31 + b"| \r\n"
    listings = {
        "records": b"UTIL.ZIP          377  05-31-94  DiskSweep 2.1 \"&<>\xb0\r\n" +
                   b" " * 31 + b"| second\r\n" + separator +
                   b"NODIZ.ZIP         151  05-31-94  == No Description Found ==\r\n" + separator,
        "faults": b"\r\nA.ZIP   1x  13-01-94  x\r\n" + b" " * 31 + b"| \x01\r\n" + separator * 2 +
                  b"TORN.ZIP           1  01-01-80  no end",
    }
    for name, listing in listings.items():
        for form in range(5):
            put("listing_export", "%s-%d" % (name, form), bytes([form, 128]) + listing)


def main():
    shutil.rmtree(SEEDS, ignore_errors=True)

    texts = {
        "crlf": b"A\r\nB\r\n", "lf": b"A\nB\n", "lf-cr": b"A\n\rB\r", "cr": b"A\rB",
        "lf-lf-cr": b"A\n\n\rB\r\nC", "lf-cr-lf": b"A\n\r\nB", "lf-end": b"A\n",
        "ctrl-z": b"A\n\x1aB", "nul": b"A\x00B\n\x00\rC",
    }
    for name, text in texts.items():
        put("text_reader", name, b"\x00" + text)
    put("text_reader", "edge", b"\x81A\n\n\rB\r\nC")  # padding to one byte before the edge

    literal = reduce_plain([ord(c) for c in "FILE"])
    copy = reduce_plain([ord("A"), ord("B"), 144, 0x01, 0x01, 144, 0, ord("Z")])
    for method in range(2, 6):
        put("reduce", "plain-%d" % method, bytes([method - 2, 4, 0]) + literal)
        put("zip_reader", "reduce-%d.zip" % method,
            zip_with_method(method, literal, b"FILE"))
    put("reduce", "copy", bytes([0, 8, 0]) + copy)
    put("reduce", "followers", bytes([3, 2, 0]) + reduce_followers())
    put("zip_reader", "reduce-copy.zip", zip_with_method(2, copy, b"ABABAB\x90Z"))

    with tempfile.TemporaryDirectory() as work:
        with open(os.path.join(work, "FILE_ID.DIZ"), "wb") as f:
            f.write(b"Tiny tool\r\nline two\r\n")
        with open(os.path.join(work, "README.TXT"), "wb") as f:
            f.write(b"readme " * 8 + b"\r\n")
        for method, flag in (("stored", "-0"), ("deflated", "-9")):
            subprocess.run(["zip", "-q", "-X", flag, "a.zip", "FILE_ID.DIZ", "README.TXT"],
                           cwd=work, check=True)
            with open(os.path.join(work, "a.zip"), "rb") as f:
                put("zip_reader", method + ".zip", f.read())
            os.remove(os.path.join(work, "a.zip"))
        for method in ("0", "1", "4"):
            subprocess.run(["arj", "a", "-y", "-m" + method, "A.ARJ", "FILE_ID.DIZ", "README.TXT"],
                           cwd=work, check=True, stdout=subprocess.DEVNULL)
            with open(os.path.join(work, "A.ARJ"), "rb") as f:
                archive = f.read()
            put("arj_headers", "method" + method, b"\x00" + archive)
            put("arj_reader", "method" + method, archive)
            for i, (packed, original, stored) in enumerate(arj_members(archive)):
                if 1 <= stored <= 4:
                    put("arj_decoder", "method%d-%d" % (stored, i),
                        bytes([stored - 1, original & 0xFF, original >> 8]) + packed)
            os.remove(os.path.join(work, "A.ARJ"))

    listing_export_seeds()

    dizzes = {
        "plain": b"UTIL 2.1 - the handy disk utility\r\nSorts and packs\r\n",
        "lf-only": b"one\ntwo\nthree\n",
        "blank-and-long": b"\r\n\r\n" + b"x" * 60 + b"\r\n\tTAB\x01CTRL\r\n",
        "lf-lf-cr": b"A\n\n\rB\r\nC\r\n",
        "ctrl-z": b"kept\r\n\x1agone\r\n",
    }
    for name, diz in dizzes.items():
        put("description", name, b"\x28" + diz)  # MAXDIZ 10
    put("description", "maxdiz-fraction", b"\x0a" + dizzes["lf-only"])  # MAXDIZ 2.5

    configs = {
        "sample": b"Y\r\nN\r\nC:\\BAD\r\nC:\\NODESC\r\nY\r\nON\r\n10\r\nN\r\nC:\\COPY\r\n",
        "lf-lf-cr": b"Y\n\n\rN\r\nN\r\nBAD\r\nNODESC\r\nY\r\nOD\r\n20\r\nN\r\nCOPY\r\n",
        "short": b"Y\r\nN\r\n",
        "maxdiz-hex": b"Y\r\nN\r\nB\r\nN\r\nN\r\nON\r\n&H10\r\nN\r\nC\r\n",
        "maxdiz-big": b"Y\r\nN\r\nB\r\nN\r\nN\r\nON\r\n99999\r\nN\r\nC\r\n",
    }
    for name, config in configs.items():
        put("config", name, config)

    lines = {
        "batch": b"@Echo OFF\r\nPKUNZIP -t C:\\ZIPS\\A.ZIP > nul\r\nIF ERRORLEVEL==1 MOVE C:\\ZIPS\\A.ZIP BAD\r\n",
        "redirect": b"DIR C:\\ZIPS /ON > !!!!!!!!.TMP\r\nPKUNZIP X.ZIP FILE_ID.DIZ > nul < QUIL.DAT\r\n",
        "if-for": b"If Exist FILE_ID.DIZ Del FILE_ID.DIZ\r\nFOR %F IN (A.ZIP,B.ZIP;C) DO COPY %F D\r\nIF NOT \"%1\"==\"\" GOTO END\r\n",
        "labels": b":START\r\nGOTO start\r\n:END comment\r\nECHO.%PATH%%%\r\n",
        "devices": b"COPY A NUL:\r\nTYPE C:\\BAD\\NUL.TXT\r\nCOPY CON X | MORE\r\n",
    }
    for name, line in lines.items():
        put("shell_parsers", name, line)

    for name in (b"FILE_ID.DIZ", b"BBS Uploads", b"readme", b"a.b.c", b".hidden", b"CON",
                 b"nul.txt", b"\x82t\xe9.zip", b"Long Archive Name.zip"):
        put("dos_names", name.decode("latin-1").replace(" ", "_").replace(".", "-"),
            b"\x00" + name)

    listing = {
        "file": b"UTIL     ZIP       54,645  05-31-94  12:05p\r\n",
        "short-size": b"A        ZIP          377  05-31-94  12:05p",
        "directory": b"SUB          <DIR>        05-31-94  12:05p",
        "total": b"Total files listed:",
        "fifteen": b"ABCDEFGH ZIP  1",
    }
    for name, line in listing.items():
        put("listing_line", name, line)

    for name, text in {"whole": b"10", "blanks": b" 1 6 ", "hex": b"&H3FFF", "octal": b"&O17",
                       "exponent": b"1.5E2", "double": b"2D3", "huge": b"1E39",
                       "fraction": b"2.5"}.items():
        put("text_to_number", name, text)

    # Byte streams the sandbox turns into command lines; any bytes do.
    for i, seed in enumerate((b"\x00\x01\x02\x03\x04\x05", b"\x09\x10\x20\x30\x40\x50\x60\x70",
                              b"\xff\x80\x7f\x3f\x1f\x0f\x07\x03\x01",
                              bytes(range(0, 256, 7)))):
        put("shell_sandbox", "lines-%d" % i, seed)

    lzh_seeds()
    lsar_seeds()


def lzh_seeds():
    """LZH archives by jlha: stored and lh5 to lh7, header levels 0 to 2."""
    with tempfile.TemporaryDirectory() as work:
        with open(os.path.join(work, "FILE_ID.DIZ"), "wb") as f:
            f.write(b"A description\r\nof two lines\r\n")
        with open(os.path.join(work, "DATA.TXT"), "wb") as f:
            f.write(b"".join(b"line %d of the data\r\n" % i for i in range(60)))
        for method, level in (("z", 0), ("o5", 1), ("o6", 2), ("o7", 0)):
            archive = os.path.join(work, "A.LZH")
            if os.path.exists(archive):
                os.remove(archive)
            subprocess.run(["jlha", "a%s%dq" % (method, level), archive, "FILE_ID.DIZ", "DATA.TXT"],
                           cwd=work, check=True, stdout=subprocess.DEVNULL)
            with open(archive, "rb") as f:
                put("lha_reader", "%s-level%d" % (method, level), f.read())


def lsar_seeds():
    """What lsar prints: test lines and a JSON listing."""
    put("lsar_output", "test-ok", b"a.arc: ARC\nLICENSE... OK.\n1 passed, 0 failed.\n")
    put("lsar_output", "test-failed",
        b"r.rar: RAR 5 (2 volumes)\nA... OK.\nB... Unpacking failed!\nC... Unsupported!\n")
    put("lsar_output", "listing",
        b'{"lsarFormatVersion": 2, "lsarContents": [{"XADIndex": 0, "XADFileName": "FILE_ID.DIZ",'
        b' "XADFileSize": 12, "XADDataOffset": 40, "XADCompressedSize": 12, "XADIsDirectory": 0,'
        b' "RAROS": {"a": [1, "\\u0041"]}}], "lsarFormatName": "RAR"}')


if __name__ == "__main__":
    main()
