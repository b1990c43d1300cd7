// The built program against hostile input and failing output: every file
// under tests/hostile/ converts or is refused with the two-line report, in
// a few seconds and bounded memory, leaving nothing but complete GIF files;
// a short write anywhere in a GIF, a size limit or a full disk keeps the
// previous file whole and leaves no temporary file behind; links and
// devices given as output names survive; an output that cannot be created
// is reported as EFCreateError.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "driver/Conversion.h"
#include "gif/GIFImage.h"
#include "platform/Bitmap.h"
#include "platform/Exceptions.h"
#include "platform/Streams.h"
#include "support/FaxBits.h"
#include "support/TestSupport.h"
#include "support/TiffBuilder.h"
#include "tiff/TIFFImage.h"

#ifdef HAVE_GIFLIB
#include <gif_lib.h>

using namespace fax2gif;
#endif

namespace fs = std::filesystem;
using testsupport::kSanitized;
using testsupport::ReadFileBytes;
using testsupport::TempDir;
using testsupport::WriteFileBytes;

namespace {

// A few seconds for a file; the sanitizers make everything slower.
constexpr std::chrono::milliseconds kTimeLimit{kSanitized ? 20000 : 5000};
// Peak resident memory a hostile file may cost (not measured under the
// sanitizers, whose shadow memory counts as resident).
constexpr long kMemoryLimitKiB = 1024 * 1024;

fs::path HostileDir() {
    return fs::path(FAX2GIF_SOURCE_DIR) / "tests" / "hostile";
}

struct RunResult {
    int exitCode = -1;  // -1 when killed by a signal
    int signal = 0;
    bool timedOut = false;
    std::string out;
    std::string err;
    long maxRssKiB = 0;
    double seconds = 0;
};

// Runs the built program in `cwd` with a time limit; `inChild` runs in the
// child before exec (resource limits, signal dispositions).
RunResult RunFax2gif(const std::vector<std::string>& args, const fs::path& cwd,
                     const std::function<void()>& inChild = {}) {
    RunResult result;
    int outPipe[2], errPipe[2];
    if (::pipe(outPipe) != 0 || ::pipe(errPipe) != 0) return result;
    auto start = std::chrono::steady_clock::now();
    pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(outPipe[1], 1);
        ::dup2(errPipe[1], 2);
        for (int fd : {outPipe[0], outPipe[1], errPipe[0], errPipe[1]}) ::close(fd);
        if (inChild) inChild();
        testsupport::ExecProgram(args, cwd);
    }
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    int open = 2;
    auto deadline = start + kTimeLimit;
    while (open > 0) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            result.timedOut = true;
            ::kill(pid, SIGKILL);
            break;
        }
        if (::poll(fds, 2, static_cast<int>(left.count())) < 0 && errno != EINTR) break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char buffer[4096];
            ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, static_cast<std::size_t>(n));
            } else {
                ::close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
    for (auto& fd : fds)
        if (fd.fd >= 0) ::close(fd.fd);
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    result.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    result.maxRssKiB = usage.ru_maxrss;
    if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    return result;
}

// The class name of a well-formed two-line failure report, or "" when the
// output is not one: "Exception <Class> in Modul fax2gif bei <8 upper-case
// hex digits>." and a message ending in ".", each line ended by a line feed.
std::string ReportedClass(const std::string& out) {
    const std::string head = "Exception ", module = " in Modul fax2gif bei ";
    std::size_t lineEnd = out.find('\n');
    if (out.rfind(head, 0) != 0 || lineEnd == std::string::npos) return {};
    std::string first = out.substr(0, lineEnd), second = out.substr(lineEnd + 1);
    std::size_t at = first.find(module);
    if (at == std::string::npos || first.size() != at + module.size() + 9 || first.back() != '.')
        return {};
    for (std::size_t i = at + module.size(); i + 1 < first.size(); ++i)
        if (!std::isdigit(static_cast<unsigned char>(first[i])) &&
            (first[i] < 'A' || first[i] > 'F'))
            return {};
    if (second.size() < 2 || second.back() != '\n' || second[second.size() - 2] != '.' ||
        second.find('\n') != second.size() - 1)
        return {};
    std::string name = first.substr(head.size(), at - head.size());
    for (char c : name)
        if (!std::isalpha(static_cast<unsigned char>(c))) return {};
    return name;
}

std::string Describe(const RunResult& r) {
    std::string text = "exit " + std::to_string(r.exitCode);
    if (r.signal) text += ", signal " + std::to_string(r.signal);
    if (r.timedOut) text += ", killed after the time limit";
    text += "\nstdout: " + r.out.substr(0, 400) + "\nstderr: " + r.err.substr(0, 2000);
    return text;
}

std::set<std::string> Listing(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
    return names;
}

// Empty when the file is a complete GIF, else what is wrong with it.
std::string GifProblem(const fs::path& file) {
    auto bytes = ReadFileBytes(file);
    if (bytes.size() < 14 || std::memcmp(bytes.data(), "GIF87a", 6) != 0) return "no GIF87a header";
    if (bytes.back() != 0x3B) return "no trailer";
    // A page shrunk to no pixels is written as a screen of 0 x 0 without an
    // image: complete by the GIF grammar, though giflib wants an image.
    const std::uint8_t empty[] = {'G', 'I', 'F', '8', '7', 'a', 0, 0, 0, 0, 0x77, 0, 0, 0x3B};
    if (bytes.size() == sizeof empty && std::equal(bytes.begin(), bytes.end(), empty)) return {};
#ifdef HAVE_GIFLIB
    int error = 0;
    GifFileType* gif = DGifOpenFileName(file.c_str(), &error);
    if (gif == nullptr) return std::string("giflib cannot open it: ") + GifErrorString(error);
    int rc = DGifSlurp(gif);
    std::string problem;
    if (rc != GIF_OK) {
        problem = std::string("giflib cannot read it: ") + GifErrorString(gif->Error);
    } else if (gif->ImageCount != 1) {
        problem = "holds " + std::to_string(gif->ImageCount) + " images";
    }
    DGifCloseFile(gif, &error);
    return problem;
#else
    return {};
#endif
}

// Output names of a run with "out.gif": the full-size and the small set.
struct OutputSets {
    std::set<std::string> full, small, other;
};

// The page number part of name when it is prefix, digits, ".gif".
bool NumberedName(const std::string& name, const std::string& prefix, std::string& number) {
    const std::string ext = ".gif";
    if (name.size() < prefix.size() + ext.size() || name.rfind(prefix, 0) != 0 ||
        name.compare(name.size() - ext.size(), ext.size(), ext) != 0)
        return false;
    number = name.substr(prefix.size(), name.size() - prefix.size() - ext.size());
    return std::all_of(number.begin(), number.end(),
                       [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
}

OutputSets Classify(const fs::path& dir) {
    OutputSets sets;
    for (const auto& name : Listing(dir)) {
        std::string number;
        if (NumberedName(name, "out-small", number)) {
            sets.small.insert(number);
        } else if (NumberedName(name, "out", number)) {
            sets.full.insert(number);
        } else {
            sets.other.insert(name);
        }
    }
    return sets;
}

std::vector<std::string> HostileFiles() {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(HostileDir(), ec))
        if (e.path().extension() == ".tif") names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class HostileFile : public ::testing::TestWithParam<std::string> {};

TEST_P(HostileFile, ConvertsOrIsRefusedCleanly) {
    TempDir dir;
    RunResult r = RunFax2gif({(HostileDir() / GetParam()).string(), "out.gif"}, dir.path());
    SCOPED_TRACE(Describe(r));
    ASSERT_FALSE(r.timedOut);
    ASSERT_EQ(r.signal, 0);
    EXPECT_EQ(r.err, "");
    if (!kSanitized) {
        EXPECT_LT(r.maxRssKiB, kMemoryLimitKiB);
    }
    if (GetParam().rfind("ok-", 0) == 0) {
        EXPECT_EQ(r.exitCode, 0) << "a sound file";
    }
    if (r.exitCode == 0) {
        EXPECT_EQ(r.out, "");
    } else {
        ASSERT_EQ(r.exitCode, 1);
        EXPECT_NE(ReportedClass(r.out), "") << "not a two-line failure report";
    }
    OutputSets sets = Classify(dir.path());
    EXPECT_TRUE(sets.other.empty()) << "stray file " << *sets.other.begin();
    if (r.exitCode == 0) {
        EXPECT_FALSE(sets.full.empty());
        EXPECT_EQ(sets.full, sets.small) << "every page in both sets";
    }
    for (const auto& name : Listing(dir.path())) {
        if (sets.other.count(name)) continue;
        EXPECT_EQ(GifProblem(dir.path() / name), "") << name;
    }
}

INSTANTIATE_TEST_SUITE_P(Files, HostileFile, ::testing::ValuesIn(HostileFiles()),
                         [](const ::testing::TestParamInfo<std::string>& file) {
                             std::string name = file.param.substr(0, file.param.size() - 4);
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });

// What some of the files must give: the class of the report, or the number
// of pages written in each set. Directory loops end the walk at the
// directory already read.
struct Outcome {
    const char* file;
    const char* failure;  // class name, or nullptr for success
    std::size_t pages;    // on success
};

const Outcome kOutcomes[] = {
    {"header-empty.tif", "EReadError", 0},
    {"header-truncated-7-bytes.tif", "EReadError", 0},
    {"header-version-43.tif", "EQORVTIFFException", 0},
    {"header-version-byte-swapped.tif", "EQORVTIFFException", 0},
    {"header-ifd-offset-past-end.tif", "EReadError", 0},
    {"ifd-truncated-in-entries.tif", "EReadError", 0},
    {"ifd-truncated-in-next-offset.tif", nullptr, 1},
    {"ifd-truncated-before-next-offset.tif", nullptr, 1},
    {"ifd-65535-entries-truncated.tif", "EReadError", 0},
    {"ifd-no-entries.tif", "EQORVTIFFException", 0},
    {"ifd-second-page-uncompressed.tif", "EQORVTIFFException", 0},
    {"compression-1.tif", "EQORVTIFFException", 0},
    {"compression-missing.tif", "EQORVTIFFException", 0},
    {"ifd-loop-self-ii.tif", nullptr, 1},
    {"ifd-loop-self-mm.tif", nullptr, 1},
    {"ifd-loop-two-directories.tif", nullptr, 2},
    {"ifd-loop-back-to-second-mm.tif", nullptr, 3},
    {"ok-ifd-next-offset-past-end.tif", nullptr, 1},
    {"ok-three-pages-mm.tif", nullptr, 3},
    {"ifd-60-pages.tif", nullptr, 60},
};

TEST(HostileOutcome, StructuralFaultsGiveTheirOutcome) {
    for (const Outcome& o : kOutcomes) {
        SCOPED_TRACE(o.file);
        TempDir dir;
        RunResult r = RunFax2gif({(HostileDir() / o.file).string(), "out.gif"}, dir.path());
        if (o.failure) {
            EXPECT_EQ(r.exitCode, 1) << Describe(r);
            EXPECT_EQ(ReportedClass(r.out), o.failure) << r.out;
            EXPECT_TRUE(Listing(dir.path()).empty()) << "loading fails before any file";
        } else {
            EXPECT_EQ(r.exitCode, 0) << Describe(r);
            OutputSets sets = Classify(dir.path());
            EXPECT_EQ(sets.full.size(), o.pages);
            EXPECT_EQ(sets.small.size(), o.pages);
        }
    }
}

// A T.6 page, white but for a black column at x: the first row in
// horizontal mode, every other row the same as the row above; then the end
// of the data and fill bytes up to `size`, as a larger page would take.
std::vector<std::uint8_t> ColumnPage(int x, int height, std::size_t size) {
    std::string bits = "001 " + faxtest::W(x) + faxtest::B(1) + "1 ";
    for (int y = 1; y < height; ++y) bits += "111 ";
    auto bytes = faxtest::Pack(bits + faxtest::kEOLBits + faxtest::kEOLBits);
    bytes.resize(std::max(bytes.size(), size), 0);
    return bytes;
}

constexpr int kColumnPageWidth = 512, kColumnPageHeight = 24;

// Sound files whose strips share bytes or run to the end of the file: the
// column of page i at x = columns[i].
struct SharedStripFile {
    const char* name;
    std::vector<std::uint8_t> bytes;
    std::vector<int> columns;
};

// Pages without StripByteCounts: each strip runs to the end of the file,
// over the pages after it.
SharedStripFile PagesWithoutByteCounts(int pages) {
    SharedStripFile file{"pages without byte counts", {}, {}};
    std::vector<testsupport::TiffPage> fixtures;
    for (int i = 0; i < pages; ++i) {
        file.columns.push_back(i * 13 % kColumnPageWidth);
        auto fields = testsupport::FaxFields(kColumnPageWidth, kColumnPageHeight);
        fields.push_back(testsupport::TiffField::Long(273, 0));  // set below
        fixtures.push_back({fields, {ColumnPage(file.columns.back(), kColumnPageHeight, 16384)}});
    }
    testsupport::TiffFile tiff = testsupport::BuildTiff(fixtures);
    // A page's strip comes right before its values and directory, after the
    // previous directory.
    for (int i = 0; i < pages; ++i) {
        const std::uint32_t strip = i == 0 ? 8 : tiff.nextOffsetPositions[i - 1] + 4;
        const std::size_t entry =
            tiff.directoryOffsets[i] + 2 + 12 * (fixtures[i].fields.size() - 1);
        tiff.PutU32(entry + 8, strip);
    }
    file.bytes = tiff.bytes;
    return file;
}

// A file of pages of width x height that all take the one strip the first
// page stores.
std::vector<std::uint8_t> SharingOneStrip(int pages, int width, int height,
                                          const std::vector<std::uint8_t>& strip) {
    std::vector<testsupport::TiffPage> fixtures(pages);
    for (int i = 0; i < pages; ++i) {
        fixtures[i].fields = testsupport::FaxFields(width, height);
        if (i == 0) {
            fixtures[i].strips = {strip};
        } else {
            fixtures[i].fields.push_back(testsupport::TiffField::Long(273, 8));
            fixtures[i].fields.push_back(
                testsupport::TiffField::Long(279, static_cast<std::uint32_t>(strip.size())));
        }
    }
    return testsupport::BuildTiff(fixtures).bytes;
}

SharedStripFile PagesSharingOneStrip(int pages) {
    return {"pages sharing one strip",
            SharingOneStrip(pages, kColumnPageWidth, kColumnPageHeight,
                            ColumnPage(77, kColumnPageHeight, 4096)),
            std::vector<int>(pages, 77)};
}

// Every page of such a file converts, with the pixels of its own strip, and
// the run takes little more memory than the file's size.
TEST(HostileLoad, SharedStripsAndStripsToTheEndKeepEveryPage) {
    for (const SharedStripFile& file : {PagesWithoutByteCounts(30), PagesSharingOneStrip(4000)}) {
        const auto pages = static_cast<int>(file.columns.size());
        SCOPED_TRACE(std::string(file.name) + ", " + std::to_string(pages));
        TQORVTIFFFile tiff;
        TMemoryStream input(file.bytes);
        tiff.LoadFromStream(input);
        ASSERT_EQ(tiff.Count(), pages);
        for (int i = 0; i < pages; ++i) {
            const TBitmap& bitmap = tiff.Pages(i)->Bitmap();
            ASSERT_EQ(bitmap.Height(), kColumnPageHeight);
            for (int y : {0, kColumnPageHeight - 1})
                for (int x = 0; x < kColumnPageWidth; ++x) {
                    const bool white = (bitmap.ScanLine(y)[x / 8] >> (7 - x % 8)) & 1;
                    ASSERT_EQ(white, x != file.columns[i])
                        << "page " << i << " at " << x << "," << y;
                }
            tiff.PageAt(i)->ResetBitmap();
        }

        TempDir dir;
        WriteFileBytes(dir.path() / "in.tif", file.bytes);
        RunResult r = RunFax2gif({"in.tif", "out.gif"}, dir.path());
        ASSERT_EQ(r.exitCode, 0) << Describe(r);
        OutputSets sets = Classify(dir.path());
        EXPECT_EQ(sets.full.size(), static_cast<std::size_t>(pages));
        EXPECT_EQ(sets.small.size(), static_cast<std::size_t>(pages));
        if (!kSanitized) {
            EXPECT_LT(r.maxRssKiB, 32 * 1024 + 4 * static_cast<long>(file.bytes.size()) / 1024);
        }
    }
}

// Files that would take far more memory than their size warrants end with
// the report at once, before the first file and within little more memory
// than the file: strip arrays of 1-byte values (8 million strips described
// by 16 MB), and 300 pages of 16384 x 16384 that all take one small strip
// (some 50 KB whose small images alone would take 150 MiB).
TEST(HostileLoad, FilesPastWhatTheirSizeWarrantsFailBeforeTheFirstFile) {
    // Made one at a time: the forked child counts the test's memory too.
    const std::pair<const char*, std::function<std::vector<std::uint8_t>()>> files[] = {
        {"huge arrays of one-byte strips",
         [] {
             const std::uint32_t strips = 8u << 20;
             std::vector<std::uint8_t> arrays(2 * std::size_t{strips}, 1);  // offsets, counts 1
             const std::vector<testsupport::TiffField> fields{
                 testsupport::TiffField::Long(256, 1728),
                 testsupport::TiffField::Long(257, strips),
                 testsupport::TiffField::Short(259, 4),
                 testsupport::TiffField::Long(278, 1),
                 testsupport::TiffField::Raw(273, 1, strips, 8),
                 testsupport::TiffField::Raw(279, 1, strips, 8 + strips)};
             return testsupport::BuildTiff({testsupport::TiffPage{fields, {arrays}}}).bytes;
         }},
        {"many huge pages sharing one strip",
         [] { return SharingOneStrip(300, 16384, 16384, ColumnPage(77, kColumnPageHeight, 64)); }}};
    for (const auto& [name, make] : files) {
        SCOPED_TRACE(name);
        TempDir dir;
        std::size_t size = 0;
        {
            const std::vector<std::uint8_t> bytes = make();
            size = bytes.size();
            WriteFileBytes(dir.path() / "in.tif", bytes);
        }
        RunResult r = RunFax2gif({"in.tif", "out.gif"}, dir.path());
        EXPECT_EQ(r.exitCode, 1) << Describe(r);
        EXPECT_EQ(ReportedClass(r.out), "EOutOfMemory") << r.out;
        EXPECT_TRUE(Listing(dir.path()) == std::set<std::string>{"in.tif"});
        if (!kSanitized) {
            EXPECT_LT(r.maxRssKiB, 32 * 1024 + 2 * static_cast<long>(size) / 1024);
        }
    }
}

// The small images may take 64 MiB and 16 times the input's size: 200 pages
// of 16384 x 16384 (a small image of 512 KiB each) sharing one strip, with
// input 3 % below and above a sixteenth of the 36 MiB past 64 MiB, fail
// before the first file or reach it.
TEST(HostileLoad, SmallImagesMayTakeSixteenTimesTheInput) {
    const int pages = 200;
    const double sixteenth = (pages * 512.0 * 1024 - 64.0 * 1024 * 1024) / 16;
    struct Reached {};
    const TPageSink stop = [](const TPersistent&, const std::string&) { throw Reached{}; };
    for (const double share : {0.97, 1.03}) {
        SCOPED_TRACE(share);
        const auto input = std::make_shared<const std::vector<std::uint8_t>>(SharingOneStrip(
            pages, 16384, 16384,
            ColumnPage(77, kColumnPageHeight, static_cast<std::size_t>(sixteenth * share))));
        bool reached = false;
        try {
            ConvertBothPasses(input, "out.gif", stop, stop);
            ADD_FAILURE() << "no page reached the sink";
        } catch (const Reached&) {
            reached = true;
        } catch (const EOutOfMemory&) {
        }
        EXPECT_EQ(reached, share > 1);
    }
}

// Both passes in memory, as the program runs them. Answers the class of the
// failure that ends the run, or "" when every page converts; any failure
// that is not one of the program's own escapes and fails the test.
std::string ConvertInMemory(const std::vector<std::uint8_t>& tiff) {
    const TPageSink toMemory = [](const TPersistent& page, const std::string&) {
        TGIFImage gif;
        gif.Assign(&page);
        TMemoryStream out;
        gif.SaveToStream(out);
    };
    try {
        for (bool small : {false, true}) {
            TMemoryStream input(tiff);
            TQORVTIFFFile file;
            file.LoadFromStream(input);
            if (small) {
                ConvertPagesScaled(file, "out-small.gif", kSmallScale, toMemory);
            } else {
                ConvertPages(file, "out.gif", toMemory);
            }
        }
    } catch (const Exception& e) {
        return e.ClassName();
    }
    return {};
}

// Sound files cut at every length, and with every bit of their directory
// flipped: each converts or fails with one of the program's failures (the
// sanitizer build catches what goes wrong in memory on the way).
TEST(HostileSweep, EveryCutAndDirectoryBitFlipFailsCleanly) {
    for (const char* name :
         {"ok-strip-offsets-inline-shorts-mm.tif", "ok-mr-fill-ii-fillorder2.tif"}) {
        SCOPED_TRACE(name);
        const std::vector<std::uint8_t> whole = ReadFileBytes(HostileDir() / name);
        ASSERT_EQ(ConvertInMemory(whole), "");
        std::map<std::string, int> outcomes;
        for (std::size_t n = 0; n < whole.size(); ++n) {
            std::vector<std::uint8_t> cut(whole.begin(), whole.begin() + n);
            ++outcomes[ConvertInMemory(cut)];
        }
        // The directory follows the strips; in both byte orders its offset
        // is at byte 4 of the header.
        std::size_t ifd = whole[0] == 'M'
                              ? (whole[4] << 24 | whole[5] << 16 | whole[6] << 8 | whole[7])
                              : (whole[7] << 24 | whole[6] << 16 | whole[5] << 8 | whole[4]);
        ASSERT_LT(ifd, whole.size());
        for (std::size_t at : {std::size_t{0}, std::size_t{4}, ifd})
            for (std::size_t i = at; i < (at == ifd ? whole.size() : at + 4); ++i)
                for (int bit = 0; bit < 8; ++bit) {
                    std::vector<std::uint8_t> flipped = whole;
                    flipped[i] ^= static_cast<std::uint8_t>(1 << bit);
                    ++outcomes[ConvertInMemory(flipped)];
                }
        EXPECT_GT(outcomes[""], 0);
        EXPECT_GT(outcomes["EReadError"], 0);
    }
}

// Memory running out anywhere in the pipeline (decoding, importing the
// bitmap into a frame, encoding, shrinking) ends the run with the report
// and leaves only complete files.
TEST(OutOfMemory, AnAddressSpaceLimitGivesTheReport) {
    if (kSanitized) GTEST_SKIP() << "the sanitizers reserve far more address space than this";
    for (rlim_t mib : {40, 100, 150, 250}) {
        SCOPED_TRACE(std::to_string(mib) + " MiB");
        TempDir dir;
        RunResult r = RunFax2gif({(HostileDir() / "size-16384x16384.tif").string(), "out.gif"},
                                 dir.path(), [mib] {
                                     rlimit rl{mib << 20, mib << 20};
                                     ::setrlimit(RLIMIT_AS, &rl);
                                 });
        ASSERT_EQ(r.signal, 0) << Describe(r);
        if (r.exitCode == 0) continue;  // it fitted
        EXPECT_EQ(r.exitCode, 1) << Describe(r);
        EXPECT_EQ(ReportedClass(r.out), "EOutOfMemory") << r.out;
        for (const auto& name : Listing(dir.path()))
            EXPECT_EQ(GifProblem(dir.path() / name), "") << name;
    }
}

// Output faults. A previous out.gif must survive any failed write whole.
const std::vector<std::uint8_t> kPrevious = [] {
    std::vector<std::uint8_t> bytes(3000);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7);
    return bytes;
}();

const char* const kNoisePage = "ok-noise-512x256.tif";

std::size_t GifSizeOf(const char* input) {
    TempDir dir;
    RunResult r = RunFax2gif({(HostileDir() / input).string(), "out.gif"}, dir.path());
    if (r.exitCode != 0) return 0;
    return static_cast<std::size_t>(fs::file_size(dir.path() / "out.gif"));
}

// A file-size limit as a fraction of the GIF's size (-1: one byte short,
// the trailer), and whether the caller ignores SIGXFSZ.
class FileSizeLimit : public ::testing::TestWithParam<std::tuple<double, bool>> {};

// RLIMIT_FSIZE makes every write past the limit fail, as a full disk does:
// at the header, inside the data, at the very last byte. The SIGXFSZ that
// comes with it ends nothing, whether the caller ignored it or not.
TEST_P(FileSizeLimit, WriteFailureKeepsPreviousFile) {
    static const std::size_t full = GifSizeOf(kNoisePage);
    ASSERT_GT(full, 100u) << "the noise page does not convert";
    const auto [fraction, ignored] = GetParam();
    rlim_t limit = fraction < 0 ? static_cast<rlim_t>(full - 1)
                                : static_cast<rlim_t>(fraction * static_cast<double>(full));
    TempDir dir;
    WriteFileBytes(dir.path() / "out.gif", kPrevious);
    RunResult r = RunFax2gif({(HostileDir() / kNoisePage).string(), "out.gif"}, dir.path(),
                             [limit, ignored = ignored] {
                                 ::signal(SIGXFSZ, ignored ? SIG_IGN : SIG_DFL);
                                 rlimit rl{limit, limit};
                                 ::setrlimit(RLIMIT_FSIZE, &rl);
                             });
    SCOPED_TRACE("limit " + std::to_string(limit) + " of " + std::to_string(full) + " bytes" +
                 (ignored ? ", SIGXFSZ ignored; " : "; ") + Describe(r));
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(ReportedClass(r.out), "EWriteError");
    EXPECT_EQ(Listing(dir.path()), std::set<std::string>{"out.gif"}) << "no temporary file";
    EXPECT_EQ(ReadFileBytes(dir.path() / "out.gif"), kPrevious);
}

INSTANTIATE_TEST_SUITE_P(Limits, FileSizeLimit,
                         ::testing::Combine(::testing::Values(0.0, 0.001, 0.5, -1.0),
                                            ::testing::Bool()));

// A stream that takes `room` bytes and refuses the rest, as a full disk does.
class TFullStream : public TStream {
public:
    explicit TFullStream(std::size_t room) : room_(room) {}
    std::int64_t Read(void*, std::int64_t) override { return 0; }
    std::int64_t Write(const void* buffer, std::int64_t count) override {
        auto n = std::min<std::size_t>(static_cast<std::size_t>(count), room_ - bytes_.size());
        auto* in = static_cast<const std::uint8_t*>(buffer);
        bytes_.insert(bytes_.end(), in, in + n);
        return static_cast<std::int64_t>(n);
    }
    std::int64_t Seek(std::int64_t, TSeekOrigin) override {
        return static_cast<std::int64_t>(bytes_.size());
    }
    const std::vector<std::uint8_t>& Bytes() const { return bytes_; }

private:
    std::size_t room_;
    std::vector<std::uint8_t> bytes_;
};

// Every block of the file, the header and the trailer included, is written
// in full or the save fails: a GIF cut short at any byte is never taken
// for a complete one.
TEST(GifWriteFault, EveryShortWriteRaisesEWriteError) {
    TBitmap bitmap;
    bitmap.SetPixelFormat(TPixelFormat::pf1bit);
    bitmap.SetSize(70, 40);
    for (int y = 0; y < bitmap.Height(); ++y)
        for (int x = 0; x < 9; ++x)
            bitmap.ScanLine(y)[x] = static_cast<std::uint8_t>((x * 37 + y * 11) ^ (y << 3));
    TGIFImage gif;
    gif.Assign(&bitmap);
    TMemoryStream whole;
    gif.SaveToStream(whole);
    const std::vector<std::uint8_t>& expected = whole.Bytes();
    ASSERT_GT(expected.size(), 300u);
    for (std::size_t room = 0; room < expected.size(); ++room) {
        TFullStream disk(room);
        EXPECT_THROW(gif.SaveToStream(disk), EWriteError) << "room for " << room << " bytes";
    }
    TFullStream disk(expected.size());
    gif.SaveToStream(disk);
    EXPECT_EQ(disk.Bytes(), expected);
}

// A real full disk: a tmpfs of 256 KiB, with room for only a few files
// where inodes are given.
class MountedTmpfs {
public:
    explicit MountedTmpfs(const fs::path& at, const std::string& options = "size=256k") : at_(at) {
        fs::create_directory(at);
        mounted_ =
            ::mount("tmpfs", at.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
    }
    ~MountedTmpfs() {
        if (mounted_) ::umount2(at_.c_str(), MNT_DETACH);
    }
    bool mounted() const { return mounted_; }

private:
    fs::path at_;
    bool mounted_ = false;
};

TEST(FullDisk, WriteFailureKeepsPreviousFile) {
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a tmpfs needs root";
    TempDir dir;
    MountedTmpfs disk(dir.path() / "disk");
    if (!disk.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
    fs::path out = dir.path() / "disk";
    WriteFileBytes(out / "out.gif", kPrevious);
    // Fill the disk, then free one page so that the write fails part-way.
    int fd = ::open((out / "filler").c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    std::vector<char> block(4096, 'x');
    off_t filled = 0;
    while (::write(fd, block.data(), block.size()) == static_cast<ssize_t>(block.size()))
        filled += static_cast<off_t>(block.size());
    ASSERT_EQ(::ftruncate(fd, filled - 4096), 0);
    ::close(fd);
    ASSERT_GT(GifSizeOf(kNoisePage), 3 * 4096u) << "the GIF must not fit the free page";

    RunResult r = RunFax2gif({(HostileDir() / kNoisePage).string(), "out.gif"}, out);
    SCOPED_TRACE(Describe(r));
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(ReportedClass(r.out), "EWriteError");
    EXPECT_EQ(Listing(out), (std::set<std::string>{"filler", "out.gif"}));
    EXPECT_EQ(ReadFileBytes(out / "out.gif"), kPrevious);
}

// A disk without a free inode, holding an old output: no file can be made
// beside it, so the run fails to create the output and the old file stays
// byte for byte.
TEST(FullDisk, NoFreeInodeIsACreateErrorKeepingPreviousFile) {
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a tmpfs needs root";
    TempDir dir;
    MountedTmpfs disk(dir.path() / "disk", "size=256k,nr_inodes=4");
    if (!disk.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
    fs::path out = dir.path() / "disk";
    WriteFileBytes(out / "out.gif", kPrevious);
    std::set<std::string> before = Listing(out);
    for (int i = 0; i < 16; ++i) {
        const fs::path filler = out / ("filler" + std::to_string(i));
        const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        if (fd < 0) break;
        ::close(fd);
        before.insert(filler.filename());
    }
    ASSERT_LT(before.size(), 17u) << "the disk has inodes to spare";

    RunResult r = RunFax2gif({(HostileDir() / kNoisePage).string(), "out.gif"}, out);
    SCOPED_TRACE(Describe(r));
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(ReportedClass(r.out), "EFCreateError");
    EXPECT_NE(r.out.find("Datei out.gif kann nicht erstellt werden."), std::string::npos);
    EXPECT_EQ(Listing(out), before);
    EXPECT_EQ(ReadFileBytes(out / "out.gif"), kPrevious);
}

// Replacing by rename must not put a regular file in place of what the
// name stands for: a symbolic link stays and the file it names (existing or
// not yet) is replaced; a character device stays a device.
TEST(SpecialOutput, LinksAreFollowedAndDevicesWrittenDirectly) {
    TempDir dir;
    const fs::path& d = dir.path();
    fs::create_directory(d / "real");
    WriteFileBytes(d / "real" / "old.gif", kPrevious);
    fs::create_symlink("real/old.gif", d / "link.gif");
    fs::create_symlink("real/new.gif", d / "dangling.gif");
    const bool device = ::mknod((d / "null").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
    std::vector<std::string> names = {"link.gif", "dangling.gif"};
    if (device) names.push_back("null");
    for (const std::string& name : names) {
        RunResult r = RunFax2gif({(HostileDir() / "ok-rowsperstrip-1.tif").string(), name}, d);
        EXPECT_EQ(r.exitCode, 0) << name << ": " << Describe(r);
    }
    EXPECT_TRUE(fs::is_symlink(d / "link.gif"));
    EXPECT_TRUE(fs::is_symlink(d / "dangling.gif"));
    EXPECT_EQ(GifProblem(d / "real" / "old.gif"), "");
    EXPECT_EQ(GifProblem(d / "real" / "new.gif"), "");
    if (device) {
        EXPECT_TRUE(fs::is_character_file(d / "null"));
    } else {
        std::cout << "[   INFO   ] not checking a device: mknod needs root\n";
    }
}

// Output names that cannot be created: the parent is a regular file, the
// parent does not exist, the parent may not be written to.
TEST(UncreatableOutput, ReportsEFCreateError) {
    TempDir dir;
    WriteFileBytes(dir.path() / "plain", {1, 2, 3});
    fs::create_directory(dir.path() / "locked");
    fs::permissions(dir.path() / "locked", fs::perms::owner_read | fs::perms::owner_exec);
    std::vector<std::string> names = {"plain/out.gif", "missing/out.gif"};
    // Root writes into directories whatever their permissions say.
    if (::geteuid() != 0) names.push_back("locked/out.gif");
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        RunResult r = RunFax2gif({(HostileDir() / "ok-height-1.tif").string(), name}, dir.path());
        EXPECT_EQ(r.exitCode, 1) << Describe(r);
        EXPECT_EQ(ReportedClass(r.out), "EFCreateError") << r.out;
        EXPECT_NE(r.out.find("Datei " + name + " kann nicht erstellt werden."), std::string::npos)
            << r.out;
    }
    EXPECT_EQ(Listing(dir.path()), (std::set<std::string>{"locked", "plain"}));
    EXPECT_TRUE(Listing(dir.path() / "locked").empty());
}

}  // namespace
