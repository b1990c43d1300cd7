#pragma once
// Extension blocks of a frame (graphic control, comment, application...).
// Frames made from a bitmap carry none; the base only fixes what every
// extension implies for the file.

#include <memory>

#include "gif/GIFItem.h"

namespace fax2gif {

class TGIFExtension : public TGIFItem {
public:
    using TGIFItem::TGIFItem;
    const char* ClassName() const override { return "TGIFExtension"; }
    // Extension blocks came with GIF89a.
    int RequiredVersion() const override { return 2; }
};

class TGIFExtensionList : public TGIFList {
public:
    using TGIFList::TGIFList;
    const char* ClassName() const override { return "TGIFExtensionList"; }
    int Add(std::unique_ptr<TGIFExtension> extension) { return AddItem(std::move(extension)); }
    TGIFExtension& Extension(int index) const { return static_cast<TGIFExtension&>(Item(index)); }
};

}  // namespace fax2gif
