#include "tiff/TIFFImage.h"

#include <algorithm>
#include <limits>

#include "platform/Exceptions.h"
#include "platform/PictureFormats.h"
#include "platform/Streams.h"
#include "tiff/TIFFConsts.h"

namespace fax2gif {

namespace {
// Bytes charged to the reader for each strip made, so that the count of
// strips a hostile file can describe stays bounded by the walk's budget.
constexpr std::uint64_t kStripCharge = 16;

constexpr std::uint32_t kRowsPerStripUnset = 0xFFFFFFFFu;

// Sizes are unsigned 32-bit in the file; the record holds them signed.
// Larger values saturate, and a bitmap of that size then fails to allocate.
std::int32_t ToSize(std::uint32_t value) {
    return static_cast<std::int32_t>(
        std::min<std::uint32_t>(value, std::numeric_limits<std::int32_t>::max()));
}

// The values of an entry's value array. Values of up to 4 bytes in all
// stand in the entry and are taken in the order they stand in the file, in
// either byte order; longer arrays stand at the offset.
// Types whose values are not 1, 2 or 4 bytes wide yield no values.
void ReadValueArray(TTIFFReader& reader, const TIFDList& directory, std::uint16_t tag,
                    TValueList& values) {
    values.Clear();
    const TIFD* entry = directory.Find(tag);
    if (!entry || entry->ValueCount == 0) return;
    const std::uint32_t size = TypeSize(entry->FieldType);
    if (size != 1 && size != 2 && size != 4) return;
    const std::uint64_t bytes = std::uint64_t{size} * entry->ValueCount;
    if (bytes <= 4) {
        for (std::uint32_t i = 0; i < entry->ValueCount; ++i) {
            const std::uint8_t* p = entry->RawValue.data() + i * size;
            std::uint32_t value = 0;
            for (std::uint32_t k = 0; k < size; ++k) {
                std::uint32_t byte = p[reader.BigEndian() ? k : size - 1 - k];
                value = (value << 8) | byte;
            }
            values.Add(value);
        }
        return;
    }
    // The whole array must lie in the file before any of it is taken.
    reader.Seek(entry->ValueOffset);
    if (reader.Remaining() < bytes) throw EReadError(PlatformText::ReadError);
    for (std::uint32_t i = 0; i < entry->ValueCount; ++i)
        values.Add(size == 1 ? reader.ReadU8() : size == 2 ? reader.ReadU16() : reader.ReadU32());
}

void ReadFraction(TTIFFReader& reader, std::uint32_t offset, std::uint32_t& numerator,
                  std::uint32_t& denominator) {
    reader.Seek(offset);
    std::uint32_t n = reader.ReadU32();
    std::uint32_t d = reader.ReadU32();
    numerator = n;
    denominator = d;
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
    TTIFFReader reader(ReadFileImage(fileName));
    TTIFFFileHeader header = ReadTIFFHeader(reader);
    FByteOrder = header.ByteOrder;
    reader.Seek(header.FirstDirectory);
    LoadDirectory(reader);
}

void TQORVTIFFGraphic::LoadFromStream(TStream& stream) {
    TTIFFReader reader(ReadStreamImage(stream));
    reader.Seek(static_cast<std::uint64_t>(std::max<std::int64_t>(stream.Position(), 0)));
    LoadDirectory(reader);
    stream.SetPosition(static_cast<std::int64_t>(reader.Position()));
}

void TQORVTIFFGraphic::LoadDirectory(TTIFFReader& reader) {
    reader.SetByteOrder(FByteOrder);
    TIFDList directory;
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
    const std::uint64_t afterEntries = reader.Position();

    // The directory's strips follow those the page already holds.
    OwnStrips();
    TTIFFPageInfo& info = FPageInfo;
    info.ResolutionUnit = static_cast<std::uint8_t>(directory.ValueOf(TIFFTag::ResolutionUnit, 0));
    info.Width = ToSize(directory.ValueOf(TIFFTag::ImageWidth, 0));
    info.Height = ToSize(directory.ValueOf(TIFFTag::ImageLength, 0));
    info.FillOrder = static_cast<std::uint8_t>(directory.ValueOf(TIFFTag::FillOrder, 0));
    // PhotometricInterpretation 1 (BlackIsZero): the codes' white runs are black.
    info.Inverted = directory.ValueOf(TIFFTag::PhotometricInterpretation, 0) == 1 ? 1 : 0;
    // A missing RowsPerStrip, the "unlimited" value and the invalid 0 all
    // mean one strip for the whole page.
    FRowsPerStrip = directory.ValueOf(TIFFTag::RowsPerStrip, 0);
    if (directory.IndexOfTag(TIFFTag::RowsPerStrip) < 0 || FRowsPerStrip == kRowsPerStripUnset ||
        FRowsPerStrip == 0)
        FRowsPerStrip = static_cast<std::uint32_t>(info.Height);

    LoadStrips(reader, directory);
    reader.Seek(afterEntries);

    const std::uint32_t compression = directory.ValueOf(TIFFTag::Compression, 0);
    if (compression != 3 && compression != 4)
        throw EQORVTIFFException(TIFFConsts::ErrUnsupportedCompression);

    const std::uint32_t x = directory.ValueOf(TIFFTag::XResolution, 0);
    const std::uint32_t y = directory.ValueOf(TIFFTag::YResolution, 0);
    const std::uint32_t s = directory.ValueOf(TIFFTag::Software, 0);
    if (x != 0) ReadFraction(reader, x, info.XResNumerator, info.XResDenominator);
    if (y != 0) ReadFraction(reader, y, info.YResNumerator, info.YResDenominator);
    if (s != 0) {
        const std::uint32_t n = directory.CountOf(TIFFTag::Software, 0);
        if (n <= 4) {
            std::copy_n(directory.Find(TIFFTag::Software)->RawValue.begin(), n,
                        info.Software.begin());
        } else {
            reader.Seek(s);
            reader.ReadBuffer(info.Software.data(), std::min<std::size_t>(n, info.Software.size()));
        }
    }
    reader.Seek(afterEntries);

    if (compression == 3) {
        // T4Options bit 0 set means two-dimensional coding, whatever the
        // other bits (uncompressed mode, fill bits) say.
        const std::uint32_t options = directory.ValueOf(TIFFTag::T4Options, 0);
        info.Compression = (options & 1) != 0 ? TCoding::T4TwoDim : TCoding::T4OneDim;
    } else {
        info.Compression = TCoding::T6;
    }

    FDecoded = false;
    if (FDecodeOnLoad) DecodePage();
    reader.Seek(afterEntries);
}

void TQORVTIFFGraphic::LoadStrips(TTIFFReader& reader, const TIFDList& directory) {
    TValueList offsets, byteCounts;
    ReadValueArray(reader, directory, TIFFTag::StripOffsets, offsets);
    ReadValueArray(reader, directory, TIFFTag::StripByteCounts, byteCounts);
    TStripList& strips = Strips();
    for (int i = 0; i < offsets.Count(); ++i) {
        // A strip without a byte count, or with a count of 0, runs to the end
        // of the file; one starting at or past the end is empty. TStripItem
        // keeps only the part that lies in the file.
        const std::uint32_t offset = offsets.Items(i)->Value;
        const TOffset* count = byteCounts.Items(i);
        std::uint32_t size =
            count && count->Value != 0 ? count->Value : std::numeric_limits<std::uint32_t>::max();
        TStripItem strip(reader.Bytes(), offset, size, FRowsPerStrip);
        // Decoding reads every byte of every strip. Strips that claim the same
        // bytes over and over would cost many times the file's size, so once
        // the load has spent its budget the remaining strips are left out and
        // their rows stay white.
        reader.Charge(kStripCharge + strip.Size());
        if (reader.OverBudget()) break;
        strips.Add(std::move(strip));
    }
}

void TQORVTIFFGraphic::OwnStrips() {
    if (FImage.use_count() == 1) return;
    auto own = std::make_shared<TQORVTIFFImage>();
    const TStripList& shared = FImage->Strips();
    for (int i = 0; i < shared.Count(); ++i) own->Strips().Add(*shared.Items(i));
    FImage = std::move(own);
}

void TQORVTIFFGraphic::SaveStrips(TStream& stream) {
    const TStripList& strips = Strips();
    for (int i = 0; i < strips.Count(); ++i)
        stream.WriteBuffer(strips.Items(i)->Data(), strips.Items(i)->Size());
}

void TQORVTIFFGraphic::LoadStripStream(TStream& stream, const TTIFFPageInfo& info) {
    TTIFFBytes bytes = ReadStreamImage(stream);
    OwnStrips();
    const auto size = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(bytes->size(), std::numeric_limits<std::uint32_t>::max()));
    Strips().Add(TStripItem(std::move(bytes), 0, size, static_cast<std::uint32_t>(info.Height)));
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
    FPageInfo.XResNumerator = FPageInfo.YResNumerator = 80300;
    FPageInfo.XResDenominator = FPageInfo.YResDenominator = 394;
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
    FPageInfo.XResNumerator = 80300;
    FPageInfo.XResDenominator = 394;
    FPageInfo.YResNumerator = 38500;
    FPageInfo.YResDenominator = 394;
    FPageInfo.ResolutionUnit = 2;
    FBitmap.SetPixelFormat(TPixelFormat::pf1bit);
    FBitmap.SetSize(1728, 1);
}

namespace {
// Fax TIFF pages in the picture-format registry, for the run of the program.
const TFormatRegistration kPageFormat("tif", "TIFF Class F", TGraphicClass::Of<TQORVTIFFGraphic>());
}  // namespace

}  // namespace fax2gif
