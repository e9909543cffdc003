#!/usr/bin/env python3
"""Converts one settings file with the Orvane settings file converter, as a
Python host program does, through ctypes:

    python3 convert.py IN OUT [LIBRARY]

LIBRARY is the path of OrvaneSettingsFileConverter.dll (Windows) or
libOrvaneSettingsFileConverter.so.1 (Linux); by default the system's search
finds it. Prints the result text and exits with the export's result: 0 when
the call ran to its end, 1 when the file was refused (the reason is on
standard error).
"""
import ctypes
import os
import sys

# ORVANE_SFC_RESULT_TEXT_SIZE of the header: the export writes at most 164
# bytes (163 characters and the NUL) into it.
RESULT_SIZE = 255


def load(path=None):
    """The export, declared with its C signature."""
    if path is None:
        path = ("OrvaneSettingsFileConverter.dll" if os.name == "nt"
                else "libOrvaneSettingsFileConverter.so.1")
    # CDLL: the export is cdecl. ctypes.WinDLL would call it as stdcall,
    # which on 32-bit Windows leaves the stack of the caller unbalanced.
    library = ctypes.CDLL(path)
    convert = library.OrvaneSettingsFileConverter_convert
    convert.argtypes = [ctypes.c_char_p, ctypes.c_char_p, ctypes.c_char_p]
    convert.restype = ctypes.c_int
    return convert


def narrow(path):
    """A path as the export takes it: in the ANSI code page on Windows,
    the file system's bytes elsewhere."""
    if os.name == "nt":
        return path.encode("mbcs", "strict")
    return os.fsencode(path)


def main(argv):
    if len(argv) not in (3, 4):
        sys.stderr.write("usage: convert.py IN OUT [LIBRARY]\n")
        return 2
    convert = load(argv[3] if len(argv) == 4 else None)
    result = ctypes.create_string_buffer(RESULT_SIZE)
    code = convert(narrow(argv[1]), narrow(argv[2]), result)
    if code == 0:
        sys.stdout.buffer.write(result.value + b"\n")
    return code


if __name__ == "__main__":
    sys.exit(main(sys.argv))
