#!/usr/bin/env python3
"""Python's zipfile doing the same work: test every ZIP of a directory, read FILE_ID.DIZ of
a sound one and append a line with its name and description to a list.

Usage: zipfile_peer.py DIRECTORY LIST
"""
import os
import sys
import zipfile


def main():
    directory, listing = sys.argv[1], sys.argv[2]
    with open(listing, "ab") as out:
        for name in sorted(os.listdir(directory)):
            if not name.upper().endswith(".ZIP"):
                continue
            try:
                with zipfile.ZipFile(os.path.join(directory, name)) as archive:
                    if archive.testzip() is not None:
                        continue
                    description = archive.read("FILE_ID.DIZ")
            except (zipfile.BadZipFile, KeyError, OSError):
                continue
            text = b" ".join(description.split())
            out.write(name.encode() + b" " + text + b"\r\n")


if __name__ == "__main__":
    main()
