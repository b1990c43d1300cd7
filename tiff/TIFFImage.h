#pragma once
// Fax TIFF pages and multi-page fax TIFF files: the page record, the page
// with its compressed strips and its 1-bit bitmap, the file that walks the
// chain of image file directories, and the library's exception.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/Bitmap.h"
#include "platform/Graphic.h"
#include "platform/PageChanges.h"
#include "tiff/TIFFException.h"
#include "tiff/TIFFHelp.h"
#include "tiff/TIFFReader.h"

namespace fax2gif {

class TStream;

// The fax coding of a page. Other values can be stored through SetPageInfo;
// such a page decodes to a blank 1 x 1 bitmap.
// ModifiedHuffman is the one-dimensional code without EOLs, each row from a
// byte boundary (TIFF compression 2).
enum class TCoding : std::uint8_t { T4OneDim = 0, T4TwoDim = 1, T6 = 2, ModifiedHuffman = 3 };

// The page record: what decoding and rescaling need to know of a page.
struct TTIFFPageInfo {
    TCoding Compression = TCoding::T4OneDim;
    std::uint8_t FillOrder = 0;  // 2: the bits of each data byte come least significant first
    std::uint8_t Inverted = 0;   // 1: the decoders swap black and white
    std::int32_t Width = 0;      // pixels per row, 0 .. INT32_MAX
    std::int32_t Height = 0;     // rows, 0 .. INT32_MAX
    std::uint32_t XResNumerator = 0;
    std::uint32_t XResDenominator = 0;
    std::uint32_t YResNumerator = 0;
    std::uint32_t YResDenominator = 0;
    std::uint8_t ResolutionUnit = 0;          // 2: inch
    std::array<std::uint8_t, 16> Software{};  // start of the Software text, no terminator

    bool operator==(const TTIFFPageInfo&) const = default;
};

class EQORVTIFFException : public EQORVCustomException {
public:
    EQORVTIFFException(std::int32_t code, std::string message)
        : EQORVCustomException(std::move(message)), errorCode_(code) {}
    // The library's own message for the code.
    explicit EQORVTIFFException(std::int32_t code);

    const char* ClassName() const noexcept override { return "EQORVTIFFException"; }
    std::int32_t ErrorCode() const noexcept { return errorCode_; }

private:
    std::int32_t errorCode_;
};

// The TIFF header: byte-order mark, version and first directory offset, the
// last two converted to machine order.
struct TTIFFFileHeader {
    std::uint16_t ByteOrder = 0;
    std::uint16_t Version = 0;
    std::uint32_t FirstDirectory = 0;
};

// Reads and checks the 8 header bytes at the reader's position and sets the
// reader's byte order: "MM" is big-endian, every other mark little-endian.
// EReadError when the header is cut short, EQORVTIFFException 15008 when the
// version is not 42.
TTIFFFileHeader ReadTIFFHeader(TTIFFReader& reader);

// The strips of a page, shared by pages assigned from one another.
class TQORVTIFFImage : public TSharedImage {
public:
    // Created empty on first use.
    TStripList& Strips();

private:
    std::unique_ptr<TStripList> FStrips;
};

// One page of a fax TIFF file. Registered in the picture-format registry for
// "tif" as "TIFF Class F".
class TQORVTIFFGraphic : public TGraphic {
public:
    TQORVTIFFGraphic();
    ~TQORVTIFFGraphic() override;
    TQORVTIFFGraphic(const TQORVTIFFGraphic&) = delete;
    TQORVTIFFGraphic& operator=(const TQORVTIFFGraphic&) = delete;

    const char* ClassName() const override { return "TQORVTIFFGraphic"; }

    // From another page: shares its strips, copies its record and, when it
    // has an image, its bitmap.
    void Assign(const TPersistent* source) override;

    bool GetEmpty() const override { return false; }
    int GetWidth() const override { return FBitmap.Width(); }
    int GetHeight() const override { return FBitmap.Height(); }
    // A page's size follows its bitmap: EQORVTIFFException 15020 / 15016.
    void SetWidth(int value) override;
    void SetHeight(int value) override;
    // The colour table and the transparency flag are the bitmap's. Decoding
    // the page gives it a new bitmap, with the 1-bit table and opaque.
    TPalette GetPalette() const override { return FBitmap.GetPalette(); }
    void SetPalette(const TPalette& palette) override { FBitmap.SetPalette(palette); }
    bool GetTransparent() const override { return FBitmap.GetTransparent(); }
    void SetTransparent(bool value) override { FBitmap.SetTransparent(value); }
    // The clipboard operations are TGraphic's: there is no clipboard here,
    // so loading leaves the page as it is and saving offers nothing.

    // Stretches the bitmap into rect of the canvas.
    void Draw(TCanvas& canvas, const TRect& rect);

    // Checks the header and reads the first directory of the named file.
    void LoadFromFile(const std::string& fileName) override;
    // Reads the directory at the stream's position; the stream is left on
    // the next-directory offset that follows the entries. The directory's
    // strips are appended to those the page holds.
    void LoadFromStream(TStream& stream) override;
    // Reads the directory at the reader's position, strips taken from the
    // reader's byte image and appended to the page's; the reader is left on
    // the next-directory offset.
    void LoadDirectory(TTIFFReader& reader);
    // Writes the compressed bytes of every strip, in order.
    void SaveToStream(TStream& stream) override { SaveStrips(stream); }
    virtual void SaveStrips(TStream& stream);
    // Appends one strip holding the whole stream and takes info as the
    // record; the strip holds info.Height rows, the rows of the record it
    // comes with.
    virtual void LoadStripStream(TStream& stream, const TTIFFPageInfo& info);

    TTIFFPageInfo GetPageInfo() const { return FPageInfo; }
    // Replaces the record and tells the owning file; bitmap and decoded
    // state stay.
    void SetPageInfo(const TTIFFPageInfo& info);
    // Takes a copy of a 1-bit bitmap as the page's image (EQORVTIFFException
    // 15004 otherwise); the record's size follows it.
    void SetBitmap(const TBitmap& bitmap);

    TBitmap& Bitmap() { return FBitmap; }
    const TBitmap& Bitmap() const { return FBitmap; }
    bool IsDecoded() const { return FDecoded; }

    // Decodes the strips into the bitmap (PageDecoding.cpp).
    void DecodePage();
    // Decodes the strips into page, the rows DecodePage would give as their
    // changing elements, and leaves the bitmap and the decoded state alone;
    // false, with page unfinished, for a page better decoded by DecodePage
    // (PageDecoding.cpp).
    bool DecodePageChanges(TPageChanges& page);
    // The bitmap becomes a white 1 x 1 bitmap of 1 bit per pixel.
    void ResetBitmap();
    // The record of a blank fax page, 1728 x 1 at 204 x 98 dpi, and a bitmap
    // of that size. Software stays.
    void ResetPageInfo();

    TStripList& Strips() { return FImage->Strips(); }
    // The bytes of a strip (or tile) of this page that decoding reads: its
    // data as far as its rows on the page could reach at 8 bits a pixel and
    // 64 bytes a row. Coded rows take far less, so this leaves out only data that no
    // row reaches, and it keeps the work of decoding a page in proportion to
    // its size however many pages share a strip.
    std::uint32_t CodedBytes(const TStripItem& strip) const;
    const TQORVTIFFImage& Image() const { return *FImage; }
    // Rows of every strip: RowsPerStrip, or Height when that is missing.
    std::uint32_t RowsPerStrip() const { return FRowsPerStrip; }
    // A page stored in tiles: Strips() holds its tiles, left to right and
    // then top to bottom, each an independently coded block of TileWidth x
    // TileLength pixels. Both are 0 for a page stored in strips.
    bool Tiled() const { return FTileWidth != 0; }
    std::uint32_t TileWidth() const { return FTileWidth; }
    std::uint32_t TileLength() const { return FTileLength; }

    // Set by the file loader before a page reads its directory.
    void SetDecodeOnLoad(bool value) { FDecodeOnLoad = value; }
    void SetByteOrder(std::uint16_t byteOrder) { FByteOrder = byteOrder; }
    std::uint16_t ByteOrder() const { return FByteOrder; }
    // Called with this page whenever SetPageInfo replaces the record.
    void SetPageChangeHandler(TNotifyEvent handler) { FOnPageChange = std::move(handler); }

protected:
    void AssignTo(TPersistent* dest) const override;
    // Clears the decoded state, then notifies.
    void Changed() override;

private:
    // The record's size, fill order and resolution unit, and how the page
    // is cut into strips or tiles, from the directory's entries.
    void ReadLayout(const TIFDList& directory);
    void LoadStrips(TTIFFReader& reader, const TIFDList& directory);
    // Strips shared with other pages (Assign) are copied before the page
    // adds to them, so that the other pages keep theirs.
    void OwnStrips();
    // Decodes the tiles into the sized bitmap (PageDecoding.cpp).
    void DecodeTiles();
    // Decodes the tiles into the started page, the rows DecodeTiles gives
    // as their changing elements; false when the page cannot hold them.
    bool DecodeTileChanges(TPageChanges& page);

    std::shared_ptr<TQORVTIFFImage> FImage;
    TBitmap FBitmap;
    TTIFFPageInfo FPageInfo;
    bool FDecoded = false;
    TNotifyEvent FOnPageChange;
    bool FDecodeOnLoad = true;
    std::uint16_t FByteOrder = kByteOrderII;
    std::uint32_t FRowsPerStrip = 0;
    std::uint32_t FTileWidth = 0;
    std::uint32_t FTileLength = 0;
};

// The library's base component.
class TQORVCustomComponent : public TComponent {
public:
    using TComponent::TComponent;
    const char* ClassName() const override { return "TQORVCustomComponent"; }
};

// A multi-page fax TIFF file: one page per image file directory, in file
// order. Loading reads every directory and strip; a page is decoded when it
// is first asked for.
class TQORVTIFFFile : public TQORVCustomComponent {
public:
    explicit TQORVTIFFFile(TComponent* owner = nullptr);
    ~TQORVTIFFFile() override;

    const char* ClassName() const override { return "TQORVTIFFFile"; }

    // From another file: a copy of each of its pages (decoded first).
    void Assign(const TPersistent* source) override;

    // Replaces the pages by those of the named file; the file is closed again
    // before this returns.
    void LoadFromFile(const std::string& fileName);
    // The same from a stream holding a whole TIFF file.
    void LoadFromStream(TStream& stream);
    // The same from the bytes of a whole TIFF file; the pages' strips refer
    // into them, so files loaded from the same bytes share them.
    void LoadFromBytes(TTIFFBytes bytes);
    // The same from an input, which reads what the load asks for and keeps
    // it: files loaded from the same input share its bytes, and the second
    // load reads nothing from the file that the first did not.
    void LoadFromInput(TTIFFInputPtr input);

    // Bytes a loaded page takes in memory before it is decoded (the page, its
    // bitmap, its strip list and their bookkeeping), charged to the load's
    // budget for every directory read.
    static constexpr std::uint64_t kPageCost = 1024;

    int Count() const { return static_cast<int>(FPages.size()); }
    // The page at index, decoded first when it is not yet; nullptr outside
    // 0 .. Count() - 1.
    TQORVTIFFGraphic* Pages(int index) const;
    // The page at index as it is, decoded or not; nullptr outside.
    TQORVTIFFGraphic* PageAt(int index) const;
    void Clear();

    const std::string& FileName() const { return FFileName; }
    const TTIFFFileHeader& FileHeader() const { return FFileHeader; }

    // Called with this file after each page loaded, and with a page whose
    // record is replaced.
    TNotifyEvent OnChange;
    // Forwards a page's change to OnChange.
    void PageChanged(TPersistent* sender);

private:
    std::string FFileName;
    std::vector<std::unique_ptr<TQORVTIFFGraphic>> FPages;
    TTIFFFileHeader FFileHeader;
};

}  // namespace fax2gif
