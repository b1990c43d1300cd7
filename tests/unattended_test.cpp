// The built program run unattended: signals during a long run, existing
// output files and their permissions, and names the system refuses.

#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <thread>

#include "support/FaxBits.h"
#include "support/TestSupport.h"
#include "support/TiffBuilder.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

constexpr uid_t kNobody = 65534;
constexpr int kHandledSignals[] = {SIGHUP, SIGINT, SIGPIPE, SIGTERM};

// Whether a child of this process can become the user nobody.
bool CanDropToNobody() {
    if (::geteuid() != 0) return false;
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(::setgroups(0, nullptr) == 0 && ::setgid(kNobody) == 0 && ::setuid(kNobody) == 0
                    ? 0
                    : 1);
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

struct Outcome {
    int status = -1;  // as waitpid gives it
    std::string output;
};

struct Options {
    bool asNobody = false;              // run as the user nobody
    bool readerGone = false;            // standard output a pipe nobody reads
    std::function<void(pid_t)> during;  // called while the program runs
};

const Options kAsNobody{true, false, {}};
const Options kReaderGone{false, true, {}};

// Runs fax2gif with args in dir, with the default action for the signals
// the program handles.
Outcome RunFax2gif(const std::vector<std::string>& args, const fs::path& dir,
                   const Options& options = {}) {
    int out[2];
    if (::pipe(out) != 0) return {};
    if (options.readerGone) ::close(out[0]);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out[1], 1);
        if (!options.readerGone) ::close(out[0]);
        ::close(out[1]);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        for (int sig : kHandledSignals) ::signal(sig, SIG_DFL);
        if (options.asNobody &&
            (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0))
            ::_exit(126);
        testsupport::ExecProgram(args, dir);
    }
    ::close(out[1]);
    if (options.during) options.during(pid);
    Outcome outcome;
    char buffer[4096];
    ssize_t n;
    while (!options.readerGone && (n = ::read(out[0], buffer, sizeof buffer)) > 0)
        outcome.output.append(buffer, n);
    if (!options.readerGone) ::close(out[0]);
    ::waitpid(pid, &outcome.status, 0);
    return outcome;
}

bool ExitedWith(const Outcome& run, int code) {
    return WIFEXITED(run.status) && WEXITSTATUS(run.status) == code;
}

// The second line of the report, and that the first names the class.
void ExpectReport(const Outcome& run, const std::string& className, const std::string& message) {
    EXPECT_TRUE(ExitedWith(run, 1)) << run.status;
    const std::string head = "Exception " + className + " in Modul fax2gif bei ";
    EXPECT_EQ(run.output.substr(0, head.size()), head) << run.output;
    const std::size_t lineEnd = run.output.find('\n');
    ASSERT_NE(lineEnd, std::string::npos) << run.output;
    EXPECT_EQ(run.output.substr(lineEnd + 1), message + "\n");
}

// A G4 page of vertical stripes: the first row in horizontal mode, every
// other row repeating the one above (vertical mode 0 at each change), so
// that each page takes the encoder a while.
testsupport::TiffPage StripedPage() {
    const int width = 1728, height = 2200;
    std::string bits;
    int covered = 0, changes = 0;
    for (int k = 0; covered < width; ++k) {
        int white = 1 + k % 5, black = 1 + k * 3 % 4;
        if (covered + white + black > width) white = width - covered - (black = 1);
        bits += "001 " + faxtest::W(white) + faxtest::B(black);
        covered += white + black;
        changes += 2;
    }
    for (int y = 1; y < height; ++y) bits += std::string(static_cast<std::size_t>(changes), '1');
    testsupport::TiffPage page = testsupport::FaxPage(width, height);
    page.strips = {faxtest::Pack(bits)};
    return page;
}

// A whole GIF as the program writes it: header, image descriptor and
// local table, the sub-block chain to its terminator, the trailer, nothing
// after it.
bool WholeGif(const Bytes& gif) {
    if (gif.size() < 14 || std::string(gif.begin(), gif.begin() + 6) != "GIF87a") return false;
    if (gif.size() == 14) return gif[13] == 0x3B;  // an empty frame
    std::size_t at = 13 + 10 + 6 + 1;
    while (at < gif.size() && gif[at] != 0) at += 1u + gif[at];
    return at + 2 == gif.size() && gif[at + 1] == 0x3B;
}

std::vector<std::string> Listing(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// Each signal during a long run, after a different number of pages, while
// a page is being written: the run ends by that signal, leaves no
// temporary file and only whole GIF files.
TEST(Signals, EndTheRunWithoutTemporaryOrPartialFiles) {
    testsupport::TempDir dir;
    testsupport::WriteFileBytes(dir.path() / "in.tif",
                                testsupport::BuildTiff(std::vector(60, StripedPage())).bytes);
    int round = 0;
    for (int sig : kHandledSignals) {
        SCOPED_TRACE(::strsignal(sig));
        const fs::path out = dir.path() / std::to_string(sig);
        fs::create_directory(out);
        const std::size_t pagesFirst = 3 * static_cast<std::size_t>(round++);
        auto signalWhileWriting = [&](pid_t pid) {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (std::chrono::steady_clock::now() < deadline) {
                std::vector<std::string> names = Listing(out);
                auto temporary = std::count_if(names.begin(), names.end(),
                                               [](const std::string& n) { return n[0] == '.'; });
                if (temporary > 0 && names.size() > pagesFirst) break;
                std::this_thread::sleep_for(std::chrono::microseconds(500));
            }
            ::kill(pid, sig);
        };
        Outcome run =
            RunFax2gif({"../in.tif", "out.gif"}, out, Options{false, false, signalWhileWriting});
        EXPECT_TRUE(WIFSIGNALED(run.status) && WTERMSIG(run.status) == sig) << run.status;
        std::vector<std::string> names = Listing(out);
        EXPECT_GE(names.size(), pagesFirst);
        for (const std::string& name : names) {
            EXPECT_NE(name[0], '.') << name;
            EXPECT_TRUE(WholeGif(testsupport::ReadFileBytes(out / name))) << name;
        }
    }
}

// A directory nobody may enter, holding in.tif (one page) and the folder
// "out", which belongs to owner and has the given mode.
struct Workspace {
    testsupport::TempDir dir;
    fs::path out;
    Workspace(uid_t owner, mode_t mode) : out(dir.path() / "out") {
        fs::permissions(dir.path(), fs::perms(0755));
        testsupport::WriteFileBytes(dir.path() / "in.tif",
                                    testsupport::BuildTiff({StripedPage()}).bytes);
        fs::create_directory(out);
        Own(out, owner, mode);
    }
    void Own(const fs::path& path, uid_t owner, mode_t mode) const {
        EXPECT_EQ(::chown(path.c_str(), owner, owner), 0);
        EXPECT_EQ(::chmod(path.c_str(), mode), 0);
    }
    // An existing file of the folder.
    fs::path File(const std::string& name, uid_t owner, mode_t mode) const {
        testsupport::WriteFileBytes(out / name, Bytes(100, 'x'));
        Own(out / name, owner, mode);
        return out / name;
    }
};

TEST(ExistingOutputs, AReadOnlyFileStaysAndTheRunFailsToCreateIt) {
    if (!CanDropToNobody()) GTEST_SKIP() << "needs root to run as the user nobody";
    Workspace space(kNobody, 0755);
    space.File("out.gif", kNobody, 0444);
    ExpectReport(RunFax2gif({"../in.tif", "out.gif"}, space.out, kAsNobody), "EFCreateError",
                 "Datei out.gif kann nicht erstellt werden.");
    EXPECT_TRUE(testsupport::ReadFileBytes(space.out / "out.gif") == Bytes(100, 'x'));
    EXPECT_EQ(Listing(space.out), std::vector<std::string>{"out.gif"});
}

// In a folder where the user may make no file, the existing writable files
// are written in place.
TEST(ExistingOutputs, WritableFilesInAClosedFolderAreWrittenInPlace) {
    if (!CanDropToNobody()) GTEST_SKIP() << "needs root to run as the user nobody";
    Workspace space(0, 0755);
    space.File("out.gif", kNobody, 0644);
    space.File("out-small.gif", kNobody, 0600);
    Outcome run = RunFax2gif({"../in.tif", "out.gif"}, space.out, kAsNobody);
    EXPECT_TRUE(ExitedWith(run, 0)) << run.output;
    EXPECT_EQ(Listing(space.out), (std::vector<std::string>{"out-small.gif", "out.gif"}));
    for (const char* name : {"out.gif", "out-small.gif"})
        EXPECT_TRUE(WholeGif(testsupport::ReadFileBytes(space.out / name))) << name;
}

// A folder open to all with the sticky bit lets nobody make files, but not
// rename one over root's file, though nobody may write that file.
TEST(ExistingOutputs, ARefusedRenameIsACreateError) {
    if (!CanDropToNobody()) GTEST_SKIP() << "needs root to run as the user nobody";
    Workspace space(0, 01777);
    space.File("out.gif", 0, 0666);
    ExpectReport(RunFax2gif({"../in.tif", "out.gif"}, space.out, kAsNobody), "EFCreateError",
                 "Datei out.gif kann nicht erstellt werden.");
    EXPECT_TRUE(testsupport::ReadFileBytes(space.out / "out.gif") == Bytes(100, 'x'));
    EXPECT_EQ(Listing(space.out), std::vector<std::string>{"out.gif"});
}

// Replaced files keep their modes, and as root also their owners.
TEST(ExistingOutputs, AReplacedFileKeepsItsModeAndOwner) {
    const bool root = ::geteuid() == 0;
    const uid_t owner = root ? kNobody : ::geteuid();
    Workspace space(::geteuid(), 0755);
    space.File("out.gif", owner, 0604);
    space.File("out-small.gif", owner, 0640);
    Outcome run = RunFax2gif({"../in.tif", "out.gif"}, space.out);
    EXPECT_TRUE(ExitedWith(run, 0)) << run.output;
    for (auto [name, mode] : {std::pair{"out.gif", 0604}, {"out-small.gif", 0640}}) {
        struct stat st {};
        ASSERT_EQ(::stat((space.out / name).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, static_cast<mode_t>(mode)) << name;
        EXPECT_EQ(st.st_uid, owner) << name;
        EXPECT_TRUE(WholeGif(testsupport::ReadFileBytes(space.out / name))) << name;
    }
}

TEST(OutputNames, ANameTooLongIsACreateErrorNamingIt) {
    Workspace space(::geteuid(), 0755);
    const std::string name = "a" + std::string(1023, ' ') + "1.gif";
    ExpectReport(RunFax2gif({"../in.tif", "a%1024d.gif"}, space.out), "EFCreateError",
                 "Datei " + name + " kann nicht erstellt werden.");
    EXPECT_TRUE(fs::is_empty(space.out));
}

// Writes that fail stay write errors, whatever is written to.
TEST(OutputNames, AFullDeviceIsAWriteError) {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    Workspace space(::geteuid(), 0755);
    ExpectReport(RunFax2gif({"../in.tif", "/dev/full"}, space.out), "EWriteError",
                 "Stream-Schreibfehler.");
}

// With the reader of standard output gone, the report cannot be written,
// and a failing run still exits 1, a successful one 0.
TEST(ClosedOutput, LeavesTheExitCodeAsItIs) {
    Workspace space(::geteuid(), 0755);
    EXPECT_TRUE(ExitedWith(RunFax2gif({"missing.tif", "out.gif"}, space.out, kReaderGone), 1));
    EXPECT_TRUE(ExitedWith(RunFax2gif({"../in.tif", "out.gif"}, space.out, kReaderGone), 0));
    EXPECT_EQ(Listing(space.out), (std::vector<std::string>{"out-small.gif", "out.gif"}));
}

}  // namespace
