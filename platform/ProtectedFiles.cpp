/*
 * Judges existing files by identity and content, not by name or extension. IdentityOf captures the
 * input's device and inode; RefuseToReplaceProtectedFiles hands them to IsProtectedFile name by
 * name, which reads a file's header only when its identity differs. Nothing is written or
 * remembered, so an answer holds only for the moment of the check.
 */
#include "platform/ProtectedFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "platform/Exceptions.h"

namespace fax2gif {

bool StartsWithTiffHeader(int directory, const std::string& name) {
    // O_NONBLOCK keeps the open from waiting for a writer if the name is a pipe.
    const int handle =
        ::openat(directory, name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (handle < 0) return false;
    std::array<char, 4> start{};
    std::size_t have = 0;
    while (have < start.size()) {
        const ssize_t n =
            ::pread(handle, start.data() + have, start.size() - have, static_cast<off_t>(have));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        have += static_cast<std::size_t>(n);
    }
    ::close(handle);
    // The zero byte belongs to each header, so four bytes are compared with memcmp; a string
    // comparison would stop at it.
    constexpr const char* kHeaders[] = {"II*\0", "MM\0*", "II+\0", "MM\0+"};
    return have == start.size() &&
           std::any_of(std::begin(kHeaders), std::end(kHeaders), [&](const char* header) {
               return std::memcmp(start.data(), header, start.size()) == 0;
           });
}

TFileIdentity IdentityOf(const std::string& path) {
    struct stat st;
    if (path.empty() || ::stat(path.c_str(), &st) != 0) return {};
    return {true, static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

bool IsProtectedFile(const std::string& name, const TFileIdentity& input) {
    struct stat st;
    if (name.empty() || ::stat(name.c_str(), &st) != 0) return false;
    // Inode numbers repeat across devices, so both must match; an unknown input matches nothing.
    if (input.known && static_cast<std::uint64_t>(st.st_dev) == input.device &&
        static_cast<std::uint64_t>(st.st_ino) == input.inode)
        return true;
    // Only a regular file is read: a device or a pipe may block or lose
    // the bytes read, and is written directly, never replaced.
    return S_ISREG(st.st_mode) && StartsWithTiffHeader(AT_FDCWD, name);
}

void RefuseToReplaceProtectedFiles(const std::vector<std::string>& names,
                                   const TFileIdentity& input) {
    for (const std::string& name : names)
        if (IsProtectedFile(name, input)) throw EFCreateError(PlatformText::CreateError(name));
}

}  // namespace fax2gif
