// What the converter reads of its input and how much of it it holds: the
// header decides before anything more is read; from a regular file only the
// ranges its directories reference; from a pipe everything, held once and
// at most up to the limit; a page count charged at what pages cost.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <malloc.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "driver/Conversion.h"
#include "platform/Exceptions.h"
#include "support/TestSupport.h"
#include "tiff/TIFFImage.h"
#include "tiff/TIFFInput.h"

using namespace fax2gif;
namespace fs = std::filesystem;
using testsupport::kSanitized;
using testsupport::ReadFileBytes;
using testsupport::TempDir;
using testsupport::WriteFileBytes;

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes ExampleFax() {
    return ReadFileBytes(fs::path(FAX2GIF_SOURCE_DIR) / "examples" / "fax.tif");
}

// A pipe whose read end is opened by name, as a user gives /dev/stdin.
struct Pipe {
    int ends[2] = {-1, -1};
    Pipe() {
        if (::pipe(ends) != 0) ADD_FAILURE() << "no pipe";
    }
    ~Pipe() {
        for (int fd : ends)
            if (fd >= 0) ::close(fd);
    }
    std::string Name() const { return "/dev/fd/" + std::to_string(ends[0]); }
    // Writes bytes (less than the pipe's buffer) and closes the write end.
    void WriteAndClose(const Bytes& bytes) {
        ASSERT_EQ(::write(ends[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        ::close(ends[1]);
        ends[1] = -1;
    }
    // What is left to read.
    std::size_t Left() {
        ::fcntl(ends[0], F_SETFL, O_NONBLOCK);
        std::size_t left = 0;
        char buffer[4096];
        for (ssize_t n; (n = ::read(ends[0], buffer, sizeof buffer)) > 0;)
            left += static_cast<std::size_t>(n);
        return left;
    }
};

// Pages and small pages that both passes hand their sinks.
struct Counted {
    int full = 0, small = 0;
};
int BothPasses(const TTIFFInputPtr& input, Counted& counted,
               const std::function<void(int)>& afterFullPage = {}) {
    return ConvertBothPasses(
        input, "out.gif",
        [&](const TPersistent&, const std::string&) {
            if (afterFullPage) afterFullPage(counted.full);
            ++counted.full;
        },
        [&](const TPersistent&, const std::string&) { ++counted.small; });
}

// Runs the program on input, with standard input fed from bytes, under an
// address-space limit of limitMiB (none for 0); answers the exit status, and
// fills out with what it printed and peakKiB with its peak resident memory.
int RunProgram(const std::string& input, const Bytes& bytes, std::uint64_t limitMiB,
               const fs::path& cwd, std::string& out, long* peakKiB = nullptr) {
    int in[2], output[2];
    if (::pipe(in) != 0 || ::pipe(output) != 0) return -1;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(in[0], 0);
        ::dup2(output[1], 1);
        for (int fd : {in[0], in[1], output[0], output[1]}) ::close(fd);
        rlimit rl{limitMiB << 20, limitMiB << 20};
        if (limitMiB != 0) ::setrlimit(RLIMIT_AS, &rl);
        testsupport::ExecProgram({input, "out.gif"}, cwd);
    }
    ::close(in[0]);
    ::close(output[1]);
    ::signal(SIGPIPE, SIG_IGN);
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t n = ::write(in[1], bytes.data() + done, bytes.size() - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    ::close(in[1]);
    char buffer[256];
    for (ssize_t n; (n = ::read(output[0], buffer, sizeof buffer)) > 0;)
        out.append(buffer, static_cast<std::size_t>(n));
    ::close(output[0]);
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    if (peakKiB != nullptr) *peakKiB = usage.ru_maxrss;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// 8 header bytes, then more that must stay unread when the header fails.
TEST(InputHeader, DecidesBeforeAnythingMoreIsRead) {
    struct Case {
        const char* what;
        Bytes header;
        bool invalid;  // else cut short
    };
    const Case cases[] = {
        {"zeros", Bytes(8, 0), true},
        {"text", {'G', 'I', 'F', '8', '7', 'a', 1, 0}, true},
        {"BigTIFF", {'I', 'I', 43, 0, 8, 0, 0, 0}, true},
        {"version 42 big-endian in a little-endian file", {'I', 'I', 0, 42, 8, 0, 0, 0}, true},
        {"five bytes", {'I', 'I', 42, 0, 8}, false},
    };
    for (const Case& c : cases) {
        Pipe pipe;
        Bytes bytes = c.header;
        if (c.invalid) bytes.resize(bytes.size() + 32768, 0x5A);
        pipe.WriteAndClose(bytes);
        try {
            TTIFFInput::Open(pipe.Name());
            ADD_FAILURE() << c.what << ": opened";
        } catch (const EQORVTIFFException& e) {
            EXPECT_TRUE(c.invalid) << c.what;
            EXPECT_STREQ(e.what(), "Invalid TIFF-File") << c.what;
        } catch (const EReadError&) {
            EXPECT_FALSE(c.invalid) << c.what;
        }
        EXPECT_EQ(pipe.Left(), bytes.size() - std::min<std::size_t>(8, bytes.size())) << c.what;
    }
}

TEST(InputHeader, OfARegularFileIsCheckedBeforeItsDirectories) {
    TempDir dir;
    const fs::path file = dir.path() / "sparse";
    WriteFileBytes(file, Bytes(8, 0));
    fs::resize_file(file, std::uint64_t{6} << 30);
    EXPECT_THROW(TTIFFInput::Open(file.string()), EQORVTIFFException);
}

// A pipe is read to its end; the bytes past the limit are dropped.
TEST(InputFromAPipe, IsReadToItsEndAndHeldUpToTheLimit) {
    const Bytes fax = ExampleFax();
    for (const std::uint64_t limit : {std::uint64_t{4096}, std::uint64_t{1} << 32}) {
        Pipe pipe;
        Bytes bytes = fax;
        bytes.resize(fax.size() + 20000, 0);
        pipe.WriteAndClose(bytes);
        TTIFFInputPtr input = TTIFFInput::Open(pipe.Name(), limit);
        const std::uint64_t kept = std::min<std::uint64_t>(limit, bytes.size());
        EXPECT_EQ(input->Size(), kept) << limit;
        EXPECT_EQ(input->HeldBytes(), kept) << limit;
        EXPECT_EQ(std::memcmp(input->Fetch(0, kept), bytes.data(), kept), 0) << limit;
        EXPECT_EQ(pipe.Left(), 0u) << limit;
    }
}

// The byte ranges of a regular file that loading asked for, each held once.
TEST(InputFromAFile, HoldsTheRangesAskedForEachOnce) {
    TempDir dir;
    const fs::path file = dir.path() / "ranges";
    Bytes bytes(4096);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7);
    bytes[0] = 'I', bytes[1] = 'I', bytes[2] = 42, bytes[3] = 0;
    WriteFileBytes(file, bytes);
    struct Fetch {
        std::uint64_t offset, count, heldAfter;
    };
    // Ranges apart, one just after another, one spanning two held ranges and
    // a gap, one inside a held range.
    const Fetch fetches[] = {{100, 10, 18},   {200, 10, 28},  {210, 5, 33},
                             {105, 200, 213}, {120, 50, 213}, {0, 400, 400}};
    TTIFFInputPtr input = TTIFFInput::Open(file.string());
    EXPECT_EQ(input->HeldBytes(), 8u);
    for (const Fetch& f : fetches) {
        const std::uint8_t* got = input->Fetch(f.offset, f.count);
        EXPECT_EQ(std::memcmp(got, bytes.data() + f.offset, f.count), 0) << f.offset;
        EXPECT_EQ(input->HeldBytes(), f.heldAfter) << f.offset;
    }
    // What is held stays readable after the file changed and was closed.
    WriteFileBytes(file, Bytes(4096, 0));
    input->Close();
    EXPECT_EQ(std::memcmp(input->Fetch(150, 100), bytes.data() + 150, 100), 0);
    EXPECT_THROW(input->Fetch(1000, 10), EReadError);
    EXPECT_THROW(input->Fetch(4090, 10), EReadError);
}

// A fax followed by holes up to many GiB converts, holding about the fax.
TEST(InputFromAFile, FaxFollowedByHolesHoldsAboutTheFax) {
    TempDir dir, outputs;
    const Bytes fax = ExampleFax();
    for (const std::uint64_t size : {std::uint64_t{6} << 30, std::uint64_t{9} << 30}) {
        const fs::path file = dir.path() / "holes.tif";
        WriteFileBytes(file, fax);
        fs::resize_file(file, size);
        struct stat st {};
        if (::stat(file.c_str(), &st) != 0 || st.st_blocks > (8 << 20) / 512)
            GTEST_SKIP() << "the temporary folder's file system stores no holes";
        TTIFFInputPtr input = TTIFFInput::Open(file.string());
        Counted counted;
        EXPECT_EQ(BothPasses(input, counted), 3);
        EXPECT_EQ(counted.small, 3);
        EXPECT_LE(input->HeldBytes(), fax.size()) << size;
        if (kSanitized) continue;
        // The program converts it in an address space that holds the fax.
        std::string out;
        EXPECT_EQ(RunProgram(file.string(), {}, 256, outputs.path(), out), 0) << out;
        EXPECT_TRUE(fs::exists(outputs.path() / "out-small3.gif"));
    }
}

// The scaled pass sees the bytes the full-size pass saw, whatever happens to
// the file on disk in between.
TEST(InputFromAFile, BothPassesSeeTheSameBytesWhenTheFileChanges) {
    TempDir dir;
    const fs::path file = dir.path() / "changing.tif";
    const Bytes fax = ExampleFax();
    const std::function<void(int)> changes[] = {
        [&](int) { fs::resize_file(file, 0); },
        [&](int) { WriteFileBytes(file, Bytes(fax.size(), 0xFF)); },
        [&](int) { fs::remove(file); },
        [&](int) {
            Bytes twice = fax;
            twice.insert(twice.end(), fax.begin(), fax.end());
            WriteFileBytes(file, twice);
        },
    };
    for (const auto& change : changes) {
        WriteFileBytes(file, fax);
        TTIFFInputPtr input = TTIFFInput::Open(file.string());
        Counted counted;
        EXPECT_EQ(BothPasses(input, counted, change), 3);
        EXPECT_EQ(counted.small, 3);
        EXPECT_EQ(input->Size(), fax.size());
    }
}

// A pipe's bytes are held once: 256 MiB from a pipe convert within an
// address space that could not hold them twice.
TEST(InputFromAPipe, IsHeldOnce) {
    if (kSanitized) GTEST_SKIP() << "address-space limits do not apply under the sanitizers";
    TempDir dir;
    Bytes bytes = ExampleFax();
    bytes.resize(bytes.size() + (std::size_t{256} << 20), 0);
    std::string out;
    EXPECT_EQ(RunProgram("/dev/stdin", bytes, 448, dir.path(), out), 0) << out;
    EXPECT_TRUE(fs::exists(dir.path() / "out-small3.gif"));
}

// Minimal directories of 1 x 1 pages: count pages, each 42 bytes.
Bytes MinimalDirectories(std::uint32_t count) {
    Bytes bytes = {'I', 'I', 42, 0, 8, 0, 0, 0};
    const auto put = [&](std::uint32_t value, int size) {
        for (int i = 0; i < size; ++i) bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    };
    for (std::uint32_t i = 0; i < count; ++i) {
        put(3, 2);
        for (const std::uint32_t tag : {256u, 257u, 259u}) {
            put(tag, 2), put(3, 2), put(1, 4), put(tag == 259 ? 4 : 1, 4);
        }
        const std::uint32_t next = static_cast<std::uint32_t>(bytes.size()) + 4;
        put(i + 1 < count ? next : 0, 4);
    }
    return bytes;
}

// What a loaded page takes on the heap is no more than a load charges.
TEST(PageCount, IsChargedWhatAPageCosts) {
    constexpr std::uint32_t kPages = 1000;
    auto input = std::make_shared<const Bytes>(MinimalDirectories(kPages));
    TQORVTIFFFile file;
    const std::size_t before = ::mallinfo2().uordblks;
    file.LoadFromBytes(input);
    const std::size_t after = ::mallinfo2().uordblks;
    ASSERT_EQ(file.Count(), static_cast<int>(kPages));
    EXPECT_LE((after - before) / kPages, TQORVTIFFFile::kPageCost) << "bytes a page";
}

// More pages than the bytes held can pay for end the run before the first
// file, within the documented bound of memory.
TEST(PageCount, PastTheBoundEndsTheRunBeforeTheFirstFile) {
    const Bytes bytes = MinimalDirectories(400000);
    Counted counted;
    EXPECT_THROW(
        BothPasses(std::make_shared<TTIFFInput>(std::make_shared<const Bytes>(bytes)), counted),
        EOutOfMemory);
    EXPECT_EQ(counted.full, 0);
    if (kSanitized) return;
    TempDir dir;
    std::string out;
    long peakKiB = 0;
    EXPECT_EQ(RunProgram("/dev/stdin", bytes, 0, dir.path(), out, &peakKiB), 1);
    EXPECT_NE(out.find("EOutOfMemory"), std::string::npos) << out;
    EXPECT_TRUE(fs::is_empty(dir.path()));
    EXPECT_LE(peakKiB, (64 << 10) + 16 * static_cast<long>(bytes.size() >> 10));
}

}  // namespace
