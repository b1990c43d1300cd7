/*
 * Implements the ownership and the image link shared by the blocks of a GIF file. A list owns its
 * blocks and frees or hands them out one at a time, keeping their order. Warnings from a block or
 * a list go to the image it points to, and are dropped when there is none.
 */
#include "gif/GIFItem.h"

#include <algorithm>

#include "gif/GIFImage.h"

namespace fax2gif {

void TGIFItem::ReportWarning(int severity, const std::string& message) {
    if (image_ != nullptr) image_->ReportWarning(this, severity, message);
}

TGIFList::~TGIFList() {
    Clear();
}

TGIFItem& TGIFList::Item(int index) const {
    return *items_.at(static_cast<std::size_t>(index));
}

int TGIFList::IndexOf(const TGIFItem& item) const {
    auto it = std::find_if(items_.begin(), items_.end(),
                           [&](const std::unique_ptr<TGIFItem>& p) { return p.get() == &item; });
    return it == items_.end() ? -1 : static_cast<int>(it - items_.begin());
}

void TGIFList::Delete(int index) {
    // at() throws for a bad index; a negative one becomes a huge unsigned value and fails too.
    Item(index);  // range check
    auto it = items_.begin() + index;
    // The entry leaves the vector before the item is freed, because a frame's destructor searches
    // this same list and must not find itself.
    std::unique_ptr<TGIFItem> item = std::move(*it);
    items_.erase(it);
    item.reset();
}

void TGIFList::Clear() {
    while (!items_.empty()) Delete(0);
}

std::unique_ptr<TGIFItem> TGIFList::Extract(const TGIFItem& item) {
    int index = IndexOf(item);
    if (index < 0) return nullptr;
    std::unique_ptr<TGIFItem> taken = std::move(items_[static_cast<std::size_t>(index)]);
    items_.erase(items_.begin() + index);
    return taken;
}

void TGIFList::ReportWarning(int severity, const std::string& message) {
    if (image_ != nullptr) image_->ReportWarning(this, severity, message);
}

void TGIFList::SaveToStream(TStream& stream) {
    for (auto& item : items_) item->SaveToStream(stream);
}

void TGIFList::SetImage(TGIFImage* image) {
    image_ = image;
    for (auto& item : items_) item->SetImage(image);
}

int TGIFList::AddItem(std::unique_ptr<TGIFItem> item) {
    items_.push_back(std::move(item));
    return Count() - 1;
}

}  // namespace fax2gif
