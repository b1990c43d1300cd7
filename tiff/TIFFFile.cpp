#include <unordered_set>

#include "platform/Exceptions.h"
#include "platform/Streams.h"
#include "tiff/TIFFConsts.h"
#include "tiff/TIFFImage.h"

namespace fax2gif {

// Both order marks consist of two equal bytes, so the mark can be read before the order is known.
// Any mark other than MM is read as II, and the version check then rejects files whose order does
// not fit.
TTIFFFileHeader ReadTIFFHeader(TTIFFReader& reader) {
    TTIFFFileHeader header;
    header.ByteOrder = reader.ReadU16LE();
    reader.SetByteOrder(header.ByteOrder == kByteOrderMM ? kByteOrderMM : kByteOrderII);
    header.Version = reader.ReadU16();
    header.FirstDirectory = reader.ReadU32();
    if (header.Version != 42) throw EQORVTIFFException(TIFFConsts::ErrInvalidFile);
    return header;
}

TQORVTIFFFile::TQORVTIFFFile(TComponent* owner) : TQORVCustomComponent(owner) {}

TQORVTIFFFile::~TQORVTIFFFile() {
    Clear();
}

void TQORVTIFFFile::Assign(const TPersistent* source) {
    auto* file = dynamic_cast<const TQORVTIFFFile*>(source);
    if (!file) {
        TQORVCustomComponent::Assign(source);
        return;
    }
    if (file == this) return;
    Clear();
    for (int i = 0; i < file->Count(); ++i) {
        auto page = std::make_unique<TQORVTIFFGraphic>();
        // Going through Pages decodes a source page that is still undecoded before it is copied.
        page->Assign(file->Pages(i));
        FPages.push_back(std::move(page));
    }
}

void TQORVTIFFFile::LoadFromFile(const std::string& fileName) {
    FFileName = fileName;
    TTIFFInputPtr input = TTIFFInput::Open(fileName);
    LoadFromInput(input);
    input->Close();
}

void TQORVTIFFFile::LoadFromStream(TStream& stream) {
    LoadFromInput(TTIFFInput::FromStream(stream));
}

void TQORVTIFFFile::LoadFromBytes(TTIFFBytes bytes) {
    LoadFromInput(std::make_shared<TTIFFInput>(std::move(bytes)));
}

void TQORVTIFFFile::LoadFromInput(TTIFFInputPtr input) {
    TTIFFReader reader(std::move(input));
    Clear();
    FFileHeader = ReadTIFFHeader(reader);
    reader.Seek(FFileHeader.FirstDirectory);

    // A chain that comes back to a directory already read ends there, as it
    // would at offset 0.
    std::unordered_set<std::uint64_t> visited{reader.Position()};
    for (;;) {
        // What the page will take in memory is charged before it is made.
        reader.Charge(kPageCost);
        if (reader.OverBudget()) RaiseOutOfMemory();
        auto page = std::make_unique<TQORVTIFFGraphic>();
        page->SetDecodeOnLoad(false);
        page->SetByteOrder(FFileHeader.ByteOrder);
        page->LoadDirectory(reader);
        FPages.push_back(std::move(page));
        TQORVTIFFGraphic* loaded = FPages.back().get();
        loaded->SetPageChangeHandler([this](TPersistent* sender) { PageChanged(sender); });
        if (OnChange) {
            try {
                OnChange(this);
            } catch (...) {
                FPages.pop_back();
                throw;
            }
        }

        // A file that ends after the entries, without the next-directory
        // offset or with part of it, ends the chain there.
        if (reader.Remaining() < 4) break;
        reader.SetByteOrder(FFileHeader.ByteOrder == kByteOrderMM ? kByteOrderMM : kByteOrderII);
        const std::uint32_t next = reader.ReadU32();
        if (next == 0 || next >= reader.Size() || !visited.insert(next).second) break;
        // Directories that overlap one another: a sound file never gets
        // here, and a page is never left out silently.
        if (reader.OverBudget()) RaiseOutOfMemory();
        reader.Seek(next);
    }
}

TQORVTIFFGraphic* TQORVTIFFFile::Pages(int index) const {
    TQORVTIFFGraphic* page = PageAt(index);
    if (page != nullptr && !page->IsDecoded()) page->DecodePage();
    return page;
}

TQORVTIFFGraphic* TQORVTIFFFile::PageAt(int index) const {
    if (index < 0 || index >= Count()) return nullptr;
    return FPages[static_cast<std::size_t>(index)].get();
}

void TQORVTIFFFile::Clear() {
    while (!FPages.empty()) FPages.pop_back();
}

void TQORVTIFFFile::PageChanged(TPersistent* sender) {
    if (dynamic_cast<TQORVTIFFGraphic*>(sender) && OnChange) OnChange(sender);
}

}  // namespace fax2gif
