// The built program run unattended: signals during a long run, folders
// renamed under it, existing output files and their permissions, TIFF files
// where outputs go, and names the system refuses.

#include <fax2gif/fax2gif.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <thread>

#include "driver/Conversion.h"
#include "platform/Bitmap.h"
#include "platform/Exceptions.h"
#include "platform/ProtectedFiles.h"
#include "support/FaxBits.h"
#include "support/TestSupport.h"
#include "support/TiffBuilder.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

constexpr uid_t kNobody = 65534;

// Signals whose default action ends the process, SIGKILL aside.
std::vector<int> TerminatingSignals() {
    return {SIGHUP,  SIGINT,    SIGQUIT, SIGPIPE, SIGTERM, SIGUSR1,  SIGUSR2,
            SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ, SIGRTMIN, SIGRTMAX};
}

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
    fs::path program;                   // empty: the built program
    std::vector<int> ignored;           // signals the program starts with ignored
};

// Options with `during` called while the program runs, and the signals
// it starts with ignored.
Options During(std::function<void(pid_t)> during, std::vector<int> ignored = {}) {
    Options options;
    options.during = std::move(during);
    options.ignored = std::move(ignored);
    return options;
}

Options ReaderGone() {
    Options options;
    options.readerGone = true;
    return options;
}

// In the child: the default action for every signal, or SIG_IGN for those
// given, nothing held back, and no core files from the signals that dump
// one.
void StartSignalsAfresh(const std::vector<int>& ignored) {
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int sig = 1; sig < NSIG; ++sig) ::signal(sig, SIG_DFL);
    for (int sig : ignored) ::signal(sig, SIG_IGN);
    rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
}

// Runs fax2gif with args in dir, with the default action for every signal.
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
        StartSignalsAfresh(options.ignored);
        if (options.asNobody &&
            (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0))
            ::_exit(126);
        testsupport::ExecProgram(args, dir, options.program);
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

std::size_t TemporaryFiles(const std::vector<std::string>& names) {
    return static_cast<std::size_t>(std::count_if(
        names.begin(), names.end(), [](const std::string& n) { return n[0] == '.'; }));
}

// Waits, at most a minute, until a temporary file is being written in dir
// and more than filesFirst names are there, or until the program pid has
// ended (it stays to be waited for).
void AwaitWriting(pid_t pid, const fs::path& dir, std::size_t filesFirst) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
        siginfo_t ended{};
        if (::waitid(P_PID, static_cast<id_t>(pid), &ended, WEXITED | WNOHANG | WNOWAIT) == 0 &&
            ended.si_pid == pid)
            return;
        std::vector<std::string> names = Listing(dir);
        if (TemporaryFiles(names) > 0 && names.size() > filesFirst) return;
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
}

// Only whole GIF files in dir, and no temporary file.
void ExpectOnlyWholeGifs(const fs::path& dir) {
    for (const std::string& name : Listing(dir)) {
        EXPECT_NE(name[0], '.') << name;
        EXPECT_TRUE(WholeGif(testsupport::ReadFileBytes(dir / name))) << name;
    }
}

// Each signal whose default action ends the process, during a long run,
// after a different number of pages, while a page is being written: the
// run ends by that signal, leaves no temporary file and only whole GIF
// files. SIGXFSZ sent by another process counts as any other.
TEST(Signals, EndTheRunWithoutTemporaryOrPartialFiles) {
    testsupport::TempDir dir;
    testsupport::WriteFileBytes(dir.path() / "in.tif",
                                testsupport::BuildTiff(std::vector(60, StripedPage())).bytes);
    std::size_t round = 0;
    for (int sig : TerminatingSignals()) {
        SCOPED_TRACE(::strsignal(sig));
        const fs::path out = dir.path() / std::to_string(sig);
        fs::create_directory(out);
        const std::size_t pagesFirst = 3 * (round++ % 5);
        auto signalWhileWriting = [&](pid_t pid) {
            AwaitWriting(pid, out, pagesFirst);
            ::kill(pid, sig);
        };
        Outcome run = RunFax2gif({"../in.tif", "out.gif"}, out, During(signalWhileWriting));
        EXPECT_TRUE(WIFSIGNALED(run.status) && WTERMSIG(run.status) == sig) << run.status;
        EXPECT_GE(Listing(out).size(), pagesFirst);
        ExpectOnlyWholeGifs(out);
    }
}

// Signals that the caller ignored stay ignored: the run goes on to its end.
TEST(Signals, IgnoredByTheCallerStayIgnored) {
    testsupport::TempDir dir;
    testsupport::WriteFileBytes(dir.path() / "in.tif",
                                testsupport::BuildTiff(std::vector(6, StripedPage())).bytes);
    const std::vector<int> ignored = {SIGHUP, SIGUSR1, SIGALRM, SIGXFSZ};
    auto signalWhileWriting = [&](pid_t pid) {
        AwaitWriting(pid, dir.path(), 3);
        for (int sig : ignored) ::kill(pid, sig);
    };
    Outcome run =
        RunFax2gif({"in.tif", "out.gif"}, dir.path(), During(signalWhileWriting, ignored));
    EXPECT_TRUE(ExitedWith(run, 0)) << run.status << run.output;
    std::vector<std::string> names = Listing(dir.path());
    EXPECT_EQ(names.size(), 1u + 12u);
    names.erase(std::find(names.begin(), names.end(), "in.tif"));
    for (const std::string& name : names)
        EXPECT_TRUE(WholeGif(testsupport::ReadFileBytes(dir.path() / name))) << name;
}

// The output folder renamed while a page is being written in it: the file
// being written is finished or removed in the folder under its new name,
// whether the run then fails to make its next file under the old name or
// a signal ends it. No temporary file stays in the folder.
TEST(RenamedFolder, KeepsNoTemporaryFile) {
    testsupport::TempDir dir;
    testsupport::WriteFileBytes(dir.path() / "in.tif",
                                testsupport::BuildTiff(std::vector(20, StripedPage())).bytes);
    for (bool thenSignal : {false, true}) {
        SCOPED_TRACE(thenSignal ? "then SIGTERM" : "then the next page");
        const fs::path out = dir.path() / "out", moved = dir.path() / "moved";
        fs::remove_all(moved);
        fs::create_directory(out);
        auto renameWhileWriting = [&](pid_t pid) {
            AwaitWriting(pid, out, 2);
            fs::rename(out, moved);
            if (thenSignal) ::kill(pid, SIGTERM);
        };
        Outcome run = RunFax2gif({"in.tif", "out/o.gif"}, dir.path(), During(renameWhileWriting));
        if (thenSignal) {
            EXPECT_TRUE(WIFSIGNALED(run.status) && WTERMSIG(run.status) == SIGTERM) << run.status;
        } else {
            EXPECT_TRUE(ExitedWith(run, 1)) << run.status;
            EXPECT_NE(run.output.find("EFCreateError"), std::string::npos) << run.output;
        }
        EXPECT_GE(Listing(moved).size(), 2u);
        ExpectOnlyWholeGifs(moved);
    }
}

// A directory open to all, holding in.tif (one page) and the folder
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
    // The folder open again, so that it can be removed.
    ~Workspace() { ::chmod(out.c_str(), 0755); }
    void Own(const fs::path& path, uid_t owner, mode_t mode) const {
        const gid_t group = owner == ::geteuid() ? ::getegid() : owner;
        EXPECT_EQ(::chown(path.c_str(), owner, group), 0);
        EXPECT_EQ(::chmod(path.c_str(), mode), 0);
    }
    // An existing file of the folder, made while the folder is open to its
    // owner.
    fs::path File(const std::string& name, uid_t owner, mode_t mode) const {
        struct stat folder {};
        EXPECT_EQ(::stat(out.c_str(), &folder), 0);
        ::chmod(out.c_str(), 0700);
        testsupport::WriteFileBytes(out / name, Bytes(100, 'x'));
        Own(out / name, owner, mode);
        ::chmod(out.c_str(), folder.st_mode & 07777);
        return out / name;
    }
};

// Who runs the program in a permission test, since root passes every
// permission check: an ordinary user as who it is; root as the user
// nobody, with a copy of the program in the workspace, since the build
// folder may be closed to nobody. whyNot tells why that cannot be.
struct Runner {
    uid_t uid = 0;
    Options options;
    std::string whyNot;
};

Runner UnprivilegedRunner(const Workspace& space) {
    Runner runner;
    runner.uid = ::geteuid();
    if (runner.uid != 0) return runner;
    runner.uid = kNobody;
    if (!CanDropToNobody()) {
        runner.whyNot = "root cannot become the user nobody here";
        return runner;
    }
    const fs::path copy = space.dir.path() / "fax2gif";
    fs::copy_file(testsupport::ProgramPath(), copy, fs::copy_options::overwrite_existing);
    fs::permissions(copy, fs::perms(0755));
    runner.options.asNobody = true;
    runner.options.program = copy;
    if (!ExitedWith(RunFax2gif({"--version"}, space.dir.path(), runner.options), 0))
        runner.whyNot = "the user nobody cannot run the copy " + copy.string() +
                        " (is a folder above it closed to it?)";
    return runner;
}

TEST(ExistingOutputs, AReadOnlyFileStaysAndTheRunFailsToCreateIt) {
    Workspace space(::geteuid(), 0755);
    const Runner runner = UnprivilegedRunner(space);
    if (!runner.whyNot.empty()) GTEST_SKIP() << runner.whyNot;
    space.Own(space.out, runner.uid, 0755);
    space.File("out.gif", runner.uid, 0444);
    ExpectReport(RunFax2gif({"../in.tif", "out.gif"}, space.out, runner.options), "EFCreateError",
                 "Datei out.gif kann nicht erstellt werden.");
    EXPECT_TRUE(testsupport::ReadFileBytes(space.out / "out.gif") == Bytes(100, 'x'));
    EXPECT_EQ(Listing(space.out), std::vector<std::string>{"out.gif"});
}

// In a folder where the user may make no file, no output can take its name
// when complete: the run fails to create the first, and the existing files
// stay as they were, though the user may write them.
TEST(ExistingOutputs, AClosedFolderIsACreateErrorAndTheFilesStay) {
    Workspace space(::geteuid(), 0555);
    const Runner runner = UnprivilegedRunner(space);
    if (!runner.whyNot.empty()) GTEST_SKIP() << runner.whyNot;
    space.File("out.gif", runner.uid, 0644);
    space.File("out-small.gif", runner.uid, 0600);
    ExpectReport(RunFax2gif({"../in.tif", "out.gif"}, space.out, runner.options), "EFCreateError",
                 "Datei out.gif kann nicht erstellt werden.");
    EXPECT_EQ(Listing(space.out), (std::vector<std::string>{"out-small.gif", "out.gif"}));
    for (const char* name : {"out.gif", "out-small.gif"})
        EXPECT_TRUE(testsupport::ReadFileBytes(space.out / name) == Bytes(100, 'x')) << name;
}

// A folder open to all with the sticky bit lets nobody make files, but not
// rename one over root's file, though nobody may write that file.
TEST(ExistingOutputs, ARefusedRenameIsACreateError) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root: only root can give the file to another user than the runner";
    Workspace space(0, 01777);
    const Runner runner = UnprivilegedRunner(space);
    if (!runner.whyNot.empty()) GTEST_SKIP() << runner.whyNot;
    space.File("out.gif", 0, 0666);
    ExpectReport(RunFax2gif({"../in.tif", "out.gif"}, space.out, runner.options), "EFCreateError",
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

// 64 bytes that start with the 4 of header.
Bytes Starting(const char (&header)[5]) {
    Bytes bytes(64, 'x');
    std::copy_n(header, 4, bytes.begin());
    return bytes;
}

// Existing files where outputs would go: the input itself under any name,
// and any file that starts with a TIFF header, end the run before its first
// file with EFCreateError naming the file; every other file is replaced.
TEST(TiffOutputs, AreNeverReplacedAndNothingIsWritten) {
    const Bytes onePage = testsupport::BuildTiff({testsupport::FaxPage(64, 8)}).bytes;
    const Bytes twoPages =
        testsupport::BuildTiff({testsupport::FaxPage(64, 8), testsupport::FaxPage(64, 8)}).bytes;
    struct Case {
        const char* what;
        const Bytes& input;
        std::string output;
        std::function<void(const fs::path&)> make;  // the files there before
        std::string refused;                        // empty: the run converts
    };
    auto file = [](const char* name, Bytes bytes) {
        return [=](const fs::path& d) { testsupport::WriteFileBytes(d / name, bytes); };
    };
    const std::vector<Case> cases = {
        {"the input", onePage, "in.tif", {}, "in.tif"},
        {"a hard link to the input", onePage, "out.gif",
         [](const fs::path& d) { fs::create_hard_link(d / "in.tif", d / "out.gif"); }, "out.gif"},
        {"a symbolic link to the input", onePage, "out.gif",
         [](const fs::path& d) { fs::create_symlink("in.tif", d / "out.gif"); }, "out.gif"},
        {"another TIFF file, little-endian", onePage, "b.tif", file("b.tif", Starting("II*\0")),
         "b.tif"},
        {"another TIFF file, big-endian", onePage, "b.tif", file("b.tif", Starting("MM\0*")),
         "b.tif"},
        {"a BigTIFF file, little-endian", onePage, "b.tif", file("b.tif", Starting("II+\0")),
         "b.tif"},
        {"a BigTIFF file, big-endian", onePage, "b.tif", file("b.tif", Starting("MM\0+")), "b.tif"},
        {"a TIFF file under a small name", onePage, "out.gif",
         file("out-small.gif", Starting("MM\0*")), "out-small.gif"},
        {"a TIFF file under the last page's name", twoPages, "out.gif",
         file("out2.gif", Starting("II*\0")), "out2.gif"},
        {"a file too short for a header", onePage, "out.gif", file("out.gif", {'I', 'I', '*'}), ""},
        {"a file with another start", onePage, "out.gif", file("out.gif", Starting("II*x")), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::TempDir dir;
        testsupport::WriteFileBytes(dir.path() / "in.tif", c.input);
        if (c.make) c.make(dir.path());
        const std::vector<std::string> before = Listing(dir.path());
        Outcome run = RunFax2gif({"in.tif", c.output}, dir.path());
        if (c.refused.empty()) {
            EXPECT_TRUE(ExitedWith(run, 0)) << run.output;
            EXPECT_TRUE(WholeGif(testsupport::ReadFileBytes(dir.path() / c.output)));
            continue;
        }
        ExpectReport(run, "EFCreateError", "Datei " + c.refused + " kann nicht erstellt werden.");
        EXPECT_EQ(Listing(dir.path()), before);
        EXPECT_TRUE(testsupport::ReadFileBytes(dir.path() / "in.tif") == c.input);
    }
}

// The library's routes that write files refuse them as the program does,
// down to the writing of a single page; the input counts by its identity,
// whatever its bytes.
TEST(TiffOutputs, EveryRouteThatWritesFilesRefusesThem) {
    using namespace fax2gif;
    testsupport::TempDir dir;
    const fs::path input = dir.path() / "in.tif", other = dir.path() / "b.tif";
    const Bytes bytes = testsupport::BuildTiff({testsupport::FaxPage(64, 8)}).bytes;
    testsupport::WriteFileBytes(input, bytes);
    testsupport::WriteFileBytes(other, Starting("II*\0"));
    const TTIFFBytes held = std::make_shared<const std::vector<std::uint8_t>>(bytes);
    // The installed passes report it as the program would.
    for (const auto& pass : std::vector<std::function<int()>>{
             [&] { return ConvertToGif(input.string(), input.string()); },
             [&] { return ConvertToGifScaled(input.string(), input.string(), 500); }}) {
        try {
            pass();
            ADD_FAILURE() << "the input was replaced";
        } catch (const ConversionError& e) {
            EXPECT_EQ(e.ClassName(), "EFCreateError");
        }
    }
    EXPECT_THROW(ConvertToGif(held, other.string()), EFCreateError);
    EXPECT_THROW(ConvertToGifScaled(held, other.string(), 500), EFCreateError);
    TBitmap page;
    page.SetPixelFormat(TPixelFormat::pf1bit);
    page.SetSize(8, 8);
    EXPECT_THROW(SavePageAsGif(page, other.string()), EFCreateError);
    EXPECT_TRUE(testsupport::ReadFileBytes(other) == Starting("II*\0"));
    EXPECT_EQ(Listing(dir.path()), (std::vector<std::string>{"b.tif", "in.tif"}));

    const fs::path plain = dir.path() / "plain.txt";
    testsupport::WriteFileBytes(plain, Bytes(10, 'x'));
    EXPECT_TRUE(IsProtectedFile(plain.string(), IdentityOf(plain.string())));
    EXPECT_FALSE(IsProtectedFile(plain.string(), IdentityOf(input.string())));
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
    EXPECT_TRUE(ExitedWith(RunFax2gif({"missing.tif", "out.gif"}, space.out, ReaderGone()), 1));
    EXPECT_TRUE(ExitedWith(RunFax2gif({"../in.tif", "out.gif"}, space.out, ReaderGone()), 0));
    EXPECT_EQ(Listing(space.out), (std::vector<std::string>{"out-small.gif", "out.gif"}));
}

}  // namespace
