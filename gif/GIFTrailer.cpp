#include "gif/GIFTrailer.h"

#include "platform/Streams.h"

void TGIFTrailer::SaveToStream(TStream& stream) {
    stream.WriteBuffer(&kTrailer, 1);
}
