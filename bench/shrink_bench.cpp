// The black-wins shrink of the small set: the first page of TIFF files
// shrunk to 125/1000 by the canvas's stretch copy, as RescalePage does. The
// TIFF files are G4.TIF and pport_g4.tif of the corpus ($FAX_CORPUS, else
// ../shared/corpus) and those listed, separated by colons, in
// $FAX2GIF_BENCH_FILES (for example the faxes of make-faxes.sh). A
// text-like page made here is shrunk as well. BM_ShrinkChanges shrinks the
// same files' first pages from their rows' changing elements (TPageChanges),
// as the full-size pass does.
//
// The run sources the LZW encoder reads are timed on the same pages:
// BM_BitRuns from the page bitmap, BM_RowRuns from the rows' changes, in the
// encoder's batches; BM_PackChanges packs every row's changes into a bitmap
// row, as the fax decoders store a page decoded to a bitmap.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/BenchFiles.h"
#include "driver/ChangesShrink.h"
#include "gif/PixelRuns.h"
#include "platform/Bitmap.h"
#include "platform/PageChanges.h"
#include "platform/SysUtils.h"
#include "tiff/TIFFImage.h"

using namespace fax2gif;

namespace {

// Shrinks the page bitmap into a new white bitmap of 125/1000 of its size.
void BM_ShrinkPage(benchmark::State& state, std::shared_ptr<const TBitmap> page) {
    TBitmap& source = const_cast<TBitmap&>(*page);
    const int tw = MulDiv(source.Width(), 125, 1000), th = MulDiv(source.Height(), 125, 1000);
    for (auto _ : state) {
        TBitmap small;
        small.SetPixelFormat(TPixelFormat::pf1bit);
        small.SetSize(tw, th);
        small.Canvas().CopyMode = TCopyMode::cmWhiteness;
        small.Canvas().CopyRect(TRect{0, 0, tw, th}, small.Canvas(), TRect{0, 0, 0, 0});
        small.Canvas().CopyMode = TCopyMode::cmSrcCopy;
        small.Canvas().CopyRect(TRect{0, 0, tw, th}, source.Canvas(),
                                TRect{0, 0, source.Width(), source.Height()});
        benchmark::DoNotOptimize(small.ScanLine(0));
    }
    state.SetItemsProcessed(state.iterations() * source.Width() * source.Height());
}

// Shrinks the page's rows into a white bitmap of 125/1000 of its size.
void BM_ShrinkChanges(benchmark::State& state, std::shared_ptr<const TPageChanges> rows) {
    const int tw = MulDiv(rows->Width(), 125, 1000), th = MulDiv(rows->Height(), 125, 1000);
    TBitmap small;
    small.SetPixelFormat(TPixelFormat::pf1bit);
    small.SetSize(tw, th);
    for (auto _ : state) {
        ShrinkChangesInto(*rows, small, TRect{0, 0, tw, th});
        benchmark::DoNotOptimize(small.ScanLine(0));
    }
    state.SetItemsProcessed(state.iterations() * rows->Width() * rows->Height());
}

// The encoder's batch of run lengths.
constexpr std::size_t kBatch = 1024;

// All runs of the page bitmap, batch after batch.
void BM_BitRuns(benchmark::State& state, std::shared_ptr<const TBitmap> page) {
    const TPackedRows rows{page->ScanLine(0), static_cast<std::ptrdiff_t>(page->Stride()),
                           page->Stride()};
    std::vector<std::uint64_t> lengths(kBatch);
    std::size_t count = 0;
    for (auto _ : state) {
        TBitRuns runs(rows, page->Width(), page->Height());
        count = 0;
        while (std::size_t n = runs.Fill(lengths.data(), kBatch)) count += n;
        benchmark::DoNotOptimize(lengths.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(count));
    state.counters["runs"] = static_cast<double>(count);
}

// The same from the rows' changes.
void BM_RowRuns(benchmark::State& state, std::shared_ptr<const TPageChanges> page) {
    std::vector<std::uint64_t> lengths(kBatch);
    std::size_t count = 0;
    for (auto _ : state) {
        TRowRuns runs(*page);
        count = 0;
        while (std::size_t n = runs.Fill(lengths.data(), kBatch)) count += n;
        benchmark::DoNotOptimize(lengths.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(count));
    state.counters["runs"] = static_cast<double>(count);
}

// The changes of each row of a page bitmap, for PackChanges.
struct TRowChanges {
    int width = 0;
    std::vector<int> first;
    std::vector<std::vector<std::int32_t>> changes;
};

std::shared_ptr<const TRowChanges> ChangesOf(const TBitmap& page) {
    auto rows = std::make_shared<TRowChanges>();
    rows->width = page.Width();
    for (int y = 0; y < page.Height(); ++y) {
        const std::uint8_t* bits = page.ScanLine(y);
        auto pixel = [&](int x) { return (bits[x >> 3] >> (7 - (x & 7))) & 1; };
        rows->first.push_back(pixel(0));
        std::vector<std::int32_t>& changes = rows->changes.emplace_back();
        for (int x = 1; x < page.Width(); ++x)
            if (pixel(x) != pixel(x - 1)) changes.push_back(x);
    }
    return rows;
}

// Every row's changes packed into one row's room.
void BM_PackChanges(benchmark::State& state, std::shared_ptr<const TRowChanges> rows) {
    std::vector<std::uint8_t> out((static_cast<std::size_t>(rows->width) + 7) / 8);
    std::vector<std::uint64_t> words;
    std::int64_t changes = 0;
    for (const auto& row : rows->changes) changes += static_cast<std::int64_t>(row.size());
    for (auto _ : state) {
        for (std::size_t y = 0; y < rows->changes.size(); ++y) {
            const std::vector<std::int32_t>& row = rows->changes[y];
            PackChanges(rows->first[y], row.data(), row.data() + row.size(), rows->width,
                        out.data(), words);
            benchmark::DoNotOptimize(out.data());
        }
    }
    state.SetItemsProcessed(state.iterations() * changes);
    state.counters["changes"] = static_cast<double>(changes);
}

// Text-like black marks on a white 1728 x 2200 page.
std::shared_ptr<const TBitmap> MadePage() {
    auto page = std::make_shared<TBitmap>();
    page->SetPixelFormat(TPixelFormat::pf1bit);
    page->SetSize(1728, 2200);
    std::mt19937 random(1);
    for (int y = 0; y < 2200; ++y) {
        if ((y / 40) % 3 == 2) continue;
        std::uint8_t* row = page->ScanLine(y);
        for (int x = 100; x < 1628; x += 3 + static_cast<int>(random() % 20))
            row[x >> 3] &= static_cast<std::uint8_t>(~(0x80 >> (x & 7)));
    }
    return page;
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::RegisterBenchmark("BM_ShrinkPage/text-like-1728x2200", BM_ShrinkPage, MadePage())
        ->Unit(benchmark::kMillisecond);
    for (const std::string& path : BenchFiles({"G4.TIF", "pport_g4.tif"})) {
        if (!std::ifstream(path)) continue;
        TQORVTIFFFile file;
        file.LoadFromFile(path);
        auto page = std::make_shared<TBitmap>();
        page->Assign(&file.Pages(0)->Bitmap());
        const std::string name = path.substr(path.find_last_of('/') + 1);
        benchmark::RegisterBenchmark(("BM_ShrinkPage/" + name).c_str(), BM_ShrinkPage,
                                     std::shared_ptr<const TBitmap>(page))
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("BM_BitRuns/" + name).c_str(), BM_BitRuns,
                                     std::shared_ptr<const TBitmap>(page))
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("BM_PackChanges/" + name).c_str(), BM_PackChanges,
                                     ChangesOf(*page))
            ->Unit(benchmark::kMicrosecond);
        auto rows = std::make_shared<TPageChanges>();
        TQORVTIFFFile again;
        again.LoadFromFile(path);
        if (again.PageAt(0)->DecodePageChanges(*rows)) {
            benchmark::RegisterBenchmark(("BM_ShrinkChanges/" + name).c_str(), BM_ShrinkChanges,
                                         std::shared_ptr<const TPageChanges>(rows))
                ->Unit(benchmark::kMicrosecond);
            benchmark::RegisterBenchmark(("BM_RowRuns/" + name).c_str(), BM_RowRuns,
                                         std::shared_ptr<const TPageChanges>(rows))
                ->Unit(benchmark::kMicrosecond);
        }
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
