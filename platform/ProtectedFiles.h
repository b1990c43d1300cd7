#pragma once
// The existing files an output never replaces: the input itself, under
// whatever name or link it is reached, and any TIFF file. Checked for all
// the names of a run before its first file is written, so that a mistaken
// output name (`fax2gif a.tif b.tif` from a glob) fails without touching
// any file.

#include <cstdint>
#include <string>
#include <vector>

namespace fax2gif {

// A file as the system tells it apart: device and inode.
struct TFileIdentity {
    bool known = false;  // false: no file, or none that could be examined
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
};

// The identity of the file that path names, links followed.
TFileIdentity IdentityOf(const std::string& path);

// Whether the existing file of that name, links followed, is the input or
// a regular file that starts with a TIFF header ("II*\0", "MM\0*", or a
// BigTIFF's "II+\0", "MM\0+"). A file that cannot be read is taken as no
// TIFF file.
bool IsProtectedFile(const std::string& name, const TFileIdentity& input);

// Whether the regular file name within the directory descriptor directory
// (AT_FDCWD: the current directory) starts with a TIFF header; false when
// it cannot be read.
bool StartsWithTiffHeader(int directory, const std::string& name);

// EFCreateError naming the first of names that IsProtectedFile refuses.
void RefuseToReplaceProtectedFiles(const std::vector<std::string>& names,
                                   const TFileIdentity& input);

}  // namespace fax2gif
