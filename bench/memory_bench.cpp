// The whole conversion in memory, as the library's callers and the
// WebAssembly package run it: TIFF bytes in, every page's full-size and
// small GIF out, no files. bench/js/run.mjs sets it beside the package.
// Files: G4.TIF of the corpus, then $FAX2GIF_BENCH_FILES.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench/BenchFiles.h"
#include "driver/fax2gif.h"

namespace {

std::vector<std::uint8_t> ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void ConvertInMemory(benchmark::State& state, const std::vector<std::uint8_t>& tiff) {
    std::size_t gifBytes = 0;
    for (auto _ : state) {
        fax2gif::ConvertTiff(tiff, [&](int, fax2gif::GifSet, std::span<const std::uint8_t> gif) {
            gifBytes += gif.size();
        });
    }
    benchmark::DoNotOptimize(gifBytes);
    state.SetBytesProcessed(static_cast<std::int64_t>(tiff.size()) * state.iterations());
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    for (const std::string& path : BenchFiles({"G4.TIF"})) {
        auto tiff = ReadAll(path);
        if (tiff.empty()) continue;
        benchmark::RegisterBenchmark(
            ("convert_in_memory/" + path).c_str(),
            [tiff](benchmark::State& state) { ConvertInMemory(state, tiff); })
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
}
