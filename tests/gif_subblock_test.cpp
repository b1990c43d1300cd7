// Data sub-blocks: where the writer cuts the byte stream, what it does with
// empty writes, and how it fails.

#include <gtest/gtest.h>

#include <numeric>

#include "gif/CodePacker.h"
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
    } cases[] = {{1, 0}, {2, 0}, {254, 0}, {255, 256}, {256, 256}, {510, 512}, {600, 512}};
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

// A write marks the buffer pending even when it brings no byte; a pending
// empty buffer goes out as a block of length 0, at Close as on destruction.
TEST(SubBlockWriter, EmptyWriteLeavesAnEmptyBlock) {
    struct Case {
        const char* what;
        std::vector<std::size_t> writes;  // sizes of the writes, in order
        Bytes blocks;                     // besides the blocks of the data
    } cases[] = {
        {"no write", {}, {}},
        {"one empty write", {0}, {0x00}},
        {"empty write after bytes", {2, 0}, {}},
        {"empty write after a complete block", {255, 0}, {0x00}},
        {"bytes after an empty write", {0, 2}, {}},
        {"empty write after an emitted one", {0, 255}, {}},
    };
    for (const Case& c : cases) {
        for (bool destroyed : {false, true}) {
            TMemoryStream out;
            Bytes data;
            {
                TGIFWriter writer(out);
                for (std::size_t n : c.writes) {
                    Bytes chunk = Counting(n);
                    writer.Write(chunk.data(), static_cast<std::int64_t>(n));
                    data.insert(data.end(), chunk.begin(), chunk.end());
                }
                if (!destroyed) writer.Close();
            }
            Bytes expected = Blocks(data);
            expected.insert(expected.end(), c.blocks.begin(), c.blocks.end());
            EXPECT_EQ(out.Bytes(), expected) << c.what << (destroyed ? ", destroyed" : ", closed");
        }
    }
}

// The code packer never hands the writer an empty write. 255 chunks of
// 1024 bytes of codes leave both the packer's buffer and the writer's block
// empty when the last code is put; flushing then must not add an empty
// block to the image data.
TEST(SubBlockWriter, PackerFlushAddsNoEmptyBlock) {
    TMemoryStream out;
    Bytes data(255 * 1024);
    {
        TGIFWriter writer(out);
        TCodePacker packer(writer);
        for (std::size_t i = 0; i < data.size(); ++i) {
            data[i] = static_cast<std::uint8_t>(i * 7);
            packer.Put(data[i], 8);
        }
        packer.Flush();
        writer.Close();
    }
    EXPECT_EQ(out.Bytes(), Blocks(data));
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
