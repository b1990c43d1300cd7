// fax2gif: converts a multi-page CCITT fax TIFF file into GIF files, one per
// page at full size and one per page shrunk to 125/1000.

#include "driver/Conversion.h"
#include "platform/FailureReport.h"

using namespace fax2gif;

int main(int argc, char** argv) {
    std::string input = argc > 1 ? argv[1] : "";
    std::string output = argc > 2 ? argv[2] : "";
    return RunWithFailureReport(argc > 0 ? argv[0] : "fax2gif",
                                [&] { RunConversion(input, output); });
}
