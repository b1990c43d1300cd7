#include "platform/Streams.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/Exceptions.h"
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
    if (mode == Mode::OpenRead) {
        handle_ = fileName.empty() ? -1 : ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat st;
        if (handle_ >= 0 && (::fstat(handle_, &st) != 0 || S_ISDIR(st.st_mode))) CloseHandle();
        if (handle_ < 0) throw EFOpenError(PlatformText::OpenError(fileName));
    } else {
        handle_ = fileName.empty()
                      ? -1
                      : ::open(fileName.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (handle_ < 0) throw EFCreateError(PlatformText::CreateError(fileName));
    }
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

// Creates "<dir>/.<name>.XXXXXX" beside fileName, watched for removal on a
// signal, with the mode and owner of the file it replaces, or the
// permissions a plain create gives a new file. Answers the handle or -1.
int CreateBeside(const std::string& fileName, const struct stat* replaced,
                 std::string& temporaryName) {
    if (fileName.empty() || fileName.back() == '/') return -1;
    std::size_t slash = fileName.rfind('/');
    std::string dir = slash == std::string::npos ? std::string() : fileName.substr(0, slash + 1);
    std::string base = slash == std::string::npos ? fileName : fileName.substr(slash + 1);
    // Shorten the name part so that the temporary name stays within the
    // system's limit wherever the final name does.
    std::string pattern = dir + "." + base.substr(0, 200) + ".XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    TSignalBlock block;
    int handle = ::mkostemp(name.data(), O_CLOEXEC);
    if (handle < 0) return -1;
    temporaryName = name.data();
    WatchTemporaryFile(temporaryName);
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

// Where the data of fileName goes: a device, pipe or socket is written
// directly; a regular file or a new name is replaced by a file made beside
// it. A name that a plain create could not write (too long, in a missing
// directory, an existing file not open to writing, a directory) fails
// before any data is written. An existing file beside which no new file can
// be made is emptied and written in place, as a plain create would.
TReplacingFileStream::TCreated Create(const std::string& fileName) {
    TReplacingFileStream::TCreated created;
    created.target = LinkTarget(fileName);
    const char* target = created.target.c_str();
    struct stat st;
    const bool exists = ::stat(target, &st) == 0;
    if (exists && S_ISDIR(st.st_mode)) return created;
    if (exists && !S_ISREG(st.st_mode)) {
        created.handle = ::open(target, O_WRONLY | O_TRUNC | O_CLOEXEC);
        return created;
    }
    // Opening for writing, without emptying, asks the system what a plain
    // create would meet.
    int existing = ::open(target, O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (existing < 0 && (exists || errno != ENOENT)) return created;
    created.handle = CreateBeside(created.target, exists ? &st : nullptr, created.temporaryName);
    if (created.handle < 0 && existing >= 0 && ::ftruncate(existing, 0) == 0)
        std::swap(created.handle, existing);
    if (existing >= 0) ::close(existing);
    return created;
}
}  // namespace

TReplacingFileStream::TReplacingFileStream(const std::string& fileName)
    : TReplacingFileStream(Create(fileName), fileName) {}

TReplacingFileStream::TReplacingFileStream(TCreated created, const std::string& fileName)
    : TFileStream(created.handle, fileName),
      finalName_(created.target),
      temporaryName_(created.temporaryName) {
    if (created.handle < 0) throw EFCreateError(PlatformText::CreateError(fileName));
}

TReplacingFileStream::~TReplacingFileStream() {
    if (committed_) return;
    TSignalBlock block;
    CloseHandle();
    if (temporaryName_.empty()) return;
    ::unlink(temporaryName_.c_str());
    ForgetTemporaryFile();
}

void TReplacingFileStream::Commit() {
    if (committed_) return;
    committed_ = true;
    TSignalBlock block;
    const bool closed = CloseHandle();
    if (temporaryName_.empty()) {
        if (!closed) throw EWriteError(PlatformText::WriteError);
        return;
    }
    const bool renamed = closed && ::rename(temporaryName_.c_str(), finalName_.c_str()) == 0;
    if (!renamed) ::unlink(temporaryName_.c_str());
    ForgetTemporaryFile();
    if (!closed) throw EWriteError(PlatformText::WriteError);
    // The directory refused the name: the file cannot be created.
    if (!renamed) throw EFCreateError(PlatformText::CreateError(FileName()));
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
