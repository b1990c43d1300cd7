#pragma once
// Helpers shared by the tests: where the corpus is, reading PBM pages,
// temporary directories and running the built program.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace testsupport {

// Whether the tests run under AddressSanitizer, which makes them slower and
// their memory figures meaningless.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// The folder named by $FAX_CORPUS, else by $FAX2GIF_TEST_CORPUS, which ctest
// sets from the build's FAX2GIF_CORPUS; empty when it does not exist.
std::filesystem::path CorpusDir();
// The folder that CorpusDir looks at, whether or not it exists; empty when
// none is given.
std::filesystem::path CorpusLocation();
// What a corpus test gives as its reason to skip: "WHAT not found at FOLDER
// (set FAX_CORPUS)".
std::string CorpusNotFound(const std::string& what);
// The TIFF files of a folder (.tif or .tiff in any case), sorted by name.
std::vector<std::filesystem::path> CorpusTiffs(const std::filesystem::path& dir);

// A binary PBM (P4) image; bit 1 = black, rows padded to whole bytes.
struct Pbm {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> bits;
};
bool ReadPbm(const std::filesystem::path& file, Pbm& image);

std::vector<std::uint8_t> ReadFileBytes(const std::filesystem::path& file);
void WriteFileBytes(const std::filesystem::path& file, const std::vector<std::uint8_t>& bytes);

// A fresh directory under the system's temporary folder, removed on destruction.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// The built fax2gif.
std::filesystem::path ProgramPath();

// In a forked child: becomes the built fax2gif, or the program at
// `program`, with the arguments, run in directory `cwd`; exit code 127 when
// that fails.
[[noreturn]] void ExecProgram(const std::vector<std::string>& args,
                              const std::filesystem::path& cwd,
                              const std::filesystem::path& program = {});

// Runs the built fax2gif with the arguments in directory `cwd`; answers the
// exit code and fills `output` with what it printed on standard output.
int RunProgram(const std::vector<std::string>& args, const std::filesystem::path& cwd,
               std::string& output);

}  // namespace testsupport
