#pragma once
// The base of every block of a GIF file and the ordered list that owns
// blocks. Blocks know the image they belong to (not owned) so that warnings
// and size changes reach it.

#include <memory>
#include <string>
#include <vector>

#include "platform/Graphic.h"

namespace fax2gif {

class TGIFImage;
class TStream;

class TGIFItem : public TPersistent {
public:
    explicit TGIFItem(TGIFImage* image) : image_(image) {}
    TGIFItem(const TGIFItem&) = delete;
    TGIFItem& operator=(const TGIFItem&) = delete;

    const char* ClassName() const override { return "TGIFItem"; }
    TGIFImage* Image() const { return image_; }

    // The GIF version the block needs: 1 for "87a", 2 for "89a".
    virtual int RequiredVersion() const { return 1; }
    // Passes a warning to the owning image, with this block as sender.
    virtual void ReportWarning(int severity, const std::string& message);
    virtual void SaveToStream(TStream& stream) = 0;

protected:
    // The block now belongs to image (a frame taken over by another image).
    void SetImage(TGIFImage* image) { image_ = image; }

private:
    friend class TGIFList;  // moves its blocks along with itself

    TGIFImage* image_;
};

class TGIFList : public TPersistent {
public:
    explicit TGIFList(TGIFImage* image) : image_(image) {}
    ~TGIFList() override;
    TGIFList(const TGIFList&) = delete;
    TGIFList& operator=(const TGIFList&) = delete;

    const char* ClassName() const override { return "TGIFList"; }
    TGIFImage* Image() const { return image_; }

    int Count() const { return static_cast<int>(items_.size()); }
    TGIFItem& Item(int index) const;
    int IndexOf(const TGIFItem& item) const;  // -1 when absent
    // Unlinks the item at index, then frees it.
    void Delete(int index);
    // Frees the items first to last.
    void Clear();
    // Unlinks item without freeing it; empty when it is not in the list.
    std::unique_ptr<TGIFItem> Extract(const TGIFItem& item);

    virtual void ReportWarning(int severity, const std::string& message);
    // Writes every item in list order.
    virtual void SaveToStream(TStream& stream);

    // The list and every block in it now belong to image.
    void SetImage(TGIFImage* image);

protected:
    // Derived lists decide which kind of block they accept.
    int AddItem(std::unique_ptr<TGIFItem> item);

private:
    TGIFImage* image_;
    std::vector<std::unique_ptr<TGIFItem>> items_;
};

}  // namespace fax2gif
