/*
 * Supplies the default behaviour that graphic classes inherit: assignment, file access through the
 * stream methods, and notifications. Assignment tries two sides: the destination's Assign hands
 * over to the source's AssignTo, which raises unless overridden.
 */
#include "platform/Graphic.h"

#include "platform/Exceptions.h"
#include "platform/Streams.h"

namespace fax2gif {

void TPersistent::Assign(const TPersistent* source) {
    if (source != nullptr) {
        source->AssignTo(this);
        return;
    }
    // A null source has no class to ask, so "nil" stands in for its name.
    throw EConvertError(PlatformText::AssignError("nil", ClassName()));
}

void TPersistent::AssignTo(TPersistent* dest) const {
    throw EConvertError(PlatformText::AssignError(ClassName(), dest->ClassName()));
}

void TGraphic::LoadFromFile(const std::string& fileName) {
    TFileStream stream(fileName, TFileStream::Mode::OpenRead);
    LoadFromStream(stream);
}

void TGraphic::SaveToFile(const std::string& fileName) {
    TReplacingFileStream stream(fileName);
    SaveToStream(stream);
    // Reached only if SaveToStream returned; an exception skips the commit, and the named file is
    // not replaced.
    stream.Commit();
}

void TGraphic::SetTransparent(bool value) {
    if (value == transparent_) return;
    transparent_ = value;
    Changed();
}

void TGraphic::SaveToClipboardFormat(TClipboardFormat& format, TClipboardHandle& data,
                                     TPalette& palette) {
    format = 0;
    data = 0;
    palette.reset();
}

void TGraphic::Changed() {
    // Calling an empty std::function throws, hence the test.
    if (OnChange) OnChange(this);
}

void TGraphic::Progress(TProgressStage stage, int percent, const std::string& message) {
    if (OnProgress) OnProgress(this, stage, percent, message);
}

}  // namespace fax2gif
