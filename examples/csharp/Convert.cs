// Converts one settings file with the Orvane settings file converter, as a
// C# host program does, through P/Invoke:
//
//     Convert.exe IN OUT
//
// The library (OrvaneSettingsFileConverter.dll on Windows,
// libOrvaneSettingsFileConverter.so on Linux) is found by the system's
// search. Prints the result text and exits with the export's result: 0 when
// the call ran to its end, 1 when the file was refused (the reason is on
// standard error).
using System;
using System.Runtime.InteropServices;
using System.Text;

static class Convert
{
    // The export is cdecl. P/Invoke's default on 32-bit Windows is stdcall
    // (CallingConvention.Winapi): a declaration without Cdecl leaves the
    // caller's stack unbalanced after every call. CharSet.Ansi passes the
    // paths in the ANSI code page, as the export takes them; a character
    // that the code page cannot hold fails instead of becoming '?'.
    [DllImport("OrvaneSettingsFileConverter", CallingConvention = CallingConvention.Cdecl,
               CharSet = CharSet.Ansi, BestFitMapping = false, ThrowOnUnmappableChar = true)]
    static extern int OrvaneSettingsFileConverter_convert(string inFileFullPath, string outPath,
                                                          StringBuilder resultText);

    // ORVANE_SFC_RESULT_TEXT_SIZE of the header: the export writes at most
    // 164 bytes (163 characters and the NUL) into it.
    const int ResultSize = 255;

    static int Main(string[] args)
    {
        if (args.Length != 2)
        {
            Console.Error.WriteLine("usage: Convert IN OUT");
            return 2;
        }
        var result = new StringBuilder(ResultSize);
        int code = OrvaneSettingsFileConverter_convert(args[0], args[1], result);
        if (code == 0)
        {
            Console.WriteLine(result.ToString());
        }
        return code;
    }
}
