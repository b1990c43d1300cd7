// Input that cannot seek: every corpus file given through a pipe as
// /dev/stdin, or through a named FIFO, gives the same files, byte for byte,
// or the same failure, as the file given by its path. The input can be read
// only once, so both sets come from that one reading.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/Differences.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;

struct Outcome {
    int exitCode = -1;
    std::map<std::string, std::vector<std::uint8_t>> files;
};

// Runs the shell script with $1 = the program and $2 = the input path in a
// fresh directory; the run is killed after 60 seconds. Answers the exit code
// and every file left, the failure report among them.
Outcome RunScript(const std::string& script, const fs::path& input) {
    testsupport::TempDir dir;
    pid_t pid = ::fork();
    if (pid == 0) {
        if (::chdir(dir.path().c_str()) != 0) ::_exit(127);
        ::execlp("timeout", "timeout", "-s", "KILL", "60", "/bin/sh", "-c", script.c_str(), "sh",
                 FAX2GIF_PROGRAM, input.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    Outcome outcome;
    outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    for (const auto& entry : fs::directory_iterator(dir.path()))
        if (entry.is_regular_file())
            outcome.files[entry.path().filename().string()] =
                testsupport::ReadFileBytes(entry.path());
    // The address in a report differs from run to run.
    auto& report = outcome.files["report"];
    const std::string at = " bei ";
    auto found = std::search(report.begin(), report.end(), at.begin(), at.end());
    if (report.end() - found >= 13) std::fill_n(found + 5, 8, '#');
    return outcome;
}

TEST(CorpusInput, PipesAndFifosGiveTheSameFilesAsThePath) {
    const fs::path dir = testsupport::CorpusDir();
    if (dir.empty()) GTEST_SKIP() << testsupport::CorpusNotFound("corpus");
    const auto files = testsupport::CorpusTiffs(dir);
    if (files.empty()) GTEST_SKIP() << testsupport::CorpusNotFound("TIFF files of the corpus");
    const std::string byPath = "\"$1\" \"$2\" out.gif >report";
    const std::string byPipe = "cat \"$2\" | \"$1\" /dev/stdin out.gif >report";
    const std::string byFifo =
        "mkfifo f && { cat \"$2\" >f & } && \"$1\" f out.gif >report; "
        "s=$?; rm f; exit $s";
    for (const fs::path& tiff : files) {
        SCOPED_TRACE(tiff.filename().string());
        const Outcome expected = RunScript(byPath, tiff);
        ASSERT_TRUE(expected.exitCode == 0 || expected.exitCode == 1) << expected.exitCode;
        if (expected.exitCode == 0) {
            ASSERT_GT(expected.files.size(), 1u);
        }
        for (const std::string& script : {byPipe, byFifo}) {
            SCOPED_TRACE(script);
            const Outcome got = RunScript(script, tiff);
            EXPECT_EQ(got.exitCode, expected.exitCode);
            ASSERT_EQ(got.files.size(), expected.files.size());
            for (const auto& [name, bytes] : expected.files) {
                ASSERT_TRUE(got.files.count(name)) << name;
                EXPECT_TRUE(testsupport::SameBytes(got.files.at(name), bytes)) << name;
            }
        }
    }
}

}  // namespace
