/*
 * Finds the folder of corpus files, reads and writes whole files and PBM pages, keeps temporary
 * directories, and runs the built program in a child process. CorpusDir and CorpusNotFound both
 * ask CorpusLocation, so a skip message names the same folder that was tried. RunProgram forks and
 * captures standard output through a pipe, while ExecProgram is the child's half and does not
 * return.
 */
#include "support/TestSupport.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>

namespace fs = std::filesystem;

namespace testsupport {

fs::path CorpusLocation() {
    // $FAX_CORPUS, else the folder the build was configured with.
    for (const char* name : {"FAX_CORPUS", "FAX2GIF_TEST_CORPUS"}) {
        const char* env = std::getenv(name);
        // A variable set to an empty string counts as unset, so the next name still gets its turn.
        if (env && *env) return fs::path(env);
    }
    return fs::path();
}

fs::path CorpusDir() {
    fs::path dir = CorpusLocation();
    std::error_code ec;
    // With an error code, a folder that is missing or cannot be examined gives false instead of an
    // exception.
    return fs::is_directory(dir, ec) ? dir : fs::path();
}

std::string CorpusNotFound(const std::string& what) {
    const fs::path location = CorpusLocation();
    if (location.empty())
        return what +
               " not found: no corpus folder given (set FAX_CORPUS, or configure with "
               "-DFAX2GIF_CORPUS=FOLDER)";
    return what + " not found at " + location.string() + " (set FAX_CORPUS)";
}

std::vector<fs::path> CorpusTiffs(const fs::path& dir) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(dir)) {
        std::string ext = entry.path().extension().string();
        std::transform(ext.begin(), ext.end(), ext.begin(), ::tolower);
        if (entry.is_regular_file() && (ext == ".tif" || ext == ".tiff"))
            files.push_back(entry.path());
    }
    // Directory iteration has no specified order; sorting keeps test runs repeatable.
    std::sort(files.begin(), files.end());
    return files;
}

bool ReadPbm(const fs::path& file, Pbm& image) {
    std::ifstream in(file, std::ios::binary);
    std::string magic;
    if (!(in >> magic) || magic != "P4") return false;
    auto skip = [&] {
        while (in && std::isspace(in.peek())) in.get();
        while (in && in.peek() == '#') {
            std::string line;
            std::getline(in, line);
            while (in && std::isspace(in.peek())) in.get();
        }
    };
    skip();
    in >> image.width;
    skip();
    in >> image.height;
    if (!in || image.width < 0 || image.height < 0) return false;
    // Exactly one whitespace byte ends the header. Calling skip() here could swallow pixel bytes
    // that look like spaces or '#'.
    in.get();
    // Rows are padded to bytes: 10 x 3 pixels take (10 + 7) / 8 * 3 = 6 bytes.
    std::size_t bytes = (static_cast<std::size_t>(image.width) + 7) / 8 * image.height;
    image.bits.resize(bytes);
    in.read(reinterpret_cast<char*>(image.bits.data()), static_cast<std::streamsize>(bytes));
    return static_cast<std::size_t>(in.gcount()) == bytes;
}

std::vector<std::uint8_t> ReadFileBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFileBytes(const fs::path& file, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

TempDir::TempDir() {
    std::string pattern = (fs::temp_directory_path() / "fax2gif-test-XXXXXX").string();
    std::vector<char> name(pattern.begin(), pattern.end());
    // mkdtemp overwrites the X's in place, so it needs a writable, terminated copy.
    name.push_back('\0');
    if (::mkdtemp(name.data()) == nullptr) std::abort();
    path_ = name.data();
}

TempDir::~TempDir() {
    std::error_code ec;
    // A test may have removed the owner's rights, without which the directory cannot be emptied.
    // The error code keeps the destructor from throwing.
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
}

fs::path ProgramPath() {
    return FAX2GIF_PROGRAM;
}

void ExecProgram(const std::vector<std::string>& args, const fs::path& cwd,
                 const fs::path& programPath) {
    // _exit skips the exit handlers and stdio buffers inherited from the parent. A relative
    // program path is resolved after this change of directory.
    if (::chdir(cwd.c_str()) != 0) ::_exit(127);
    std::string program = programPath.empty() ? ProgramPath().string() : programPath.string();
    std::vector<std::string> copies(args);
    std::vector<char*> argv{program.data()};
    for (auto& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
}

// The parent closes its write end first, or read would not see the end of the output. It drains
// the pipe before waiting, since a child blocked on a full pipe could not exit.
int RunProgram(const std::vector<std::string>& args, const fs::path& cwd, std::string& output) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return -1;
    pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(pipeFds[1], 1);
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        ExecProgram(args, cwd);
    }
    ::close(pipeFds[1]);
    output.clear();
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0) output.append(buffer, n);
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child killed by a signal answers 128 plus its number, so SIGABRT (6) gives 134.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace testsupport
