// The black-wins shrink of the small set: the first page of TIFF files
// shrunk to 125/1000 by the canvas's stretch copy, as RescalePage does. The
// TIFF files are G4.TIF and pport_g4.tif of the corpus ($FAX_CORPUS, else
// ../shared/corpus) and those listed, separated by colons, in
// $FAX2GIF_BENCH_FILES (for example the faxes of make-faxes.sh). A
// text-like page made here is shrunk as well. BM_ShrinkChanges shrinks the
// same files' first pages from their rows' changing elements (TPageChanges),
// as the full-size pass does.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/BenchFiles.h"
#include "driver/ChangesShrink.h"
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
        auto rows = std::make_shared<TPageChanges>();
        TQORVTIFFFile again;
        again.LoadFromFile(path);
        if (again.PageAt(0)->DecodePageChanges(*rows))
            benchmark::RegisterBenchmark(("BM_ShrinkChanges/" + name).c_str(), BM_ShrinkChanges,
                                         std::shared_ptr<const TPageChanges>(rows))
                ->Unit(benchmark::kMicrosecond);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
