// Kernels of the GIF writer: unpacking 1-bit rows into index bytes, and LZW
// encoding of page-like pixels with either string table (a whole page and a
// frame of a small image's size), and of the first
// page of TIFF files as the conversion encodes it, from the page bitmap's
// packed rows. The TIFF files are G4.TIF and pport_g4.tif of the corpus
// ($FAX_CORPUS, else ../shared/corpus) and those listed, separated by
// colons, in $FAX2GIF_BENCH_FILES (for example the faxes of make-faxes.sh),
// both from the page bitmap and from the changing elements of its rows.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/BenchFiles.h"
#include "gif/BitmapImport.h"
#include "gif/LZWEncoder.h"
#include "platform/PageChanges.h"
#include "platform/Streams.h"
#include "tiff/TIFFImage.h"

using namespace fax2gif;

namespace {
constexpr int kWidth = 1728;
constexpr int kHeight = 2200;

// A page of text-like black marks on white, as packed 1-bit rows (1 = white).
std::vector<std::uint8_t> PageBits() {
    std::mt19937 random(1);
    const int stride = kWidth / 8;
    std::vector<std::uint8_t> bits(static_cast<std::size_t>(stride) * kHeight, 0xFF);
    for (int y = 0; y < kHeight; ++y) {
        if ((y / 40) % 3 == 2 || random() % 4 == 0) continue;  // margins between lines
        for (int x = 100 + static_cast<int>(random() % 8); x < kWidth - 100;) {
            int black = 1 + static_cast<int>(random() % 5);
            for (int i = 0; i < black; ++i, ++x)
                bits[y * stride + x / 8] &= static_cast<std::uint8_t>(~(0x80 >> (x % 8)));
            x += 2 + static_cast<int>(random() % 20);
        }
    }
    return bits;
}

// Counts the bytes written and keeps none.
class TNullStream : public TStream {
public:
    std::int64_t Read(void*, std::int64_t) override { return 0; }
    std::int64_t Write(const void*, std::int64_t count) override {
        written += count;
        return count;
    }
    std::int64_t Seek(std::int64_t, TSeekOrigin) override { return written; }
    std::int64_t written = 0;
};

void BM_UnpackBitRows(benchmark::State& state) {
    std::vector<std::uint8_t> bits = PageBits();
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(kWidth) * kHeight);
    for (auto _ : state) {
        for (int y = 0; y < kHeight; ++y)
            UnpackBitRow(bits.data() + y * (kWidth / 8), kWidth, pixels.data() + y * kWidth);
        benchmark::DoNotOptimize(pixels.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_UnpackBitRows)->Unit(benchmark::kMillisecond);

// A page of packed rows through the reference table or the fast one.
void EncodePage(benchmark::State& state, const std::vector<std::uint8_t>& bits,
                TLZWStringTable table) {
    const TPackedRows rows{bits.data(), kWidth / 8, kWidth / 8};
    std::int64_t bytes = 0;
    for (auto _ : state) {
        TNullStream out;
        TLZWEncoder encoder(table);
        encoder.Encode(out, 1, kWidth, kHeight, rows, 2);
        bytes = out.written;
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
    state.counters["gif_bytes"] = static_cast<double>(bytes);
}

void BM_LZWTextPage(benchmark::State& state) {
    static const std::vector<std::uint8_t> bits = PageBits();
    EncodePage(state, bits, static_cast<TLZWStringTable>(state.range(0)));
}
BENCHMARK(BM_LZWTextPage)
    ->ArgName("bitruns")
    ->Arg(static_cast<int>(TLZWStringTable::HashTable))
    ->Arg(static_cast<int>(TLZWStringTable::BitRunTable))
    ->Unit(benchmark::kMillisecond);

void BM_LZWBlankPage(benchmark::State& state) {
    static const std::vector<std::uint8_t> bits(static_cast<std::size_t>(kWidth / 8) * kHeight,
                                                0xFF);
    EncodePage(state, bits, static_cast<TLZWStringTable>(state.range(0)));
}
BENCHMARK(BM_LZWBlankPage)
    ->ArgName("bitruns")
    ->Arg(static_cast<int>(TLZWStringTable::HashTable))
    ->Arg(static_cast<int>(TLZWStringTable::BitRunTable))
    ->Unit(benchmark::kMillisecond);

// A frame of the size that the small image of a page has (216 x 275, the
// top left of the text-like page): the conversion encodes one a page, and
// on frames this small the cost of getting a string table shows.
void BM_LZWSmallFrame(benchmark::State& state) {
    static const std::vector<std::uint8_t> bits = PageBits();
    const TPackedRows rows{bits.data(), kWidth / 8, kWidth / 8};
    const auto table = static_cast<TLZWStringTable>(state.range(0));
    for (auto _ : state) {
        TNullStream out;
        TLZWEncoder(table).Encode(out, 1, kWidth / 8, kHeight / 8, rows, 2);
        benchmark::DoNotOptimize(out.written);
    }
    state.SetItemsProcessed(state.iterations() * (kWidth / 8) * (kHeight / 8));
}
BENCHMARK(BM_LZWSmallFrame)
    ->ArgName("bitruns")
    ->Arg(static_cast<int>(TLZWStringTable::HashTable))
    ->Arg(static_cast<int>(TLZWStringTable::BitRunTable))
    ->Unit(benchmark::kMicrosecond);

// A page of the shared corpus (PBM, 1 = black) as index bytes (1 = white);
// empty when the corpus is not there.
struct CorpusPage {
    int width = 0, height = 0;
    std::vector<std::uint8_t> pixels;
    std::vector<std::uint8_t> bits;  // packed rows, 1 = white
};

CorpusPage ReadCorpusPage(const std::string& name) {
    std::ifstream in(BenchCorpus() + "/" + name, std::ios::binary);
    CorpusPage page;
    std::string magic;
    if (!(in >> magic >> page.width >> page.height) || magic != "P4") return {};
    in.get();
    const int stride = (page.width + 7) / 8;
    std::vector<std::uint8_t> row(static_cast<std::size_t>(stride));
    page.pixels.resize(static_cast<std::size_t>(page.width) * page.height);
    for (int y = 0; y < page.height; ++y) {
        in.read(reinterpret_cast<char*>(row.data()), stride);
        for (auto& b : row) b = static_cast<std::uint8_t>(~b);
        page.bits.insert(page.bits.end(), row.begin(), row.end());
        UnpackBitRow(row.data(), page.width, page.pixels.data() + std::size_t{1} * y * page.width);
    }
    return in ? page : CorpusPage{};
}

// Encodes a corpus page from index bytes, or (packed) from 1-bit rows as a
// page bitmap is encoded.
void BM_LZWCorpusPage(benchmark::State& state, const char* name, bool packed) {
    const CorpusPage page = ReadCorpusPage(name);
    if (page.pixels.empty()) {
        state.SkipWithError("corpus page not found (set FAX_CORPUS)");
        return;
    }
    const std::size_t stride = (static_cast<std::size_t>(page.width) + 7) / 8;
    const TPackedRows rows{page.bits.data(), static_cast<std::ptrdiff_t>(stride), stride};
    for (auto _ : state) {
        TNullStream out;
        TLZWEncoder encoder;
        if (packed)
            encoder.Encode(out, 1, page.width, page.height, rows, 2);
        else
            encoder.Encode(out, 1, page.width, page.height, false, page.pixels.data(), 2);
        benchmark::DoNotOptimize(out.written);
    }
    state.SetItemsProcessed(state.iterations() * page.width * page.height);
}
BENCHMARK_CAPTURE(BM_LZWCorpusPage, G4_bytes, "G4.1.pbm", false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LZWCorpusPage, G4_packed, "G4.1.pbm", true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LZWCorpusPage, g4_multi_1_bytes, "g4-multi.1.pbm", false)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LZWCorpusPage, g4_multi_1_packed, "g4-multi.1.pbm", true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LZWCorpusPage, pport_bytes, "pport_g4.1.pbm", false)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LZWCorpusPage, pport_packed, "pport_g4.1.pbm", true)
    ->Unit(benchmark::kMillisecond);

// The first page of a TIFF file from its page bitmap, as a page is encoded.
void BM_LZWTiffPage(benchmark::State& state, std::shared_ptr<TQORVTIFFFile> file) {
    const TBitmap& bitmap = file->Pages(0)->Bitmap();
    const TPackedRows rows{bitmap.ScanLine(0), static_cast<std::ptrdiff_t>(bitmap.Stride()),
                           bitmap.Stride()};
    std::int64_t bytes = 0;
    for (auto _ : state) {
        TNullStream out;
        TLZWEncoder encoder;
        encoder.Encode(out, 1, bitmap.Width(), bitmap.Height(), rows, 2);
        bytes = out.written;
    }
    state.SetItemsProcessed(state.iterations() * bitmap.Width() * bitmap.Height());
    state.counters["gif_bytes"] = static_cast<double>(bytes);
}

// The first page of a TIFF file from the changing elements of its rows, as
// the conversion encodes pages it decodes without a bitmap.
void BM_LZWTiffChanges(benchmark::State& state, std::shared_ptr<TPageChanges> rows) {
    std::int64_t bytes = 0;
    for (auto _ : state) {
        TNullStream out;
        TLZWEncoder encoder;
        encoder.Encode(out, 1, *rows, 2);
        bytes = out.written;
    }
    state.SetItemsProcessed(state.iterations() * rows->Width() * rows->Height());
    state.counters["gif_bytes"] = static_cast<double>(bytes);
}

}  // namespace

int main(int argc, char** argv) {
    for (const std::string& path : BenchFiles({"G4.TIF", "pport_g4.tif"})) {
        if (!std::ifstream(path)) continue;
        auto file = std::make_shared<TQORVTIFFFile>();
        file->LoadFromFile(path);
        const std::string name = path.substr(path.find_last_of('/') + 1);
        benchmark::RegisterBenchmark(("BM_LZWTiffPage/" + name).c_str(), BM_LZWTiffPage, file)
            ->Unit(benchmark::kMillisecond);
        auto runsFile = std::make_shared<TQORVTIFFFile>();
        runsFile->LoadFromFile(path);
        auto rows = std::make_shared<TPageChanges>();
        if (runsFile->PageAt(0)->DecodePageChanges(*rows))
            benchmark::RegisterBenchmark(("BM_LZWTiffChanges/" + name).c_str(), BM_LZWTiffChanges,
                                         rows)
                ->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
