// The picture-format registry: the library's own formats, the lookup by
// extension, and registrations coming and going.

#include <gtest/gtest.h>

#include "gif/GIFImage.h"
#include "platform/PictureFormats.h"
#include "tiff/TIFFImage.h"

using namespace fax2gif;

namespace {
// Checks how a file extension leads to a graphic class, through lookup by extension, lookup by
// file name, registering and unregistering. Some tests read the shared registry, which already
// holds the library's formats, and one uses a registry of its own. The stub graphics have no
// picture data; they only supply classes to register.
class TTestGraphic : public TGraphic {
public:
    const char* ClassName() const override { return "TTestGraphic"; }
    bool GetEmpty() const override { return true; }
    int GetWidth() const override { return 0; }
    int GetHeight() const override { return 0; }
    void SetWidth(int) override {}
    void SetHeight(int) override {}
    void LoadFromStream(TStream&) override {}
    void SaveToStream(TStream&) override {}
};
// Adds nothing but a distinct type. It inherits the ClassName of its base, so the two can be told
// apart only by their class objects.
class TOtherTestGraphic : public TTestGraphic {};
}  // namespace

TEST(PictureFormats, TheLibraryFormatsAreRegisteredAtStartUp) {
    // Lookup ignores case and a leading dot, but the format keeps the spelling it was registered
    // with: ".Gif" finds "GIF".
    struct Case {
        const char* asked;
        const char* extension;
        const char* description;
        const char* className;
    } cases[] = {
        {"tif", "tif", "TIFF Class F", "TQORVTIFFGraphic"},
        {".TIF", "tif", "TIFF Class F", "TQORVTIFFGraphic"},
        {"gif", "GIF", "GIF Image", "TGIFImage"},
        {".Gif", "GIF", "GIF Image", "TGIFImage"},
    };
    const TPictureFormats& registry = TPictureFormats::Registry();
    for (const Case& c : cases) {
        const TFileFormat* format = registry.Find(c.asked);
        ASSERT_NE(format, nullptr) << c.asked;
        EXPECT_EQ(format->Extension, c.extension);
        EXPECT_EQ(format->Description, c.description);
        // ClassName returns a char pointer, so the text has to be compared, not the address.
        EXPECT_STREQ(format->GraphicClass->Create()->ClassName(), c.className);
    }
    // Comparing addresses works because Of gives the same object for a type on each call.
    EXPECT_EQ(registry.Find("tif")->GraphicClass, &TGraphicClass::Of<TQORVTIFFGraphic>());
    EXPECT_EQ(registry.Find("gif")->GraphicClass, &TGraphicClass::Of<TGIFImage>());
    // The whole extension must match: neither the shorter "ti" nor the longer "gift" finds a
    // format.
    for (const char* unknown : {"tiff", "png", "", ".", "ti", "gift"})
        EXPECT_EQ(registry.Find(unknown), nullptr) << unknown;
}

TEST(PictureFormats, FindForFileUsesTheNamesExtension) {
    const TPictureFormats& registry = TPictureFormats::Registry();
    // Only the last extension of the file part counts, so "a.tif.gif" is a GIF. A bare "tif" has
    // no dot and finds nothing here, although Find accepts it.
    const std::pair<const char*, const char*> cases[] = {
        {"scan.tif", "TIFF Class F"},
        {"dir.gif/page.TIF", "TIFF Class F"},
        {"out.gif", "GIF Image"},
        {"a.tif.gif", "GIF Image"},
        {"tif", nullptr},
        {"page.tif\\out", nullptr},
        {"page.", nullptr},
    };
    for (auto [name, description] : cases) {
        const TFileFormat* format = registry.FindForFile(name);
        if (description == nullptr)
            EXPECT_EQ(format, nullptr) << name;
        else
            EXPECT_EQ(format ? format->Description : "", description) << name;
    }
}

TEST(PictureFormats, LatestRegistrationWinsAndUnregisterRemovesAClass) {
    TPictureFormats registry;
    const TGraphicClass& first = TGraphicClass::Of<TTestGraphic>();
    const TGraphicClass& second = TGraphicClass::Of<TOtherTestGraphic>();
    EXPECT_NE(&first, &second);
    registry.Register("tst", "First", first);
    registry.Register(".abc", "First too", first);
    // Same extension in other case: the newer entry hides the older one without replacing it, so
    // "First" is found again once the second class is unregistered.
    registry.Register("TST", "Second", second);
    EXPECT_EQ(registry.Find("tst")->Description, "Second");
    EXPECT_EQ(registry.Find("abc")->Extension, "abc");
    registry.Unregister(second);
    EXPECT_EQ(registry.Find("tst")->Description, "First");
    // One call drops both entries of the class, "tst" and "abc".
    registry.Unregister(first);
    EXPECT_EQ(registry.Find("tst"), nullptr);
    EXPECT_EQ(registry.Find("abc"), nullptr);
    EXPECT_TRUE(registry.Formats().empty());
}

TEST(PictureFormats, ARegistrationLastsAsLongAsItsObject) {
    TPictureFormats& registry = TPictureFormats::Registry();
    const std::size_t before = registry.Formats().size();
    {
        // The object needs a name: an unnamed temporary would be destroyed at the end of this
        // statement, and its registration with it.
        TFormatRegistration registration("tst", "Test Picture", TGraphicClass::Of<TTestGraphic>());
        ASSERT_NE(registry.Find("tst"), nullptr);
        EXPECT_EQ(registry.Find("tst")->Description, "Test Picture");
        EXPECT_EQ(registry.Formats().size(), before + 1);
    }
    EXPECT_EQ(registry.Find("tst"), nullptr);
    // The shared registry must end up as it was, because other tests read it too.
    EXPECT_EQ(registry.Formats().size(), before);
    EXPECT_NE(registry.Find("tif"), nullptr);
}
