#!/usr/bin/env python3
"""Exports the FILE.LST of the current directory in every format and checks each one against
the file itself, read here on its own terms: the text is the file decoded with CR LF turned
into LF; the JSON, the JSON lines and the CSV read back to the same records; the HTML page
parses (also as XML) and holds every description, escaped, and nothing from outside.

    check_exports.py QUILEXPORT

Exit status 0 when everything agrees; otherwise what differs is printed."""

import csv
import html.parser
import io
import json
import re
import subprocess
import sys
import xml.etree.ElementTree as ET

SEPARATOR = b" " * 31 + b"| "
PLACEHOLDER = "== No Description Found =="
PROBLEM = re.compile(r"^quilexport: (warning: )?FILE\.LST line [0-9]+: .+$")


def decode(raw):
    """Code page 437 as the console shows it: byte 127 is the house glyph."""
    return raw.decode("cp437").replace("\x7f", "\u2302")


def records_of(raw):
    """The records of a FILE.LST as the program writes it; None for any other file."""
    if raw and not raw.endswith(b"\r\n"):
        return None
    records, current = [], None
    for line in raw.split(b"\r\n")[:-1] if raw else []:
        if line == SEPARATOR:
            if current is None:
                return None
            records.append(current)
            current = None
        elif line.startswith(SEPARATOR):
            if current is None:
                return None
            current["description"].append(decode(line[33:]))
        else:
            date = re.fullmatch(rb"([0-9][0-9])-([0-9][0-9])-([0-9][0-9])", line[23:31])
            if current is not None or len(line) < 33 or line[12:13] != b" " or not date:
                return None
            if line[21:33].strip(b" ") != line[23:31] or not line[13:21].strip(b" ").isdigit():
                return None
            month, day, year = (int(g) for g in date.groups())
            if not (1 <= month <= 12 and 1 <= day <= 31) or any(b < 32 for b in line):
                return None
            current = {
                "name": decode(line[:13].rstrip(b" ")),
                "size": int(line[13:21]),
                "date": "%d-%02d-%02d" % (1900 + year if year >= 80 else 2000 + year, month, day),
                "description": [decode(line[33:])] if len(line) > 33 else [],
            }
    if current is not None:
        return None
    for record in records:
        record["placeholder"] = record["description"] == [PLACEHOLDER]
    return records


def listed_digests():
    """The SHA-256 the identity lines record for each name, the last line of a name winning."""
    digests = {}
    try:
        with open(".quillar/listed-archives", "rb") as f:
            lines = f.read().split(b"\n")[:-1]  # a torn last line records nothing
    except OSError:
        return digests
    for line in lines:
        m = re.fullmatch(rb"(?:[0-9]+ ){3}-?[0-9]+ (\S+) sha256=([0-9a-f]{64})", line)
        if m:
            digests[decode(m.group(1))] = m.group(2).decode()
    return digests


def export(program, form):
    run = subprocess.run([program, "--format", form], capture_output=True)
    return run.returncode, run.stdout, run.stderr.decode("utf-8", "replace")


class Page(html.parser.HTMLParser):
    """The descriptions of the page's pre blocks, and anything that reaches outside."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.blocks, self.outside, self._in_pre = [], [], False

    def handle_starttag(self, tag, attrs):
        if tag in ("script", "link", "img", "iframe", "object"):
            self.outside.append(tag)
        if any(name in ("src", "href") for name, _ in attrs):
            self.outside.append(tag)
        if tag == "pre":
            self.blocks.append("")
            self._in_pre = True

    def handle_endtag(self, tag):
        if tag == "pre":
            self._in_pre = False

    def handle_data(self, data):
        if self._in_pre:
            self.blocks[-1] += data


def check(program):
    problems = []
    try:
        with open("FILE.LST", "rb") as f:
            raw = f.read()
    except OSError:
        status, out, _ = export(program, "json")
        return [] if status == 1 and out == b"" else ["an unreadable FILE.LST was exported"]

    expected = records_of(raw)
    digests = listed_digests()
    for record in expected or []:
        if record["name"] in digests:
            record["sha256"] = digests[record["name"]]
    outputs = {}
    for form in ("text", "json", "jsonl", "csv", "html"):
        status, out, err = export(program, form)
        outputs[form] = out.decode("utf-8")
        lines = err.splitlines()
        if expected is not None and (status != 0 or lines):
            problems.append("%s: status %d for a whole FILE.LST: %s" % (form, status, err))
        if expected is None and (status != 1 or not lines):
            problems.append("%s: status %d, no report for a FILE.LST with faults" % (form, status))
        problems += ["%s: report not in form: %s" % (form, l) for l in lines if not PROBLEM.match(l)]

    if outputs["text"] != decode(raw).replace("\r\n", "\n"):
        problems.append("text differs from the decoded FILE.LST")

    from_json = json.loads(outputs["json"])
    from_jsonl = [json.loads(line) for line in outputs["jsonl"].splitlines()]
    rows = list(csv.reader(io.StringIO(outputs["csv"], newline="")))
    if rows[0] != ["name", "size", "date", "description", "placeholder", "sha256"]:
        problems.append("csv header: %r" % rows[0])
    from_csv = [{
        "name": row[0],
        "size": int(row[1]) if row[1] else None,
        "date": row[2] or None,
        "description": row[3].split("\n") if row[3] else [],
        "placeholder": row[4] == "true",
    } for row in rows[1:]]
    if from_jsonl != from_json:
        problems.append("jsonl differs from json")
    fields = ("name", "size", "date", "description", "placeholder")
    if from_csv != [{k: r[k] for k in fields} for r in from_json]:
        problems.append("csv differs from json")
    if expected is not None and from_json != expected:
        problems.append("json differs from FILE.LST:\n%r\n%r" % (from_json, expected))

    ET.fromstring(outputs["html"].split("\n", 1)[1])  # every tag closed, every entity known
    page = Page()
    page.feed(outputs["html"])
    page.close()
    if page.outside:
        problems.append("the page reaches outside: %r" % page.outside)
    if page.blocks != ["\n".join(r["description"]) for r in from_json]:
        problems.append("the page's descriptions differ from the records")
    return problems


def main():
    try:
        problems = check(sys.argv[1])
    except Exception as error:  # a format that does not parse at all
        problems = ["%s: %s" % (type(error).__name__, error)]
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
