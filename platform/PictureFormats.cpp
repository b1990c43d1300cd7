/*
 * Keeps the list of picture formats and finds one by file extension. Registration objects add
 * their entry on construction and remove their class's entries on destruction, while lookups scan
 * the list from its newest end.
 */
#include "platform/PictureFormats.h"

#include <algorithm>
#include <cctype>

#include "platform/SysUtils.h"

namespace fax2gif {

namespace {
std::string WithoutDot(const std::string& extension) {
    // Drops one dot only: ".tif" gives "tif", "..tif" gives ".tif".
    return !extension.empty() && extension.front() == '.' ? extension.substr(1) : extension;
}

bool SameText(const std::string& a, const std::string& b) {
    // The four-iterator form makes texts of different length unequal. The casts matter because
    // tolower is undefined for negative char values.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) ==
               std::tolower(static_cast<unsigned char>(y));
    });
}
}  // namespace

TPictureFormats& TPictureFormats::Registry() {
    // Built on first use, so static registrations in other source files can run in any order; it
    // also outlives them, as their destructors need.
    static TPictureFormats registry;
    return registry;
}

void TPictureFormats::Register(const std::string& extension, const std::string& description,
                               const TGraphicClass& graphicClass) {
    formats_.push_back({WithoutDot(extension), description, &graphicClass});
}

void TPictureFormats::Unregister(const TGraphicClass& graphicClass) {
    std::erase_if(formats_,
                  [&](const TFileFormat& format) { return format.GraphicClass == &graphicClass; });
}

const TFileFormat* TPictureFormats::Find(const std::string& extension) const {
    const std::string wanted = WithoutDot(extension);
    if (wanted.empty()) return nullptr;
    // Searching backwards lets the latest registration win: with "tif" at positions 0 and 2,
    // position 2 is found.
    auto found = std::find_if(formats_.rbegin(), formats_.rend(), [&](const TFileFormat& format) {
        return SameText(format.Extension, wanted);
    });
    // The pointer leads into the vector, so a later Register or Unregister may invalidate it.
    return found == formats_.rend() ? nullptr : &*found;
}

const TFileFormat* TPictureFormats::FindForFile(const std::string& fileName) const {
    return Find(ExtractFileExt(fileName));
}

TFormatRegistration::TFormatRegistration(const std::string& extension,
                                         const std::string& description,
                                         const TGraphicClass& graphicClass)
    : graphicClass_(graphicClass) {
    TPictureFormats::Registry().Register(extension, description, graphicClass);
}

TFormatRegistration::~TFormatRegistration() {
    TPictureFormats::Registry().Unregister(graphicClass_);
}

}  // namespace fax2gif
