/*
 * Decodes a GIF held in memory with giflib and copies its first frame into plain vectors, so the
 * result outlives giflib's own storage. Decode passes a Source as giflib's user data, and giflib
 * pulls bytes by calling Read, which advances the position kept there.
 */
#pragma once
// giflib as an independent decoder of the GIF files we write. Only where
// giflib was found (HAVE_GIFLIB).

#ifdef HAVE_GIFLIB
#include <gif_lib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace giflibdecode {

struct Decoded {
    int width = 0, height = 0;
    std::vector<std::uint8_t> pixels;  // of the first frame
    std::vector<GifColorType> colors;  // its local table
    int frames = 0;
    std::string error;  // empty when the file decoded
};

namespace detail {
struct Source {
    const std::vector<std::uint8_t>* bytes;
    std::size_t pos = 0;
};

// Near the end it copies only what is left: a request for 10 bytes with 4 remaining returns 4, and
// the next returns 0.
inline int Read(GifFileType* gif, GifByteType* buffer, int count) {
    auto* src = static_cast<Source*>(gif->UserData);
    std::size_t n =
        std::min<std::size_t>(static_cast<std::size_t>(count), src->bytes->size() - src->pos);
    std::memcpy(buffer, src->bytes->data() + src->pos, n);
    src->pos += n;
    return static_cast<int>(n);
}
}  // namespace detail

inline Decoded Decode(const std::vector<std::uint8_t>& file) {
    Decoded out;
    detail::Source src{&file};
    int error = 0;
    GifFileType* gif = DGifOpen(&src, detail::Read, &error);
    if (gif == nullptr) {
        out.error = GifErrorString(error);
        return out;
    }
    if (DGifSlurp(gif) != GIF_OK || gif->ImageCount < 1) {
        out.error = GifErrorString(gif->Error);
    } else {
        const SavedImage& frame = gif->SavedImages[0];
        out.frames = gif->ImageCount;
        out.width = frame.ImageDesc.Width;
        out.height = frame.ImageDesc.Height;
        // Copied before DGifCloseFile, which frees the saved images.
        out.pixels.assign(frame.RasterBits,
                          frame.RasterBits + static_cast<std::size_t>(out.width) * out.height);
        // A frame without a local table leaves the colors empty; the global table is not
        // consulted.
        if (ColorMapObject* map = frame.ImageDesc.ColorMap)
            out.colors.assign(map->Colors, map->Colors + map->ColorCount);
    }
    DGifCloseFile(gif, &error);
    return out;
}

}  // namespace giflibdecode
#endif
