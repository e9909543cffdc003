#!/usr/bin/env python3
r"""Converts one settings file with the Orvane settings file converter, as a
Python host program does, through ctypes. Prints the result text and exits
with the export's result: 0 when the call ran to its end, 1 when the file was
refused or could not be written; then it names the file, and where the reason
is (the library's line on standard error, its log convert_log.log in the
output's folder).

Run, on Windows in the folder of the unpacked zip (a 32-bit Python: the DLL
is x86):
    py -3-32 examples\python\convert.py IN OUT
On Linux, with the Debian library package, or from the unpacked tarball
(the script finds the tarball's lib/ from its own place in it):
    python3 convert.py IN OUT
Either way a LIBRARY path may follow:
    python3 convert.py IN OUT [LIBRARY]

Without LIBRARY the library of the package the script ships in is taken:
OrvaneSettingsFileConverter.dll two folders up (the zip's folder) or beside
the script on Windows; on Linux DIR/lib/libOrvaneSettingsFileConverter.so.1
when the script lies in DIR/share/doc/<package>/examples/python, else the
installed libOrvaneSettingsFileConverter.so.1 (the library package's
versioned name) by the loader's search.
"""
import ctypes
import os
import sys

# ORVANE_SFC_RESULT_TEXT_SIZE of the header: the export writes at most 164
# bytes (163 characters and the NUL) into it.
RESULT_SIZE = 255


def packaged_library():
    """The library of the package this script ships in, as described above."""
    here = os.path.dirname(os.path.abspath(__file__))
    if os.name == "nt":
        for folder in (os.path.join(here, "..", ".."), here):
            candidate = os.path.join(folder, "OrvaneSettingsFileConverter.dll")
            if os.path.isfile(candidate):
                return os.path.normpath(candidate)
        return "OrvaneSettingsFileConverter.dll"
    prefix = os.path.join(here, *[".."] * 5)
    candidate = os.path.join(prefix, "lib", "libOrvaneSettingsFileConverter.so.1")
    if os.path.isfile(candidate):
        return os.path.normpath(candidate)
    return "libOrvaneSettingsFileConverter.so.1"


def load(path=None):
    """The export, declared with its C signature."""
    if path is None:
        path = packaged_library()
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
    else:
        # The library writes its reason without a line end.
        sys.stderr.flush()
        sys.stderr.write("\n%s: not converted (result %d); the reason is the line above and in "
                         "convert_log.log in the output's folder\n" % (argv[1], code))
    return code


if __name__ == "__main__":
    sys.exit(main(sys.argv))
