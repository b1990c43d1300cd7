#pragma once
// Where the benchmarks find their TIFF files: the corpus folder
// ($FAX_CORPUS, else the folder FAX2GIF_CORPUS names) and any further
// files listed in $FAX2GIF_BENCH_FILES, separated by ':'.

#include <algorithm>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <vector>

inline std::string BenchCorpus() {
    const char* env = std::getenv("FAX_CORPUS");
    return env && *env ? env : FAX2GIF_CORPUS_DEFAULT;
}

// The named files of the corpus folder, then those of $FAX2GIF_BENCH_FILES.
inline std::vector<std::string> BenchFiles(std::initializer_list<const char*> corpusNames) {
    std::vector<std::string> files;
    for (const char* name : corpusNames) files.push_back(BenchCorpus() + "/" + name);
    if (const char* more = std::getenv("FAX2GIF_BENCH_FILES")) {
        const std::string list = more;
        for (std::size_t start = 0; start <= list.size();) {
            const std::size_t end = std::min(list.find(':', start), list.size());
            if (end > start) files.push_back(list.substr(start, end - start));
            start = end + 1;
        }
    }
    return files;
}
