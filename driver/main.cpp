// fax2gif: converts a multi-page CCITT fax TIFF file into GIF files, one per
// page at full size and one per page shrunk to 125/1000.

#include <fax2gif/fax2gif.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

using namespace fax2gif;

namespace {

constexpr const char* kUsageLine = "Usage: fax2gif INPUT OUTPUT";

constexpr const char* kHelpText =
    "Converts every page of the CCITT fax TIFF file INPUT into a GIF file named\n"
    "after OUTPUT, then writes every page again, shrunk to 125/1000, under OUTPUT\n"
    "with \"-small\" before its extension. The pages of a file of several pages\n"
    "are numbered before the extension: out.gif gives out1.gif, out2.gif, ...\n"
    "and out-small1.gif, out-small2.gif, ...\n"
    "\n"
    "  -h, --help     print this help and exit\n"
    "  -V, --version  print the version and exit\n"
    "\n"
    "A file whose name is one of these options is given as ./--help.\n"
    "Failures are reported in two lines on standard output, with exit code 1.\n"
    "See the manual page fax2gif(1).\n";

enum class Request { Convert, Help, Version };

// An argument that asks for the help or the version instead of a conversion.
Request RequestOf(std::string_view argument) {
    if (argument == "--help" || argument == "-h") return Request::Help;
    if (argument == "--version" || argument == "-V") return Request::Version;
    return Request::Convert;
}

// Writes text to standard output; answers 1 when it could not be written.
int PrintAndExit(const std::string& text) {
    bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
    return std::fflush(stdout) == 0 && written ? 0 : 1;
}

// The whole command line: help or version when an argument asks for them,
// else the conversion of argument 1 under the name argument 2 (a missing
// one is empty). More than two arguments convert nothing: `fax2gif *.tif`
// would otherwise replace the second TIFF file with a GIF.
int RunCommandLine(int argc, char** argv) {
    const char* program = argc > 0 ? argv[0] : "fax2gif";
    if (argc <= 3) {
        for (int i = 1; i < argc; ++i) {
            Request request = RequestOf(argv[i]);
            if (request == Request::Help)
                return PrintAndExit(std::string(kUsageLine) + "\n\n" + kHelpText);
            if (request == Request::Version)
                return PrintAndExit(std::string("fax2gif ") + Version() + "\n");
        }
    }
    return RunWithFailureReport(program, [&] {
        if (argc > 3)
            throw ConversionError(
                "Exception",
                std::string(kUsageLine) + " (" + std::to_string(argc - 1) + " arguments given)",
                reinterpret_cast<std::uintptr_t>(&RunCommandLine));
        ConvertTiffFile(argc > 1 ? argv[1] : "", argc > 2 ? argv[2] : "");
    });
}

}  // namespace

int main(int argc, char** argv) {
    return RunCommandLine(argc, argv);
}
