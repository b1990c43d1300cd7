// Saving a GIF image to a named file: complete files replace what was there,
// failures leave the old file and no temporary file behind.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <random>

#include "gif/GIFImage.h"
#include "support/GIFFixtures.h"
#include "support/TestSupport.h"

using namespace fax2gif;

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

namespace {
// Saves small and large GIF pages under real file names and checks the surrounding directory as
// closely as the target file. The tests work in temporary directories, and the sorted listing of
// such a directory shows whether a save left an extra file beside the target. Expected bytes come
// from saving the same image to a memory stream. Failures while writing are provoked by a pixel
// the colour table lacks, or by a size limit set in a forked child that answers through its exit
// status.
std::vector<std::string> Listing(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// The bitmap is gone once this returns, yet callers save the image afterwards, so the image must
// not depend on it. 50 x 20 gives pixel offsets 0 to 999.
std::unique_ptr<TGIFImage> PageImage() {
    auto image = std::make_unique<TGIFImage>();
    auto bitmap = giffixtures::MakeBitmap(50, 20, [](int x, int y) { return x % 9 != y % 4; });
    image->Assign(bitmap.get());
    return image;
}
}  // namespace

TEST(GIFSaveToFile, WritesTheStreamBytesAndReplacesAnOldFile) {
    testsupport::TempDir dir;
    fs::path target = dir.path() / "page.gif";
    // Longer than the new GIF, whose 1000 pixels take about 1500 bytes even at one 12-bit code
    // each. Overwriting without truncating would leave a tail of 0xAB.
    testsupport::WriteFileBytes(target, Bytes(5000, 0xAB));
    auto image = PageImage();
    image->SaveToFile(target.string());
    TMemoryStream expected;
    image->SaveToStream(expected);
    EXPECT_EQ(testsupport::ReadFileBytes(target), expected.Bytes());
    EXPECT_EQ(Listing(dir.path()), std::vector<std::string>{"page.gif"});
}

TEST(GIFSaveToFile, FailedSaveKeepsThePreviousFile) {
    testsupport::TempDir dir;
    fs::path target = dir.path() / "page.gif";
    const Bytes previous(300, 0x11);
    testsupport::WriteFileBytes(target, previous);
    auto image = PageImage();
    // The last pixel, behind 999 valid ones.
    image->Images().Frame(0).Data()[999] = 7;  // not in the two-colour table
    EXPECT_THROW(image->SaveToFile(target.string()), GIFException);
    EXPECT_EQ(testsupport::ReadFileBytes(target), previous);
    EXPECT_EQ(Listing(dir.path()), std::vector<std::string>{"page.gif"});

    // Without a previous file, no file appears.
    fs::remove(target);
    EXPECT_THROW(image->SaveToFile(target.string()), GIFException);
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST(GIFSaveToFile, FileRefusingBytesFailsTheSaveWherever) {
    // A GIF of several write buffers' worth; the file takes `limit` bytes
    // (RLIMIT_FSIZE, in a child process), before the first buffer goes, in
    // a later one, or all but the last byte.
    std::mt19937 random(4);
    // Random bits hardly compress, which keeps the file large; the fixed seed makes it the same in
    // each run.
    std::vector<int> noise(1500 * 1500);
    for (int& v : noise) v = random() % 2;
    auto bitmap =
        giffixtures::MakeBitmap(1500, 1500, [&](int x, int y) { return noise[y * 1500 + x]; });
    TGIFImage image;
    image.Assign(bitmap.get());
    TMemoryStream whole;
    image.SaveToStream(whole);
    const auto size = static_cast<rlim_t>(whole.Bytes().size());
    // Above 196608 bytes, size / 2 is past 98304, so the limits rise and the last three fall
    // beyond the first 65536 bytes.
    ASSERT_GT(size, 3u * 65536);
    for (rlim_t limit : {rlim_t{0}, rlim_t{100}, rlim_t{70000}, size / 2, size - 1}) {
        testsupport::TempDir dir;
        const fs::path target = dir.path() / "page.gif";
        const Bytes previous(300, 0x22);
        testsupport::WriteFileBytes(target, previous);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        // Only the child gets the limit, so the parent can go on writing files. With SIGXFSZ
        // ignored, an oversized write returns an error instead of killing the process. Leaving by
        // _exit skips destructors and the rest of the test; a save that succeeds ends in status 1.
        if (child == 0) {
            ::signal(SIGXFSZ, SIG_IGN);
            rlimit rl{limit, limit};
            ::setrlimit(RLIMIT_FSIZE, &rl);
            try {
                image.SaveToFile(target.string());
            } catch (const EWriteError&) {
                ::_exit(0);
            } catch (...) {
            }
            ::_exit(1);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << "no EWriteError with room for " << limit << " of " << size << " bytes";
        EXPECT_EQ(testsupport::ReadFileBytes(target), previous) << limit;
        EXPECT_EQ(Listing(dir.path()), std::vector<std::string>{"page.gif"}) << limit;
    }
}

TEST(GIFSaveToFile, UncreatableFileRaisesCreateErrorNamingIt) {
    testsupport::TempDir dir;
    testsupport::WriteFileBytes(dir.path() / "plain", {1});
    fs::create_directory(dir.path() / "folder");
    std::vector<std::string> names = {
        "",
        (dir.path() / "missing" / "page.gif").string(),
        (dir.path() / "plain" / "page.gif").string(),              // a file as directory
        (dir.path() / "folder").string(),                          // a directory as file
        (dir.path() / (std::string(300, 'n') + ".gif")).string(),  // too long a name
    };
    // procfs refuses new files even to root.
    if (fs::is_directory("/proc/self")) names.push_back("/proc/self/page.gif");
    auto image = PageImage();
    for (const std::string& name : names) {
        try {
            image->SaveToFile(name);
            ADD_FAILURE() << name << " was written";
        } catch (const EFCreateError& e) {
            // The name appears exactly as passed; for the empty name, two spaces stand between
            // "Datei" and "kann".
            EXPECT_EQ(e.Message(), "Datei " + name + " kann nicht erstellt werden");
        }
    }
    EXPECT_EQ(Listing(dir.path()), (std::vector<std::string>{"folder", "plain"}));
    EXPECT_TRUE(fs::is_empty(dir.path() / "folder"));
}

TEST(GIFSaveToFile, LongestFileNamesStillWork) {
    testsupport::TempDir dir;
    // 251 + 4 = 255, so a temporary name made by lengthening this one would be refused.
    fs::path target = dir.path() / (std::string(251, 'n') + ".gif");  // 255 characters
    auto image = PageImage();
    image->SaveToFile(target.string());
    EXPECT_TRUE(fs::is_regular_file(target));
    EXPECT_EQ(Listing(dir.path()).size(), 1u);
}
