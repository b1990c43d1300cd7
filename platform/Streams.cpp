#include "platform/Streams.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/Exceptions.h"
#include "platform/ProtectedFiles.h"
#include "platform/SignalCleanup.h"

namespace fax2gif {

void TStream::ReadBuffer(void* buffer, std::int64_t count) {
    if (count != 0 && Read(buffer, count) != count) throw EReadError(PlatformText::ReadError);
}

void TStream::WriteBuffer(const void* buffer, std::int64_t count) {
    if (count != 0 && Write(buffer, count) != count) throw EWriteError(PlatformText::WriteError);
}

std::int64_t TStream::Size() {
    std::int64_t here = Position();
    std::int64_t end = Seek(0, TSeekOrigin::End);
    SetPosition(here);
    return end;
}

TFileStream::TFileStream(const std::string& fileName, Mode mode) : fileName_(fileName) {
    (void)mode;
    handle_ = fileName.empty() ? -1 : ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st;
    if (handle_ >= 0 && (::fstat(handle_, &st) != 0 || S_ISDIR(st.st_mode))) CloseHandle();
    if (handle_ < 0) throw EFOpenError(PlatformText::OpenError(fileName));
}

TFileStream::TFileStream(int handle, std::string fileName)
    : handle_(handle), fileName_(std::move(fileName)) {}

TFileStream::~TFileStream() {
    CloseHandle();
}

bool TFileStream::CloseHandle() {
    if (handle_ < 0) return true;
    int rc = ::close(handle_);
    handle_ = -1;
    return rc == 0;
}

std::int64_t TFileStream::Read(void* buffer, std::int64_t count) {
    auto* out = static_cast<char*>(buffer);
    std::int64_t done = 0;
    while (done < count && handle_ >= 0) {
        ssize_t n = ::read(handle_, out + done,
                           static_cast<size_t>(std::min<std::int64_t>(count - done, 1 << 30)));
        if (n < 0 && errno == EINTR) continue;
        // An error is a failure, not the end of the data.
        if (n < 0) throw EReadError(PlatformText::ReadError);
        if (n == 0) break;
        done += n;
    }
    return done;
}

std::int64_t TFileStream::Write(const void* buffer, std::int64_t count) {
    auto* in = static_cast<const char*>(buffer);
    std::int64_t done = 0;
    while (done < count && handle_ >= 0) {
        ssize_t n = ::write(handle_, in + done,
                            static_cast<size_t>(std::min<std::int64_t>(count - done, 1 << 30)));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += n;
    }
    return done;
}

std::int64_t TFileStream::Seek(std::int64_t offset, TSeekOrigin origin) {
    int whence = origin == TSeekOrigin::Beginning ? SEEK_SET
                 : origin == TSeekOrigin::Current ? SEEK_CUR
                                                  : SEEK_END;
    off_t r = handle_ >= 0 ? ::lseek(handle_, static_cast<off_t>(offset), whence) : -1;
    // -1 where the file cannot seek (a pipe, a terminal, a socket).
    return r < 0 ? -1 : static_cast<std::int64_t>(r);
}

std::int64_t TFileStream::Size() {
    struct stat st;
    if (handle_ >= 0 && ::fstat(handle_, &st) == 0) return static_cast<std::int64_t>(st.st_size);
    return 0;
}

namespace {
// Gives a new file the mode of the file it replaces, and its owner and group
// where the system allows it. The owner goes first: changing it would clear
// set-id bits given before. Set-id bits stay only with the owner they had.
void TakeModeAndOwner(int handle, const struct stat& replaced) {
    const bool sameOwner = ::fchown(handle, replaced.st_uid, replaced.st_gid) == 0;
    if (!sameOwner && ::fchown(handle, static_cast<uid_t>(-1), replaced.st_gid) != 0) {
        // The group stays the writer's.
    }
    ::fchmod(handle, replaced.st_mode & (sameOwner ? 07777 : 0777));
}

// Six characters for a temporary name, different on every call and from
// process to process, as mkstemp makes them.
std::string RandomSuffix() {
    static std::uint64_t state = 0;
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    state += 0x9E3779B97F4A7C15u ^ (static_cast<std::uint64_t>(now.tv_nsec) << 20) ^
             (static_cast<std::uint64_t>(::getpid()) << 40) ^
             static_cast<std::uint64_t>(now.tv_sec);
    std::uint64_t z = state;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    z ^= z >> 31;
    constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string suffix(6, 'x');
    for (char& c : suffix) {
        c = kLetters[z % 62];
        z /= 62;
    }
    return suffix;
}

// Creates ".<name>.XXXXXX" in directory beside name, watched for removal on
// a signal, with the mode and owner of the file it replaces, or the
// permissions a plain create gives a new file. Answers the handle or -1.
int CreateBeside(int directory, const std::string& name, const struct stat* replaced,
                 std::string& temporaryName) {
    // Shorten the name part so that the temporary name stays within the
    // system's limit wherever the final name does.
    std::string prefix = ".";
    prefix.append(name, 0, 200).push_back('.');
    TSignalBlock block;
    int handle = -1;
    for (int attempt = 0; attempt < 100 && handle < 0; ++attempt) {
        temporaryName = prefix + RandomSuffix();
        handle = ::openat(directory, temporaryName.c_str(),
                          O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0600);
        if (handle < 0 && errno != EEXIST) break;
    }
    if (handle < 0) return -1;
    WatchTemporaryFile(directory, temporaryName);
    if (replaced != nullptr) {
        TakeModeAndOwner(handle, *replaced);
    } else {
        mode_t mask = ::umask(0);
        ::umask(mask);
        ::fchmod(handle, 0666 & ~mask);
    }
    return handle;
}

// The name the data of fileName ends up under: for a symbolic link the file
// it names (also one not there yet), else fileName itself.
std::string LinkTarget(const std::string& fileName) {
    struct stat st;
    if (fileName.empty() || ::lstat(fileName.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
        return fileName;
    if (char* resolved = ::realpath(fileName.c_str(), nullptr)) {
        std::string target = resolved;
        std::free(resolved);
        return target;
    }
    std::vector<char> link(static_cast<std::size_t>(st.st_size) + 1);
    ssize_t n = ::readlink(fileName.c_str(), link.data(), link.size());
    if (n <= 0 || static_cast<std::size_t>(n) >= link.size()) return fileName;
    std::string to(link.data(), static_cast<std::size_t>(n));
    std::size_t slash = fileName.rfind('/');
    if (to[0] != '/' && slash != std::string::npos) to = fileName.substr(0, slash + 1) + to;
    return to;
}

// Opens the directory of path and answers its descriptor (-1 when it cannot
// be opened, or path names no file in it), with the name within it.
int OpenDirectoryOf(const std::string& path, std::string& name) {
    const std::size_t slash = path.rfind('/');
    name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.empty()) return -1;
    const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash + 1);
#ifdef O_PATH
    // Needs no read permission: the directory is only named through.
    return ::open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
#else
    return ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
#endif
}

// The handle the data goes to, for name within directory: a device, pipe or
// socket is written directly; a regular file or a new name is replaced by
// a file made beside it. A name that a plain create could not write (in a
// missing directory, an existing file not open to writing, a directory), a
// TIFF file, and one beside which no new file can be made, fail before any
// data is written. Answers -1 for a failure.
int CreateIn(int directory, const std::string& name, std::string& temporaryName) {
    struct stat st;
    const bool exists = ::fstatat(directory, name.c_str(), &st, 0) == 0;
    if (!exists && errno != ENOENT) return -1;
    if (exists && S_ISDIR(st.st_mode)) return -1;
    if (exists && !S_ISREG(st.st_mode))
        return ::openat(directory, name.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOCTTY);
    if (exists) {
        // Opening for writing, without emptying, asks the system whether
        // the user may write the file.
        const int existing = ::openat(directory, name.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
        if (existing < 0) return -1;
        ::close(existing);
        // Whatever writes the output, a TIFF file is never replaced.
        if (StartsWithTiffHeader(directory, name)) return -1;
    }
    return CreateBeside(directory, name, exists ? &st : nullptr, temporaryName);
}

TReplacingFileStream::TCreated Create(const std::string& fileName) {
    TReplacingFileStream::TCreated created;
    created.directory = OpenDirectoryOf(LinkTarget(fileName), created.finalName);
    if (created.directory < 0) return created;
    created.handle = CreateIn(created.directory, created.finalName, created.temporaryName);
    if (created.handle < 0 || created.temporaryName.empty()) {
        ::close(created.directory);
        created.directory = -1;
    }
    return created;
}
}  // namespace

TReplacingFileStream::TReplacingFileStream(const std::string& fileName)
    : TReplacingFileStream(Create(fileName), fileName) {}

TReplacingFileStream::TReplacingFileStream(TCreated created, const std::string& fileName)
    : TFileStream(created.handle, fileName),
      directory_(created.directory),
      finalName_(std::move(created.finalName)),
      temporaryName_(std::move(created.temporaryName)) {
    if (created.handle < 0) throw EFCreateError(PlatformText::CreateError(fileName));
}

TReplacingFileStream::~TReplacingFileStream() {
    if (committed_) return;
    TSignalBlock block;
    CloseHandle();
    Finish(false);
}

void TReplacingFileStream::Finish(bool renamed) {
    if (temporaryName_.empty()) return;
    if (!renamed) ::unlinkat(directory_, temporaryName_.c_str(), 0);
    ForgetTemporaryFile();
    ::close(directory_);
    directory_ = -1;
}

void TReplacingFileStream::Commit() {
    if (committed_) return;
    committed_ = true;
    TSignalBlock block;
    const bool closed = CloseHandle();
    const bool renamed =
        closed && !temporaryName_.empty() &&
        ::renameat(directory_, temporaryName_.c_str(), directory_, finalName_.c_str()) == 0;
    const bool direct = temporaryName_.empty();
    Finish(renamed);
    if (!closed) throw EWriteError(PlatformText::WriteError);
    // The directory refused the name: the file cannot be created.
    if (!renamed && !direct) throw EFCreateError(PlatformText::CreateError(FileName()));
}

TMemoryStream::TMemoryStream(const void* data, std::size_t size)
    : bytes_(static_cast<const std::uint8_t*>(data),
             static_cast<const std::uint8_t*>(data) + size) {}

std::int64_t TMemoryStream::Read(void* buffer, std::int64_t count) {
    std::int64_t available = std::max<std::int64_t>(0, Size() - position_);
    std::int64_t n = std::clamp<std::int64_t>(count, 0, available);
    if (n > 0) std::memcpy(buffer, bytes_.data() + position_, static_cast<std::size_t>(n));
    position_ += n;
    return n;
}

std::int64_t TMemoryStream::Write(const void* buffer, std::int64_t count) {
    if (count <= 0) return 0;
    std::size_t end = static_cast<std::size_t>(position_ + count);
    if (end > bytes_.size()) bytes_.resize(end);
    std::memcpy(bytes_.data() + position_, buffer, static_cast<std::size_t>(count));
    position_ += count;
    return count;
}

std::int64_t TMemoryStream::Seek(std::int64_t offset, TSeekOrigin origin) {
    std::int64_t base = origin == TSeekOrigin::Beginning ? 0
                        : origin == TSeekOrigin::Current ? position_
                                                         : Size();
    std::int64_t target = base + offset;
    if (target >= 0) position_ = target;
    return position_;
}

}  // namespace fax2gif
