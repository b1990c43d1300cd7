#pragma once
// libtiff's decoding of a TIFF file's pages, as the oracle for fixture
// pages: each page in its appearance, one byte per pixel, 1 = black. A row
// that libtiff cannot decode is white. Only where libtiff is present
// (HAVE_LIBTIFF).

#ifdef HAVE_LIBTIFF
#include <tiffio.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

struct LibtiffPage {
    int width = 0, height = 0;
    std::vector<std::uint8_t> black;  // width x height, 1 = black
    int unreadRows = 0;               // rows libtiff failed on
    bool Black(int x, int y) const { return black[static_cast<std::size_t>(y) * width + x] != 0; }
};

// The tiles of a tiled page placed into it; a tile libtiff cannot decode
// counts its rows as unread and stays white.
inline void ReadLibtiffTiles(TIFF* tif, LibtiffPage& page, bool oneIsBlack) {
    std::uint32_t tw = 0, tl = 0;
    TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tw);
    TIFFGetField(tif, TIFFTAG_TILELENGTH, &tl);
    if (tw == 0 || tl == 0) return;
    std::vector<std::uint8_t> tile(static_cast<std::size_t>(TIFFTileSize(tif)) + 8);
    const auto pitch = static_cast<std::size_t>(TIFFTileRowSize(tif));
    const auto w = static_cast<std::uint32_t>(page.width),
               h = static_cast<std::uint32_t>(page.height);
    for (std::uint32_t y0 = 0; y0 < h; y0 += tl) {
        for (std::uint32_t x0 = 0; x0 < w; x0 += tw) {
            if (TIFFReadTile(tif, tile.data(), x0, y0, 0, 0) < 0) {
                page.unreadRows += static_cast<int>(std::min(tl, h - y0));
                continue;
            }
            for (std::uint32_t y = y0; y < std::min(y0 + tl, h); ++y)
                for (std::uint32_t x = x0; x < std::min(x0 + tw, w); ++x) {
                    const std::uint8_t byte = tile[(y - y0) * pitch + (x - x0) / 8];
                    const bool one = (byte >> (7 - (x - x0) % 8)) & 1;
                    page.black[static_cast<std::size_t>(y) * w + x] = one == oneIsBlack;
                }
        }
    }
}

// Whether the samples' value 1 is black: on a min-is-white page, and on a
// palette page whose colour map's entry 1 is not the lighter one
// (luminance 0.299 R + 0.587 G + 0.114 B).
inline bool OneIsBlack(TIFF* tif, std::uint16_t photometric) {
    std::uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
    if (photometric == PHOTOMETRIC_PALETTE &&
        TIFFGetField(tif, TIFFTAG_COLORMAP, &red, &green, &blue)) {
        const auto luminance = [&](int i) {
            return 0.299 * red[i] + 0.587 * green[i] + 0.114 * blue[i];
        };
        return !(luminance(1) > luminance(0));
    }
    return photometric == PHOTOMETRIC_MINISWHITE;
}

// The pages of the file, in strips or in tiles; empty when libtiff cannot
// open it.
inline std::vector<LibtiffPage> LibtiffPages(const std::string& path) {
    std::vector<LibtiffPage> pages;
    TIFFSetWarningHandler(nullptr);
    TIFFSetErrorHandler(nullptr);
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    if (tif == nullptr) return pages;
    do {
        std::uint32_t w = 0, h = 0;
        std::uint16_t photometric = PHOTOMETRIC_MINISWHITE;
        TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
        TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
        TIFFGetFieldDefaulted(tif, TIFFTAG_PHOTOMETRIC, &photometric);
        LibtiffPage page;
        page.width = static_cast<int>(w);
        page.height = static_cast<int>(h);
        page.black.assign(static_cast<std::size_t>(w) * h, 0);
        std::vector<std::uint8_t> row(static_cast<std::size_t>(TIFFScanlineSize(tif)) + 8);
        const bool oneIsBlack = OneIsBlack(tif, photometric);
        if (TIFFIsTiled(tif)) ReadLibtiffTiles(tif, page, oneIsBlack);
        for (std::uint32_t y = 0; y < h && !TIFFIsTiled(tif); ++y) {
            if (TIFFReadScanline(tif, row.data(), y, 0) < 0) {
                ++page.unreadRows;
                continue;
            }
            for (std::uint32_t x = 0; x < w; ++x) {
                const bool one = (row[x / 8] >> (7 - x % 8)) & 1;
                page.black[static_cast<std::size_t>(y) * w + x] = one == oneIsBlack;
            }
        }
        pages.push_back(std::move(page));
    } while (TIFFReadDirectory(tif));
    TIFFClose(tif);
    return pages;
}

}  // namespace testsupport
#endif
