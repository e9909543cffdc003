"""setconvert's .xlsx report, read back with openpyxl as a spreadsheet reads it.

Generates a field of settings files whose header texts a spreadsheet would
retype (a version 2.10, an ID 0042, a device named 1E5, an ID 1/2, a formula,
an escape that Excel's XML would decode), one with a wrong checksum and one
with no header; converts it with --report FILE.xlsx and --json, and checks
that every cell of the workbook is the text of the run's document as it is,
of type text, never a formula or a number, that the header row is frozen and
filtered, and that a file that failed keeps its header's texts.

    check_xlsx_report.py WORK [EMULATOR] -- SETCONVERT WRITE_SAMPLE
"""

import json
import os
import re
import shutil
import subprocess
import sys
import zipfile
from xml.etree import ElementTree

import openpyxl

COLUMNS = ["input", "output", "outcome", "foundVersion", "version", "deviceName",
           "deviceId", "backup", "reason"]


NS = {"m": "http://schemas.openxmlformats.org/spreadsheetml/2006/main"}


def decoded(text):
    """A text of the workbook's XML as Excel and LibreOffice show it: _xHHHH_
    is the character U+HHHH (so _x005F_ an underscore), read left to right."""
    return re.sub(r"_x([0-9A-Fa-f]{4})_", lambda m: chr(int(m.group(1), 16)), text)


def cell_texts(path):
    """Each cell's text by its reference, from the workbook's XML as a
    spreadsheet reads it (openpyxl 3.0 leaves _xHHHH_ as it is but for
    _x005F_)."""
    with zipfile.ZipFile(path) as book:
        strings = [decoded("".join(t.text or "" for t in si.iter("{%s}t" % NS["m"])))
                   for si in ElementTree.fromstring(book.read("xl/sharedStrings.xml"))]
        sheet = ElementTree.fromstring(book.read("xl/worksheets/sheet1.xml"))
    texts = {}
    for cell in sheet.iter("{%s}c" % NS["m"]):
        value = cell.find("m:v", NS)
        if value is not None:
            texts[cell.get("r")] = strings[int(value.text)] if cell.get("t") == "s" else None
    return texts


def fail(message):
    print("check_xlsx_report: " + message, file=sys.stderr)
    sys.exit(1)


def main():
    separator = sys.argv.index("--")
    work, *emulator = sys.argv[1:separator]
    setconvert, write_sample = sys.argv[separator + 1:]
    windows = setconvert.endswith(".exe")
    shutil.rmtree(work, ignore_errors=True)
    field = os.path.join(work, "field")
    os.makedirs(field)

    def sample(name, version, device_name, device_id):
        # A header holds its texts in Windows-1252, as the devices write
        # them: on Windows the program's ANSI code page makes them so.
        if not windows:
            device_name = device_name.encode("cp1252")
        subprocess.run(emulator + [write_sample, "--version", version, "--device-name",
                                   device_name, "--device-id", device_id, "--",
                                   os.path.join(field, name)], check=True)

    sample("a.set", "2.10", "1E5", "0042")
    sample("b.set", "2.08", "=1+1\x1b[31m", "1/2")
    sample("c.set", "2.16", "Gr\u00fc\u00dfe \u20ac", "_x0041_")
    sample("d.set", "2.14", "-2", "2027-01-04")
    # A wrong checksum: the header still reads.
    with open(os.path.join(field, "d.set"), "r+b") as f:
        f.seek(100)
        byte = f.read(1)
        f.seek(100)
        f.write(bytes([byte[0] ^ 0xFF]))
    with open(os.path.join(field, "e.set"), "wb") as f:
        f.write(b"garbage")
    if not windows:
        # Any Unicode in a name (Windows hands the library names in its ANSI
        # code page, which has no such letters).
        sample("\u03a9mega_\u65e5\u672c.set", "3.25", "TRUE", "+1")

    report = os.path.join(work, "report.xlsx")
    run = subprocess.run(emulator + [setconvert, "--out-dir", os.path.join(work, "out"),
                                     "--report", report, "--json", field],
                         stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if run.returncode != 1:
        fail("exit status %d, not 1 (two files fail): %s" % (run.returncode, run.stderr))
    document = json.loads(run.stdout.decode("utf-8"))
    files = document["files"]
    if len(files) != (5 if windows else 6):
        fail("files in the document: %d" % len(files))

    book = openpyxl.load_workbook(report)
    if book.sheetnames != ["setconvert"]:
        fail("sheets: %s" % book.sheetnames)
    sheet = book.active
    if sheet.freeze_panes != "A2":
        fail("frozen at %s, not below the header" % sheet.freeze_panes)
    if sheet.auto_filter.ref != "A1:I%d" % (len(files) + 1):
        fail("filter over %s" % sheet.auto_filter.ref)
    rows = list(sheet.iter_rows())
    texts_of = cell_texts(report)
    if len(rows) != len(files) + 1:
        fail("%d rows for %d files" % (len(rows), len(files)))
    expected = [COLUMNS] + [[entry.get(name) for name in COLUMNS] for entry in files]
    for r, (row, texts) in enumerate(zip(rows, expected)):
        if len(row) != len(COLUMNS):
            fail("row %d has %d cells" % (r + 1, len(row)))
        for cell, text in zip(row, texts):
            if text is None:
                if cell.value is not None:
                    fail("%s holds %r, not nothing" % (cell.coordinate, cell.value))
                continue
            shows = texts_of.get(cell.coordinate)
            if cell.data_type != "s" or shows != text:
                fail("%s holds %r of type %s, not the text %r" %
                     (cell.coordinate, shows, cell.data_type, text))
            if cell.number_format != "@":
                fail("%s is formatted %r, not as text" % (cell.coordinate, cell.number_format))

    by_name = {re.split(r"[\\/]", entry["input"])[-1]: entry for entry in files}
    wanted = {
        "a.set": ("converted", "2.10", "1E5", "0042"),
        "b.set": ("converted", "2.08", "=1+1\x1b[31m", "1/2"),
        "c.set": ("converted", "2.16", "Gr\u00fc\u00dfe \u20ac", "_x0041_"),
        "d.set": ("failed", "2.14", "-2", "2027-01-04"),
        "e.set": ("failed", None, None, None),
    }
    if not windows:
        wanted["\u03a9mega_\u65e5\u672c.set"] = ("converted", "3.25", "TRUE", "+1")
    for name, (outcome, version, device_name, device_id) in wanted.items():
        entry = by_name[name]
        got = (entry["outcome"], entry["foundVersion"], entry["deviceName"], entry["deviceId"])
        if got != (outcome, version, device_name, device_id):
            fail("%s: %s, not %s" % (name, got, (outcome, version, device_name, device_id)))
    print("check_xlsx_report: %d rows, every cell the document's text" % len(rows))


if __name__ == "__main__":
    main()
