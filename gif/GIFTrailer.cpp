/*
 * Appends the one-byte end marker to a GIF stream.
 */
#include "gif/GIFTrailer.h"

#include "platform/Streams.h"

namespace fax2gif {

void TGIFTrailer::SaveToStream(TStream& stream) {
    // One byte, so byte order is irrelevant.
    stream.WriteBuffer(&kTrailer, 1);
}

}  // namespace fax2gif
