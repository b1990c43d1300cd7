// Decoding speed: whole pages of corpus files through the page decoding, the
// fax decoders alone over the same strips, and a generated T.4
// one-dimensional page. Reports the time per output pixel (time_per_pixel)
// and compressed megabytes per second (bytes_per_second).
//
// The corpus folder is $FAX_CORPUS, else ../shared/corpus beside the project;
// files that are missing are left out. More TIFF files, separated by colons,
// come from $FAX2GIF_BENCH_FILES (for example the faxes of make-faxes.sh).

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/BenchFiles.h"
#include "fax/TIFFDECODER2.h"
#include "platform/PageChanges.h"
#include "tiff/TIFFImage.h"

using namespace fax2gif;

namespace fs = std::filesystem;

namespace {

void SetCounters(benchmark::State& state, double pixels, double bytes) {
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes) * state.iterations());
    state.counters["time_per_pixel"] = benchmark::Counter(
        pixels, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["Mpixels"] = pixels / 1e6;
}

double PagePixels(TQORVTIFFGraphic& page) {
    const TTIFFPageInfo info = page.GetPageInfo();
    return static_cast<double>(info.Width) * info.Height;
}

double PageBytes(TQORVTIFFGraphic& page) {
    double bytes = 0;
    for (int i = 0; i < page.Strips().Count(); ++i) bytes += page.Strips().Items(i)->Size();
    return bytes;
}

// The pages of the file, with their pixels and coded bytes in all.
struct TFilePages {
    std::vector<TQORVTIFFGraphic*> pages;
    double pixels = 0, bytes = 0;
};

TFilePages PagesOf(TQORVTIFFFile& file) {
    TFilePages all;
    for (int i = 0; i < file.Count(); ++i) {
        all.pages.push_back(file.Pages(i));
        all.pixels += PagePixels(*all.pages.back());
        all.bytes += PageBytes(*all.pages.back());
    }
    return all;
}

// Every page of the file through DecodePage: the decoders writing into the
// page's bitmap.
void DecodeFilePages(benchmark::State& state, const std::shared_ptr<TQORVTIFFFile>& file) {
    const auto [pages, pixels, bytes] = PagesOf(*file);
    for (auto _ : state) {
        for (auto* page : pages) {
            page->DecodePage();
            benchmark::DoNotOptimize(page->Bitmap().ScanLine(0));
        }
    }
    SetCounters(state, pixels, bytes);
}

// Every page of the file through DecodePageChanges, the path of the
// conversion: the decoders write the changing elements of the rows.
void DecodeFileChanges(benchmark::State& state, const std::shared_ptr<TQORVTIFFFile>& file) {
    const auto [pages, pixels, bytes] = PagesOf(*file);
    TPageChanges rows;
    for (auto _ : state) {
        for (auto* page : pages) {
            benchmark::DoNotOptimize(page->DecodePageChanges(rows));
            benchmark::DoNotOptimize(rows.Rows());
        }
    }
    SetCounters(state, pixels, bytes);
}

std::unique_ptr<TCustomDecoder> NewDecoder(const TTIFFPageInfo& info) {
    const bool reverse = info.FillOrder == 2, invert = info.Inverted == 1;
    switch (info.Compression) {
        case TCoding::T4OneDim:
            return std::make_unique<TT4Decoder>(info.Width, reverse, invert);
        case TCoding::T4TwoDim:
            return std::make_unique<T2DT4Decoder>(info.Width, reverse, invert);
        case TCoding::ModifiedHuffman:
            return std::make_unique<TT4Decoder>(info.Width, reverse, invert, true);
        default:
            return std::make_unique<TT6Decoder>(info.Width, reverse, invert);
    }
}

// The decoders alone over the strips of every page, into one buffer.
void DecodeFileStrips(benchmark::State& state, const std::shared_ptr<TQORVTIFFFile>& file) {
    const auto [pages, pixels, bytes] = PagesOf(*file);
    std::int64_t largest = 0;
    for (auto* page : pages) {
        const TTIFFPageInfo info = page->GetPageInfo();
        largest =
            std::max<std::int64_t>(largest, std::int64_t{info.Height} * ((info.Width + 7) / 8));
    }
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(largest));
    for (auto _ : state) {
        for (auto* page : pages) {
            const TTIFFPageInfo info = page->GetPageInfo();
            const std::int64_t rowSize = (info.Width + 7) / 8;
            std::int64_t row = 0;
            for (int s = 0; s < page->Strips().Count() && row < info.Height; ++s) {
                const TStripItem& strip = *page->Strips().Items(s);
                const std::int64_t rows = std::min<std::int64_t>(strip.Rows(), info.Height - row);
                NewDecoder(info)->Decode(strip.Data(), buffer.data() + row * rowSize, strip.Size(),
                                         rows * rowSize);
                row += rows;
            }
            benchmark::DoNotOptimize(buffer.data());
        }
    }
    SetCounters(state, pixels, bytes);
}

// A text-like page of 1728 x 2200 pixels coded T.4 one-dimensionally with the
// code tables: lines of short black and white runs between white rows.
struct TBitSink {
    std::vector<std::uint8_t> bytes;
    int used = 0;
    void Put(std::uint32_t bits, int length) {
        for (int i = length - 1; i >= 0; --i) {
            if (used % 8 == 0) bytes.push_back(0);
            if ((bits >> i) & 1) bytes.back() |= static_cast<std::uint8_t>(0x80 >> (used % 8));
            ++used;
        }
    }
    template <std::size_t N>
    void PutCode(const fax::TFaxCode (&codes)[N], int value) {
        for (const auto& c : codes)
            if (c.Value == value) return Put(c.Bits, c.Length);
    }
    void PutRun(int colour, int length) {
        if (length >= 64) {
            PutCode(colour == 0 ? fax::kWhiteMakeUp : fax::kBlackMakeUp, length / 64 * 64);
            length %= 64;
        }
        PutCode(colour == 0 ? fax::kWhiteTerminating : fax::kBlackTerminating, length);
    }
};

std::vector<std::uint8_t> GeneratedT4Page(int width, int height) {
    std::mt19937 random(42);
    TBitSink sink;
    for (int y = 0; y < height; ++y) {
        sink.Put(1, 12);  // EOL
        const bool textRow = (y / 12) % 3 != 2;
        int x = 0, colour = 0;
        while (x < width) {
            int run = textRow ? 1 + static_cast<int>(random() % (colour == 0 ? 12 : 4)) : width;
            if (colour == 0 && textRow && random() % 10 == 0) run += 40;
            run = std::min(run, width - x);
            sink.PutRun(colour, run);
            x += run;
            colour ^= 1;
        }
    }
    for (int i = 0; i < 6; ++i) sink.Put(1, 12);  // return to control
    return sink.bytes;
}

void DecodeGeneratedT4(benchmark::State& state) {
    const int width = 1728, height = 2200;
    const auto data = GeneratedT4Page(width, height);
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(height) * (width / 8));
    for (auto _ : state) {
        TT4Decoder decoder(width, false, false);
        decoder.Decode(data.data(), buffer.data(), static_cast<std::int64_t>(data.size()),
                       static_cast<std::int64_t>(buffer.size()));
        benchmark::DoNotOptimize(buffer.data());
    }
    SetCounters(state, double{width} * height, static_cast<double>(data.size()));
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<fs::path> paths;
    for (const std::string& file :
         BenchFiles({"G4.TIF", "g4-multi.tiff", "G31D.TIF", "G32D.TIF", "pport_g4.tif"}))
        paths.emplace_back(file);
    for (const fs::path& path : paths) {
        if (!fs::exists(path)) continue;
        const std::string name = path.filename().string();
        auto file = std::make_shared<TQORVTIFFFile>();
        file->LoadFromFile(path.string());
        benchmark::RegisterBenchmark((std::string("DecodePage/") + name).c_str(), DecodeFilePages,
                                     file)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string("DecodeStrips/") + name).c_str(),
                                     DecodeFileStrips, file)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string("DecodeChanges/") + name).c_str(),
                                     DecodeFileChanges, file)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark("DecodeStrips/generated-T4-1D-1728x2200", DecodeGeneratedT4)
        ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
