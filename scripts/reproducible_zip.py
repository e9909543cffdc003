#!/usr/bin/env python3
"""Writes a zip of a folder that is the same bytes whenever it is made from
the same files: members sorted by name below one top folder, every time
stamp SOURCE_DATE_EPOCH, modes 0755 for folders and programs and 0644 for
the rest, no owners, no extra fields.

    reproducible_zip.py ZIP FOLDER TOP
"""
import os
import sys
import time
import zipfile


def main(argv):
    if len(argv) != 4:
        sys.stderr.write(__doc__)
        return 2
    archive, folder, top = argv[1], argv[2], argv[3]
    stamp = time.gmtime(max(int(os.environ.get("SOURCE_DATE_EPOCH", "315532800")), 315532800))
    when = stamp[:6]
    entries = []
    for current, folders, files in os.walk(folder):
        folders.sort()
        relative = os.path.relpath(current, folder)
        base = top if relative == "." else top + "/" + relative.replace(os.sep, "/")
        entries.append((base + "/", None))
        for name in files:
            entries.append((base + "/" + name, os.path.join(current, name)))
    entries.sort()
    with zipfile.ZipFile(archive, "w", zipfile.ZIP_DEFLATED, compresslevel=9) as out:
        for member, path in entries:
            info = zipfile.ZipInfo(member, date_time=when)
            info.create_system = 3  # Unix, so that the modes below count
            if path is None:
                info.external_attr = (0o40755 << 16) | 0x10
                out.writestr(info, b"")
                continue
            executable = os.access(path, os.X_OK) or member.endswith((".exe", ".dll"))
            info.external_attr = (0o100755 if executable else 0o100644) << 16
            info.compress_type = zipfile.ZIP_DEFLATED
            with open(path, "rb") as source:
                out.writestr(info, source.read(), compresslevel=9)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
