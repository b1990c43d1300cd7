// first-page: writes the first page of a fax TIFF file as a GIF file, using
// the fax2gif library.
//   first-page INPUT.tif OUTPUT.gif

#include <cstdio>
#include <string>

#include "gif/GIFImage.h"
#include "platform/Exceptions.h"
#include "platform/FailureReport.h"
#include "tiff/TIFFImage.h"

using namespace fax2gif;

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: first-page INPUT.tif OUTPUT.gif\n");
        return 2;
    }
    // Failures leave as exceptions; the library's report prints them.
    return RunWithFailureReport(argv[0], [&] {
        TQORVTIFFFile file;
        file.LoadFromFile(argv[1]);
        if (file.Count() == 0) throw Exception(std::string(argv[1]) + " holds no page");
        // The first access to a page decodes it into its bitmap.
        TGIFImage gif;
        gif.Assign(&file.Pages(0)->Bitmap());
        gif.SaveToFile(argv[2]);
    });
}
