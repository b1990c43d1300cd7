// fax2gif-convert: writes the GIF files that the fax2gif program writes,
// through the fax2gif library's C++ interface.
//   fax2gif-convert INPUT.tif OUTPUT.gif

#include <fax2gif/fax2gif.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <span>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: fax2gif-convert INPUT.tif OUTPUT.gif\n";
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    const std::vector<std::uint8_t> tiff{std::istreambuf_iterator<char>(in), {}};
    try {
        // Every page's two GIF images, in memory.
        const std::vector<fax2gif::PageGifs> pages = fax2gif::ConvertTiff(tiff);
        const int count = static_cast<int>(pages.size());
        for (int page = 1; page <= count; ++page) {
            const fax2gif::PageGifs& gifs = pages[static_cast<std::size_t>(page - 1)];
            for (auto set : {fax2gif::GifSet::FullSize, fax2gif::GifSet::Small}) {
                const auto& gif = set == fax2gif::GifSet::FullSize ? gifs.fullSize : gifs.small;
                std::ofstream out(fax2gif::GifFileName(argv[2], count, page, set),
                                  std::ios::binary);
                out.write(reinterpret_cast<const char*>(gif.data()),
                          static_cast<std::streamsize>(gif.size()));
                if (!out) return 1;
            }
        }
    } catch (const fax2gif::ConversionError& e) {
        // The two lines the fax2gif program prints.
        std::cout << e.Report(argv[0]);
        return 1;
    }
    return 0;
}
