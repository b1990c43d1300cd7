#pragma once
// The small images of a file's pages as the full-size pass makes them from
// the rows it has just decoded, for the scaled pass. The scaled pass loads
// the file anew; a page of it that holds what the page of the full-size
// pass held (the same record and strips, by a 128-bit digest of them) would
// decode to the same rows and shrink to the same image, so it takes the
// kept image instead of being decoded again. Any other page is decoded.
// The kept images take at most a fixed budget of memory (2 MiB by
// default, some 280 fax pages); pages past it are decoded again.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace fax2gif {

class TBitmap;
class TPageChanges;
class TQORVTIFFGraphic;

class TSmallPages {
public:
    static constexpr std::size_t kDefaultBudget = std::size_t{2} << 20;

    // budget: bytes the kept images may take together, their pixel rows
    // and 256 bytes each for the rest.
    explicit TSmallPages(std::uint16_t scale, std::size_t budget = kDefaultBudget)
        : scale_(scale), budget_(budget) {}
    ~TSmallPages();
    TSmallPages(const TSmallPages&) = delete;
    TSmallPages& operator=(const TSmallPages&) = delete;

    // The scale the images are made at, in thousandths.
    std::uint16_t Scale() const { return scale_; }

    // Makes and keeps the small image of page index from its image at full
    // size: its bitmap, or its rows' changing elements. A page whose small
    // image cannot be made (no memory) or would go past the budget is left
    // to the scaled pass.
    void Keep(int index, TQORVTIFFGraphic& page, TBitmap& image);
    void Keep(int index, TQORVTIFFGraphic& page, const TPageChanges& rows);

    // A kept image, and whether the image at full size was empty.
    struct TImage {
        std::unique_ptr<TBitmap> bitmap;
        bool fromEmpty = false;
    };
    // The small image kept for page index when the page holds what the page
    // it was made from held; nullptr otherwise.
    const TImage* Find(int index, TQORVTIFFGraphic& page) const;

private:
    struct TDigest {
        std::uint64_t a = 0, b = 0;
        bool operator==(const TDigest&) const = default;
    };
    struct TKept {
        TDigest digest;
        TImage image;
    };

    static TDigest DigestOf(TQORVTIFFGraphic& page);
    template <typename Image>
    void KeepImage(int index, TQORVTIFFGraphic& page, Image& image, int width, int height);

    std::uint16_t scale_;
    std::size_t budget_;
    std::size_t used_ = 0;     // of the budget
    std::vector<TKept> kept_;  // by page index
};

}  // namespace fax2gif
