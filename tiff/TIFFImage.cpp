#include "tiff/TIFFImage.h"

#include <algorithm>
#include <limits>

#include "platform/Exceptions.h"
#include "platform/PictureFormats.h"
#include "platform/Streams.h"
#include "tiff/TIFFConsts.h"

namespace fax2gif {

namespace {
// Bytes charged to the reader for each strip kept, what the strip takes in
// memory: the count of strips a hostile file can describe stays bounded by
// the load's budget.
constexpr std::uint64_t kStripCharge = sizeof(TStripItem);

constexpr std::uint32_t kRowsPerStripUnset = 0xFFFFFFFFu;

// The resolutions of fax pages in dots per inch, as fractions of pels per
// millimetre over 0.0394 inch (one millimetre), each scaled by 10000: 8.03
// pels/mm across a row of 1728 pels (about 204 dpi), and 3.85 lines/mm
// down a page of standard resolution (about 98 dpi).
constexpr std::uint32_t kFaxRowResolution = 80300;
constexpr std::uint32_t kFaxStandardLineResolution = 38500;
constexpr std::uint32_t kFaxResolutionDenominator = 394;

// Sizes are unsigned 32-bit in the file; the record holds them signed.
// Larger values saturate, and a bitmap of that size then fails to allocate.
std::int32_t ToSize(std::uint32_t value) {
    return static_cast<std::int32_t>(
        std::min<std::uint32_t>(value, std::numeric_limits<std::int32_t>::max()));
}

// The number of values of an entry's value array: its count, or 0 for a
// missing entry and for types whose values are not 1, 2 or 4 bytes wide.
std::uint32_t ValueArrayCount(const TIFDList& directory, std::uint16_t tag) {
    const TIFD* entry = directory.Find(tag);
    const std::uint32_t size = entry ? TypeSize(entry->FieldType) : 0;
    return size == 1 || size == 2 || size == 4 ? entry->ValueCount : 0;
}

// The values of an entry's value array. Values of up to 4 bytes in all
// stand in the entry and are taken in the order they stand in the file, in
// either byte order; longer arrays stand at the offset, and the whole array
// must lie in the file.
std::vector<std::uint32_t> ReadValueArray(TTIFFReader& reader, const TIFDList& directory,
                                          std::uint16_t tag) {
    std::vector<std::uint32_t> values;
    const std::uint32_t count = ValueArrayCount(directory, tag);
    if (count == 0) return values;
    const TIFD* entry = directory.Find(tag);
    const std::uint32_t size = TypeSize(entry->FieldType);
    const std::uint64_t bytes = std::uint64_t{size} * count;
    if (bytes <= 4) {
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::uint8_t* p = entry->RawValue.data() + i * size;
            std::uint32_t value = 0;
            for (std::uint32_t k = 0; k < size; ++k) {
                std::uint32_t byte = p[reader.BigEndian() ? k : size - 1 - k];
                value = (value << 8) | byte;
            }
            values.push_back(value);
        }
        return values;
    }
    reader.Seek(entry->ValueOffset);
    if (reader.Remaining() < bytes) throw EReadError(PlatformText::ReadError);
    values.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i)
        values.push_back(size == 1   ? reader.ReadU8()
                         : size == 2 ? reader.ReadU16()
                                     : reader.ReadU32());
    return values;
}

// The coding of a page of compression 2, 3 or 4. T4Options bit 0 set means
// two-dimensional coding, whatever the other bits (uncompressed mode, fill
// bits) say.
TCoding CodingOf(std::uint32_t compression, std::uint32_t t4Options) {
    if (compression == 2) return TCoding::ModifiedHuffman;
    if (compression == 4) return TCoding::T6;
    return (t4Options & 1) != 0 ? TCoding::T4TwoDim : TCoding::T4OneDim;
}

// Whether the file holds size bytes from offset on. A value it does not hold
// whole is left out, as if its tag were missing, as libtiff leaves it out:
// a file cut right after its last directory's entries loses the values
// stored after them, not its pages.
bool Holds(const TTIFFReader& reader, std::uint64_t offset, std::uint64_t size) {
    return offset <= reader.Size() && size <= reader.Size() - offset;
}

void ReadFraction(TTIFFReader& reader, std::uint32_t offset, std::uint32_t& numerator,
                  std::uint32_t& denominator) {
    if (!Holds(reader, offset, 8)) return;
    reader.Seek(offset);
    std::uint32_t n = reader.ReadU32();
    std::uint32_t d = reader.ReadU32();
    numerator = n;
    denominator = d;
}

// The entry count and the entries at the reader's position, in machine
// order. EReadError when the file does not hold them all.
void ReadEntries(TTIFFReader& reader, TIFDList& directory) {
    const std::uint16_t count = reader.ReadU16();
    if (reader.Remaining() < std::uint64_t{count} * TIFD::kRawSize)
        throw EReadError(PlatformText::ReadError);
    for (std::uint16_t i = 0; i < count; ++i) {
        std::uint8_t raw[TIFD::kRawSize];
        reader.ReadBuffer(raw, sizeof raw);
        auto entry = std::make_unique<TIFD>();
        entry->SetRaw(raw);
        directory.Add(std::move(entry));
    }
    if (reader.BigEndian()) directory.SwapByteOrder();
}

// The coding of the directory's page, whose size info holds.
// EQORVTIFFException for a compression other than CCITT modified Huffman
// (2), Group 3 (3) and Group 4 (4), then for a page of no width or no
// height (a missing size included), which is no page.
TCoding PageCoding(const TIFDList& directory, const TTIFFPageInfo& info) {
    const std::uint32_t compression = directory.ValueOf(TIFFTag::Compression, 0);
    if (compression != 2 && compression != 3 && compression != 4)
        throw EQORVTIFFException(TIFFConsts::ErrUnsupportedCompression);
    if (info.Width == 0 || info.Height == 0) throw EQORVTIFFException(TIFFConsts::ErrInvalidFile);
    return CodingOf(compression, directory.ValueOf(TIFFTag::T4Options, 0));
}

// XResolution and YResolution, each a RATIONAL at its entry's offset; one
// that is missing or not whole in the file leaves the record's as it is.
void ReadResolutions(TTIFFReader& reader, const TIFDList& directory, TTIFFPageInfo& info) {
    const std::uint32_t x = directory.ValueOf(TIFFTag::XResolution, 0);
    const std::uint32_t y = directory.ValueOf(TIFFTag::YResolution, 0);
    if (x != 0) ReadFraction(reader, x, info.XResNumerator, info.XResDenominator);
    if (y != 0) ReadFraction(reader, y, info.YResNumerator, info.YResDenominator);
}

// The first bytes of the Software text, as many as the record keeps: in the
// entry itself for up to 4 bytes, else at its offset when the file holds
// them.
void ReadSoftware(TTIFFReader& reader, const TIFDList& directory, TTIFFPageInfo& info) {
    const std::uint32_t s = directory.ValueOf(TIFFTag::Software, 0);
    if (s == 0) return;
    const std::uint32_t n = directory.CountOf(TIFFTag::Software, 0);
    if (n <= 4) {
        std::copy_n(directory.Find(TIFFTag::Software)->RawValue.begin(), n, info.Software.begin());
    } else if (const std::size_t kept = std::min<std::size_t>(n, info.Software.size());
               Holds(reader, s, kept)) {
        reader.Seek(s);
        reader.ReadBuffer(info.Software.data(), kept);
    }
}

// Whether a palette page's colour map makes value 0 black: entry 1 is the
// lighter of its two colours (luminance 0.299 R + 0.587 G + 0.114 B). A map
// that libtiff leaves out decides nothing: one that is not the 2 x 3
// values of a page whose BitsPerSample is given as 1, of an integer type
// within 0 .. 65535, whole in the file. Nor do two entries of the same
// luminance: value 0 then stays white, as on a page without a map.
bool PaletteZeroIsBlack(TTIFFReader& reader, const TIFDList& directory) {
    const TIFD* map = directory.Find(TIFFTag::ColorMap);
    if (map == nullptr || directory.ValueOf(TIFFTag::BitsPerSample, 0) != 1) return false;
    std::uint32_t largest = 0;
    switch (map->FieldType) {
        case TIFFType::Byte:
        case TIFFType::Short:
        case TIFFType::Long:
        case TIFFType::SLong:
            largest = 0xFFFF;
            break;
        case TIFFType::SByte:
            largest = 0x7F;
            break;
        case TIFFType::SShort:
            largest = 0x7FFF;
            break;
        default:
            return false;
    }
    // Six values of at least a byte each stand at the entry's offset.
    if (map->ValueCount != 6 ||
        !Holds(reader, map->ValueOffset, std::uint64_t{TypeSize(map->FieldType)} * 6))
        return false;
    const std::vector<std::uint32_t> v = ReadValueArray(reader, directory, TIFFTag::ColorMap);
    if (std::any_of(v.begin(), v.end(), [&](std::uint32_t c) { return c > largest; })) return false;
    // Red, green and blue of entry 0, then of entry 1.
    const auto luminance = [&](std::size_t i) {
        return 299 * v[0 + i] + 587 * v[2 + i] + 114 * v[4 + i];
    };
    return luminance(1) > luminance(0);
}

// Whether the decoders swap black and white: PhotometricInterpretation 1
// (BlackIsZero), where the codes' white runs are black, and a palette
// page (3) whose map makes value 0 black.
std::uint8_t InvertedOf(TTIFFReader& reader, const TIFDList& directory) {
    const std::uint32_t photometric = directory.ValueOf(TIFFTag::PhotometricInterpretation, 0);
    return photometric == 1 || (photometric == 3 && PaletteZeroIsBlack(reader, directory)) ? 1 : 0;
}
}  // namespace

EQORVTIFFException::EQORVTIFFException(std::int32_t code)
    : EQORVTIFFException(code, TIFFConsts::MessageOf(code)) {}

TStripList& TQORVTIFFImage::Strips() {
    if (!FStrips) FStrips = std::make_unique<TStripList>();
    return *FStrips;
}

TQORVTIFFGraphic::TQORVTIFFGraphic() : FImage(std::make_shared<TQORVTIFFImage>()) {}

TQORVTIFFGraphic::~TQORVTIFFGraphic() = default;

void TQORVTIFFGraphic::Assign(const TPersistent* source) {
    if (auto* page = dynamic_cast<const TQORVTIFFGraphic*>(source)) {
        if (page == this) return;
        FImage = page->FImage;
        FPageInfo = page->FPageInfo;
        FRowsPerStrip = page->FRowsPerStrip;
        FTileWidth = page->FTileWidth;
        FTileLength = page->FTileLength;
        if (!page->FBitmap.Empty()) {
            ResetBitmap();
            FBitmap.Assign(&page->FBitmap);
            FDecoded = true;
        }
        return;
    }
    TGraphic::Assign(source);
}

void TQORVTIFFGraphic::AssignTo(TPersistent* dest) const {
    if (auto* bitmap = dynamic_cast<TBitmap*>(dest)) {
        bitmap->Assign(&FBitmap);
        return;
    }
    TGraphic::AssignTo(dest);
}

void TQORVTIFFGraphic::Changed() {
    FDecoded = false;
    TGraphic::Changed();
}

void TQORVTIFFGraphic::SetWidth(int) {
    throw EQORVTIFFException(TIFFConsts::ErrWidthChange);
}

void TQORVTIFFGraphic::SetHeight(int) {
    throw EQORVTIFFException(TIFFConsts::ErrHeightChange);
}

void TQORVTIFFGraphic::Draw(TCanvas& canvas, const TRect& rect) {
    canvas.CopyMode = TCopyMode::cmSrcCopy;
    canvas.CopyRect(rect, FBitmap.Canvas(), TRect{0, 0, FBitmap.Width(), FBitmap.Height()});
}

void TQORVTIFFGraphic::LoadFromFile(const std::string& fileName) {
    TTIFFInputPtr input = TTIFFInput::Open(fileName);
    TTIFFReader reader(input);
    TTIFFFileHeader header = ReadTIFFHeader(reader);
    FByteOrder = header.ByteOrder;
    reader.Seek(header.FirstDirectory);
    LoadDirectory(reader);
    input->Close();
}

void TQORVTIFFGraphic::LoadFromStream(TStream& stream) {
    TTIFFReader reader(TTIFFInput::FromStream(stream));
    reader.Seek(static_cast<std::uint64_t>(std::max<std::int64_t>(stream.Position(), 0)));
    LoadDirectory(reader);
    stream.SetPosition(static_cast<std::int64_t>(reader.Position()));
}

void TQORVTIFFGraphic::LoadDirectory(TTIFFReader& reader) {
    reader.SetByteOrder(FByteOrder);
    TIFDList directory;
    ReadEntries(reader, directory);
    const std::uint64_t afterEntries = reader.Position();
    // The directory's strips follow those the page already holds.
    OwnStrips();
    ReadLayout(directory);
    FPageInfo.Inverted = InvertedOf(reader, directory);
    LoadStrips(reader, directory);
    const TCoding coding = PageCoding(directory, FPageInfo);
    ReadResolutions(reader, directory, FPageInfo);
    ReadSoftware(reader, directory, FPageInfo);
    FPageInfo.Compression = coding;
    // The values read above stand anywhere in the file; the next-directory
    // offset follows the entries.
    reader.Seek(afterEntries);
    FDecoded = false;
    if (FDecodeOnLoad) DecodePage();
}

void TQORVTIFFGraphic::ReadLayout(const TIFDList& directory) {
    TTIFFPageInfo& info = FPageInfo;
    info.ResolutionUnit = static_cast<std::uint8_t>(directory.ValueOf(TIFFTag::ResolutionUnit, 0));
    info.Width = ToSize(directory.ValueOf(TIFFTag::ImageWidth, 0));
    info.Height = ToSize(directory.ValueOf(TIFFTag::ImageLength, 0));
    info.FillOrder = static_cast<std::uint8_t>(directory.ValueOf(TIFFTag::FillOrder, 0));
    // A missing RowsPerStrip, the "unlimited" value and the invalid 0 all
    // mean one strip for the whole page.
    FRowsPerStrip = directory.ValueOf(TIFFTag::RowsPerStrip, 0);
    if (directory.IndexOfTag(TIFFTag::RowsPerStrip) < 0 || FRowsPerStrip == kRowsPerStripUnset ||
        FRowsPerStrip == 0)
        FRowsPerStrip = static_cast<std::uint32_t>(info.Height);
    // Tiles of no width or length hold no pixels: such a page is read as
    // stored in strips.
    FTileWidth = directory.ValueOf(TIFFTag::TileWidth, 0);
    FTileLength = directory.ValueOf(TIFFTag::TileLength, 0);
    if (FTileWidth == 0 || FTileLength == 0) FTileWidth = FTileLength = 0;
}

void TQORVTIFFGraphic::LoadStrips(TTIFFReader& reader, const TIFDList& directory) {
    // What the strips will take is charged before anything is made for
    // them, so a file that describes more strips than its size warrants
    // fails at once.
    // The tiles of a tiled page are held as its strips; their offsets and
    // byte counts may also stand under the strip tags.
    const auto tag = [&](std::uint16_t tileTag, std::uint16_t stripTag) {
        return Tiled() && directory.IndexOfTag(tileTag) >= 0 ? tileTag : stripTag;
    };
    const std::uint16_t offsetsTag = tag(TIFFTag::TileOffsets, TIFFTag::StripOffsets);
    const std::uint16_t countsTag = tag(TIFFTag::TileByteCounts, TIFFTag::StripByteCounts);
    reader.Charge(std::uint64_t{ValueArrayCount(directory, offsetsTag)} * kStripCharge);
    if (reader.OverBudget()) RaiseOutOfMemory();
    const auto offsets = ReadValueArray(reader, directory, offsetsTag);
    const auto byteCounts = ReadValueArray(reader, directory, countsTag);
    const std::uint32_t rows = Tiled() ? FTileLength : FRowsPerStrip;
    TStripList& strips = Strips();
    for (std::size_t i = 0; i < offsets.size(); ++i) {
        // A strip without a byte count, or with a count of 0, runs to the end
        // of the file; one starting at or past the end is empty. A strip is
        // a view of the file's bytes: strips that share bytes, or that run to
        // the end of the file, cost no more than any other.
        const std::uint32_t size = i < byteCounts.size() && byteCounts[i] != 0
                                       ? byteCounts[i]
                                       : std::numeric_limits<std::uint32_t>::max();
        strips.Add(TStripItem(reader.Input(), offsets[i], size, rows));
    }
}

void TQORVTIFFGraphic::OwnStrips() {
    if (FImage.use_count() == 1) return;
    auto own = std::make_shared<TQORVTIFFImage>();
    const TStripList& shared = FImage->Strips();
    for (int i = 0; i < shared.Count(); ++i) own->Strips().Add(*shared.Items(i));
    FImage = std::move(own);
}

std::uint32_t TQORVTIFFGraphic::CodedBytes(const TStripItem& strip) const {
    const auto rows = std::min<std::uint64_t>(strip.Rows(), std::max(FPageInfo.Height, 0));
    const std::uint64_t width =
        Tiled() ? FTileWidth : static_cast<std::uint64_t>(std::max(FPageInfo.Width, 0));
    const std::uint64_t reach = rows * (width + 64);
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(strip.Size(), reach));
}

void TQORVTIFFGraphic::SaveStrips(TStream& stream) {
    const TStripList& strips = Strips();
    for (int i = 0; i < strips.Count(); ++i)
        stream.WriteBuffer(strips.Items(i)->Data(), strips.Items(i)->Size());
}

void TQORVTIFFGraphic::LoadStripStream(TStream& stream, const TTIFFPageInfo& info) {
    TTIFFInputPtr input = TTIFFInput::FromStream(stream);
    OwnStrips();
    const auto size = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(input->Size(), std::numeric_limits<std::uint32_t>::max()));
    Strips().Add(TStripItem(std::move(input), 0, size, static_cast<std::uint32_t>(info.Height)));
    FPageInfo = info;
    FDecoded = false;
}

void TQORVTIFFGraphic::SetPageInfo(const TTIFFPageInfo& info) {
    FPageInfo = info;
    if (FOnPageChange) FOnPageChange(this);
}

void TQORVTIFFGraphic::SetBitmap(const TBitmap& bitmap) {
    if (bitmap.PixelFormat() != TPixelFormat::pf1bit)
        throw EQORVTIFFException(TIFFConsts::ErrBitmapNot1Bit);
    if (FBitmap.Empty()) ResetPageInfo();
    FBitmap.Assign(&bitmap);
    FPageInfo.Height = FBitmap.Height();
    FPageInfo.Width = FBitmap.Width();
    // A bitmap's pixels are square: the fax row's resolution both ways.
    FPageInfo.XResNumerator = FPageInfo.YResNumerator = kFaxRowResolution;
    FPageInfo.XResDenominator = FPageInfo.YResDenominator = kFaxResolutionDenominator;
    FDecoded = true;
}

void TQORVTIFFGraphic::ResetBitmap() {
    FBitmap.Assign(nullptr);
    FBitmap.SetSize(1, 1);
    FBitmap.SetPixelFormat(TPixelFormat::pf1bit);
}

void TQORVTIFFGraphic::ResetPageInfo() {
    FPageInfo.Compression = TCoding::T4OneDim;
    FPageInfo.FillOrder = 1;
    FPageInfo.Inverted = 0;
    FPageInfo.Width = 1728;
    FPageInfo.Height = 1;
    FPageInfo.XResNumerator = kFaxRowResolution;
    FPageInfo.XResDenominator = kFaxResolutionDenominator;
    FPageInfo.YResNumerator = kFaxStandardLineResolution;
    FPageInfo.YResDenominator = kFaxResolutionDenominator;
    FPageInfo.ResolutionUnit = 2;
    FBitmap.SetPixelFormat(TPixelFormat::pf1bit);
    FBitmap.SetSize(1728, 1);
}

namespace {
// Fax TIFF pages in the picture-format registry, for the run of the program.
const TFormatRegistration kPageFormat("tif", "TIFF Class F", TGraphicClass::Of<TQORVTIFFGraphic>());
}  // namespace

}  // namespace fax2gif
