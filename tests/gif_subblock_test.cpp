// Data sub-blocks: where the writer cuts the byte stream, what it does with
// nothing to write, and how it fails.

#include <gtest/gtest.h>

#include <numeric>

#include "gif/SubBlockWriter.h"
#include "platform/Exceptions.h"
#include "support/GIFFixtures.h"

using namespace fax2gif;

using Bytes = std::vector<std::uint8_t>;

namespace {
Bytes Counting(std::size_t n) {
    Bytes b(n);
    std::iota(b.begin(), b.end(), std::uint8_t{1});
    return b;
}

// The expected blocks of data: 255-byte blocks, then the rest.
Bytes Blocks(const Bytes& data) {
    Bytes out;
    for (std::size_t i = 0; i < data.size(); i += 255) {
        std::size_t n = std::min<std::size_t>(255, data.size() - i);
        out.push_back(static_cast<std::uint8_t>(n));
        out.insert(out.end(), data.begin() + static_cast<std::ptrdiff_t>(i),
                   data.begin() + static_cast<std::ptrdiff_t>(i + n));
    }
    return out;
}
}  // namespace

TEST(SubBlockWriter, CutsBlocksOf255AndEmitsTheRestWhenClosed) {
    struct Case {
        std::size_t bytes;
        std::size_t beforeClose;  // destination bytes while the writer is open
    } cases[] = {{0, 0}, {1, 0}, {2, 0}, {254, 0}, {255, 256}, {256, 256}, {510, 512}, {600, 512}};
    for (const Case& c : cases) {
        Bytes data = Counting(c.bytes);
        for (bool oneWrite : {true, false}) {
            TMemoryStream out;
            {
                TGIFWriter writer(out);
                if (oneWrite) {
                    EXPECT_EQ(writer.Write(data.data(), static_cast<std::int64_t>(data.size())),
                              static_cast<std::int64_t>(data.size()));
                } else {
                    for (std::uint8_t b : data) writer.PutByte(b);
                }
                EXPECT_EQ(out.Bytes().size(), c.beforeClose) << c.bytes << " bytes";
                writer.Close();
            }
            EXPECT_EQ(out.Bytes(), Blocks(data)) << c.bytes << " bytes, one write " << oneWrite;
        }
    }
}

TEST(SubBlockWriter, DestroyedOpenWriterStillEmitsThePartialBlock) {
    TMemoryStream out;
    {
        TGIFWriter writer(out);
        writer.PutByte(0xAA);
        writer.PutByte(0xBB);
    }
    EXPECT_EQ(out.Bytes(), (Bytes{0x02, 0xAA, 0xBB}));
}

TEST(SubBlockWriter, RefusesReadAndSeek) {
    TMemoryStream out;
    TGIFWriter writer(out);
    std::uint8_t b = 0;
    EXPECT_THROW(writer.Read(&b, 1), Exception);
    EXPECT_THROW(writer.Seek(0, TSeekOrigin::Beginning), Exception);
    try {
        TGIFStream plain(out);
        plain.Write(&b, 1);
        ADD_FAILURE() << "a plain GIF stream took a write";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.ClassName(), "Exception");
        EXPECT_EQ(e.Message(), "Invalid stream operation");
    }
}

TEST(SubBlockWriter, ShortWriteOfABlockRaisesWriteError) {
    giffixtures::TShortStream out(100);
    TGIFWriter writer(out);
    Bytes data = Counting(300);
    try {
        writer.Write(data.data(), 300);
        ADD_FAILURE() << "no failure";
    } catch (const EWriteError& e) {
        EXPECT_EQ(e.Message(), "Stream-Schreibfehler");
    }
    // The block is lost; closing writes nothing more of it.
    std::int64_t size = out.Size();
    writer.Close();
    EXPECT_EQ(out.Size(), size);
}
