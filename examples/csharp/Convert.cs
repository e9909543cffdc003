// Converts one settings file with the Orvane settings file converter, as a
// C# host program does, through P/Invoke. Prints the result text and exits
// with the export's result: 0 when the call ran to its end, 1 when the file
// was refused or could not be written; then it names the file, and where the
// reason is (the library's line on standard error, its log convert_log.log in
// the output's folder).
//
// Build and run, on Windows in the folder of the unpacked zip, so that
// Convert.exe lies beside OrvaneSettingsFileConverter.dll (.NET Framework's
// compiler; the program must run as 32-bit, the DLL is x86):
//   csc /platform:x86 /out:Convert.exe examples\csharp\Convert.cs
//   Convert.exe IN OUT
// On Linux with Mono (apt install mono-mcs mono-runtime):
//   mcs -out:Convert.exe Convert.cs
//   mono Convert.exe IN OUT                          (the Debian library package)
//   LD_LIBRARY_PATH=DIR/lib mono Convert.exe IN OUT  (the tarball unpacked in DIR)
// It binds to the library's versioned name, libOrvaneSettingsFileConverter.so.1,
// which the library package installs (the unversioned .so link is the -dev
// package's), and to OrvaneSettingsFileConverter.dll on Windows.
using System;
using System.IO;
using System.Runtime.InteropServices;
using System.Text;

static class Convert
{
    // The export is cdecl. P/Invoke's default on 32-bit Windows is stdcall
    // (CallingConvention.Winapi): a declaration without Cdecl leaves the
    // caller's stack unbalanced after every call. CharSet.Ansi passes the
    // paths in the ANSI code page, as the export takes them; a character
    // that the code page cannot hold fails instead of becoming '?'. One
    // declaration for each system's file name of the library: the runtime
    // loads a library only when its function is first called.
    [DllImport("OrvaneSettingsFileConverter.dll", EntryPoint = "OrvaneSettingsFileConverter_convert",
               CallingConvention = CallingConvention.Cdecl, CharSet = CharSet.Ansi,
               BestFitMapping = false, ThrowOnUnmappableChar = true)]
    static extern int ConvertOnWindows(string inFileFullPath, string outPath,
                                       StringBuilder resultText);

    [DllImport("libOrvaneSettingsFileConverter.so.1",
               EntryPoint = "OrvaneSettingsFileConverter_convert",
               CallingConvention = CallingConvention.Cdecl, CharSet = CharSet.Ansi,
               BestFitMapping = false, ThrowOnUnmappableChar = true)]
    static extern int ConvertOnLinux(string inFileFullPath, string outPath,
                                     StringBuilder resultText);

    static int OrvaneSettingsFileConverter_convert(string inFileFullPath, string outPath,
                                                   StringBuilder resultText)
    {
        return Path.DirectorySeparatorChar == '\\'
                   ? ConvertOnWindows(inFileFullPath, outPath, resultText)
                   : ConvertOnLinux(inFileFullPath, outPath, resultText);
    }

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
        else
        {
            // The library writes its reason without a line end.
            Console.Error.WriteLine();
            Console.Error.WriteLine("{0}: not converted (result {1}); the reason is the line " +
                                    "above and in convert_log.log in the output's folder",
                                    args[0], code);
        }
        return code;
    }
}
