/*
 * Stores shrunken page images by page index and hands one back when the page asked about hashes to
 * the same digest. Both Keep overloads go through KeepImage, which checks the budget, hashes the
 * page and shrinks its image; Find hashes its own page and compares. Keep must run while the page
 * still has the record and strips its image came from, since the digest is taken then.
 */
#include "driver/SmallPages.h"

#include <cstring>
#include <exception>

#include "driver/PageRescaling.h"
#include "platform/Bitmap.h"
#include "platform/PageChanges.h"
#include "platform/SysUtils.h"
#include "tiff/TIFFImage.h"

namespace fax2gif {

namespace {
// Two lanes of multiply and shift over 64-bit words: 128 bits that change
// with every byte.
class THasher {
public:
    void Add(std::uint64_t v) {
        // Multiplying carries low bits upwards only; the shift brings high bits back down for the
        // next word.
        a_ = (a_ ^ v) * 0x9E3779B97F4A7C15u;
        a_ ^= a_ >> 31;
        b_ = (b_ ^ v) * 0xC2B2AE3D27D4EB4Fu;
        b_ ^= b_ >> 29;
    }
    void AddBytes(const std::uint8_t* p, std::size_t n) {
        // The length goes in first, so a tail padded with zeros differs from data that really ends
        // in zeros.
        Add(n);
        for (; n >= 8; p += 8, n -= 8) {
            std::uint64_t v;
            std::memcpy(&v, p, 8);
            Add(v);
        }
        std::uint64_t tail = 0;
        if (n > 0) std::memcpy(&tail, p, n);
        Add(tail);
    }
    std::uint64_t A() const { return a_; }
    std::uint64_t B() const { return b_; }

private:
    std::uint64_t a_ = 0x6A09E667F3BCC908u;
    std::uint64_t b_ = 0xBB67AE8584CAA73Bu;
};
}  // namespace

TSmallPages::~TSmallPages() = default;

TSmallPages::TDigest TSmallPages::DigestOf(TQORVTIFFGraphic& page) {
    // What decoding and shrinking read: the record and the strips' bytes
    // that decoding reads.
    THasher h;
    const TTIFFPageInfo info = page.GetPageInfo();
    h.Add(static_cast<std::uint64_t>(info.Compression));
    h.Add(info.FillOrder);
    h.Add(info.Inverted);
    h.Add(static_cast<std::uint32_t>(info.Width));
    h.Add(static_cast<std::uint32_t>(info.Height));
    h.Add(page.TileWidth());
    h.Add(page.TileLength());
    const TStripList& strips = page.Strips();
    h.Add(static_cast<std::uint64_t>(strips.Count()));
    for (int i = 0; i < strips.Count(); ++i) {
        const TStripItem& strip = *strips.Items(i);
        h.Add(strip.Rows());
        h.AddBytes(strip.Data(), page.CodedBytes(strip));
    }
    return {h.A(), h.B()};
}

template <typename Image>
void TSmallPages::KeepImage(int index, TQORVTIFFGraphic& page, Image& image, int width,
                            int height) {
    if (index < 0) return;
    // The targets the scaled pass computes from the page's size.
    const auto w = static_cast<std::uint16_t>(MulDiv(width, scale_, 1000));
    const auto h = static_cast<std::uint16_t>(MulDiv(height, scale_, 1000));
    // Its rows, and a share for the bitmap and the record around them.
    const std::size_t bytes = (std::size_t{w} + 7) / 8 * h + 256;
    // used_ stays within budget_, so the subtraction cannot wrap. A 1728 x 2200 page at scale 125
    // becomes 216 x 275 and counts 27 * 275 + 256 = 7681 bytes.
    if (bytes > budget_ - used_) return;
    try {
        if (kept_.size() <= static_cast<std::size_t>(index))
            kept_.resize(static_cast<std::size_t>(index) + 1);
        // Emptiness is judged at full size: a page 3 pixels wide also shrinks to width 0 at scale
        // 125, yet is not empty.
        TKept kept{DigestOf(page), {std::make_unique<TBitmap>(), width == 0 || height == 0}};
        ShrinkPage(image, w, h, *kept.image.bitmap);
        // Stored only once shrinking has succeeded, so a failure leaves no half-made image for
        // Find.
        kept_[static_cast<std::size_t>(index)] = std::move(kept);
        used_ += bytes;
    } catch (const std::exception&) {
        // Not kept: the scaled pass decodes the page again.
    }
}

void TSmallPages::Keep(int index, TQORVTIFFGraphic& page, TBitmap& image) {
    KeepImage(index, page, image, image.Width(), image.Height());
}

void TSmallPages::Keep(int index, TQORVTIFFGraphic& page, const TPageChanges& rows) {
    KeepImage(index, page, rows, rows.Width(), rows.Height());
}

const TSmallPages::TImage* TSmallPages::Find(int index, TQORVTIFFGraphic& page) const {
    if (index < 0 || static_cast<std::size_t>(index) >= kept_.size()) return nullptr;
    const TKept& kept = kept_[static_cast<std::size_t>(index)];
    // Slots of skipped pages have no bitmap and are rejected before any hashing.
    if (!kept.image.bitmap || !(kept.digest == DigestOf(page))) return nullptr;
    return &kept.image;
}

}  // namespace fax2gif
