#pragma once
// Object bases: the persistent object with Assign, the graphic with size,
// load, save and its change and progress notifications, the shared image
// holder and the component with an owner.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace fax2gif {

class TStream;

struct TPaletteEntry {
    std::uint8_t peRed, peGreen, peBlue, peFlags;
};

// A palette: shared, immutable entries; a null palette has no entries.
using TPalette = std::shared_ptr<const std::vector<TPaletteEntry>>;

// Clipboard formats and data handles, as the clipboard operations of a
// graphic name them.
using TClipboardFormat = std::uint16_t;
using TClipboardHandle = std::uintptr_t;

class TPersistent {
public:
    virtual ~TPersistent() = default;
    virtual const char* ClassName() const { return "TPersistent"; }

    // Copies source into this object. The default asks the source to assign
    // itself to this object and raises EConvertError when it cannot.
    virtual void Assign(const TPersistent* source);

protected:
    virtual void AssignTo(TPersistent* dest) const;
};

using TNotifyEvent = std::function<void(TPersistent* sender)>;

enum class TProgressStage { Starting, Running, Ending };
using TProgressEvent = std::function<void(TPersistent* sender, TProgressStage stage, int percent,
                                          const std::string& message)>;

class TGraphic : public TPersistent {
public:
    const char* ClassName() const override { return "TGraphic"; }

    virtual bool GetEmpty() const = 0;
    virtual int GetWidth() const = 0;
    virtual int GetHeight() const = 0;
    virtual void SetWidth(int value) = 0;
    virtual void SetHeight(int value) = 0;
    virtual void LoadFromStream(TStream& stream) = 0;
    virtual void SaveToStream(TStream& stream) = 0;

    // The graphic's colour table; none unless a class has one.
    virtual TPalette GetPalette() const { return {}; }
    // Takes palette as the colour table; a graphic without one ignores it.
    virtual void SetPalette(const TPalette&) {}
    // Whether the graphic is to be drawn transparently; false until set.
    virtual bool GetTransparent() const { return transparent_; }
    // Stores the flag and notifies when it changes.
    virtual void SetTransparent(bool value);

    // This platform has no clipboard, so no graphic takes or offers
    // clipboard data: loading leaves the graphic as it is, saving hands out
    // format 0 with no data and no palette.
    virtual void LoadFromClipboardFormat(TClipboardFormat, TClipboardHandle, const TPalette&) {}
    virtual void SaveToClipboardFormat(TClipboardFormat& format, TClipboardHandle& data,
                                       TPalette& palette);

    // Reads the named file through LoadFromStream.
    virtual void LoadFromFile(const std::string& fileName);
    // Writes the named file through SaveToStream. The bytes go to a temporary
    // file beside it that replaces the named file only once complete.
    virtual void SaveToFile(const std::string& fileName);

    TNotifyEvent OnChange;
    TProgressEvent OnProgress;

protected:
    virtual void Changed();
    void Progress(TProgressStage stage, int percent, const std::string& message);
    // Sets the transparency flag without a notification.
    void StoreTransparent(bool value) { transparent_ = value; }

private:
    bool transparent_ = false;
};

// A holder that several graphics may share; released by the last one.
class TSharedImage {
public:
    virtual ~TSharedImage() = default;
};

// A component with an optional owner (not owned).
class TComponent : public TPersistent {
public:
    explicit TComponent(TComponent* owner) : owner_(owner) {}
    const char* ClassName() const override { return "TComponent"; }
    TComponent* Owner() const { return owner_; }

private:
    TComponent* owner_;
};

}  // namespace fax2gif
