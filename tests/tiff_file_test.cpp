// The multi-page file: header checks, the walk along the directory chain
// (ends, loops, byte orders), failures and the change notifications.

#include <gtest/gtest.h>

#include <chrono>

#include "platform/Exceptions.h"
#include "platform/Streams.h"
#include "support/TestSupport.h"
#include "support/TiffBuilder.h"
#include "tiff/TIFFImage.h"

using namespace fax2gif;

namespace {

using testsupport::BuildTiff;
using testsupport::FaxPage;
using testsupport::TiffField;
using testsupport::TiffFile;
using testsupport::TiffPage;

// The widths 100, 200 and 300 identify the pages, so a list of widths tells which directories were
// read and in which order.
TiffFile ThreePages(bool bigEndian = false) {
    return BuildTiff({FaxPage(100, 10), FaxPage(200, 20), FaxPage(300, 30)}, bigEndian);
}

// The stream lives only as long as this call. A page decoded later, on its first access, has to
// work from what the file took over while loading.
void Load(TQORVTIFFFile& file, const std::vector<std::uint8_t>& bytes) {
    TMemoryStream stream(bytes);
    file.LoadFromStream(stream);
}

std::vector<int> Widths(const TQORVTIFFFile& file) {
    std::vector<int> widths;
    for (int i = 0; i < file.Count(); ++i) widths.push_back(file.Pages(i)->GetPageInfo().Width);
    return widths;
}

TEST(FileWalk, FollowsTheChainInBothByteOrders) {
    for (bool bigEndian : {false, true}) {
        SCOPED_TRACE(bigEndian ? "MM" : "II");
        TiffFile tiff = ThreePages(bigEndian);
        TQORVTIFFFile file;
        Load(file, tiff.bytes);
        EXPECT_EQ(Widths(file), (std::vector<int>{100, 200, 300}));
        EXPECT_EQ(file.FileHeader().ByteOrder, bigEndian ? kByteOrderMM : kByteOrderII);
        EXPECT_EQ(file.FileHeader().Version, 42);
        EXPECT_EQ(file.FileHeader().FirstDirectory, tiff.directoryOffsets[0]);
    }
}

TEST(FileWalk, ChainEnds) {
    struct Case {
        const char* name;
        std::uint32_t next;  // of the first of three directories; ~0: file size
        std::vector<int> widths;
    };
    const Case cases[] = {
        {"offset 0", 0, {100}},
        {"offset at the end of the file", 0xFFFFFFFFu, {100}},
        {"offset past the end of the file", 0x7FFFFFFFu, {100}},
        {"loop of one directory", 0xFFFFFFFEu, {100}},
    };
    for (const Case& c : cases) {
        TiffFile tiff = ThreePages();
        // The two highest values are markers, not offsets: 0xFFFFFFFF becomes the size of the file
        // and 0xFFFFFFFE the first directory's own offset, both known only once the file is built.
        // 0 and 0x7FFFFFFF are written as they are.
        std::uint32_t next = c.next == 0xFFFFFFFFu   ? static_cast<std::uint32_t>(tiff.bytes.size())
                             : c.next == 0xFFFFFFFEu ? tiff.directoryOffsets[0]
                                                     : c.next;
        // Only the first directory's link changes. The other two directories stay in the bytes but
        // can no longer be reached, so the single width 100 shows that the walk follows links and
        // not positions.
        tiff.Link(0, next);
        TQORVTIFFFile file;
        Load(file, tiff.bytes);
        EXPECT_EQ(Widths(file), c.widths) << c.name;
    }
}

TEST(FileWalk, LoopsEndTheWalkKeepingThePagesRead) {
    TiffFile two = ThreePages();
    two.Link(1, two.directoryOffsets[0]);
    TQORVTIFFFile file;
    Load(file, two.bytes);
    EXPECT_EQ(Widths(file), (std::vector<int>{100, 200}));

    TiffFile three = ThreePages(true);
    // This loop leaves out the first directory: the walk goes 0, 1, 2 and then to 1 again.
    // Comparing links with the first offset alone would not end it.
    three.Link(2, three.directoryOffsets[1]);
    // The object still holds two pages from the load above. Three widths instead of five show that
    // a load drops them first.
    Load(file, three.bytes);
    EXPECT_EQ(Widths(file), (std::vector<int>{100, 200, 300}));
}

TEST(FileWalk, AnyMarkButMMReadsLittleEndian) {
    TiffFile tiff = ThreePages();
    // Both bytes are 0x58, so the mark reads 0x5858 in either byte order, while the rest of the
    // file stays little-endian.
    tiff.bytes[0] = 'X';
    tiff.bytes[1] = 'X';
    TQORVTIFFFile file;
    Load(file, tiff.bytes);
    EXPECT_EQ(file.Count(), 3);
    EXPECT_EQ(file.FileHeader().ByteOrder, 0x5858);
}

TEST(FileWalk, PagesAreDecodedOnFirstAccess) {
    TQORVTIFFFile file;
    Load(file, ThreePages().bytes);
    ASSERT_EQ(file.Count(), 3);
    // An index outside 0 to Count() - 1 gives a null pointer instead of an exception, so callers
    // have to check the result.
    EXPECT_EQ(file.Pages(3), nullptr);
    EXPECT_EQ(file.Pages(-1), nullptr);
    TQORVTIFFGraphic* page = file.Pages(1);
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->IsDecoded());
    // A page given an image keeps it: later accesses do not decode again.
    TBitmap mono;
    mono.SetPixelFormat(TPixelFormat::pf1bit);
    mono.SetSize(7, 7);
    page->SetBitmap(mono);
    // Decoding again would bring back the width 200 from the directory.
    EXPECT_EQ(file.Pages(1)->GetWidth(), 7);
}

// "Class: message" of the failure that loading the bytes raises.
std::string FailureOf(const std::vector<std::uint8_t>& bytes, TQORVTIFFFile& file) {
    // Only Exception and its descendants become text; anything else reaches the test framework.
    // The caller passes the file in, so it can still count the pages kept after a failure.
    try {
        Load(file, bytes);
    } catch (const Exception& e) {
        return std::string(e.ClassName()) + ": " + e.Message();
    }
    return "no failure";
}

TEST(FileWalk, BrokenFilesFail) {
    // One object serves all the cases, so each load also has to cope with what the failed one
    // before it left behind.
    TQORVTIFFFile file;
    const std::string readError = "EReadError: Stream-Read-Fehler";

    TiffFile version = ThreePages();
    version.PutU16(2, 43);
    EXPECT_EQ(FailureOf(version.bytes, file), "EQORVTIFFException: Invalid TIFF-File");
    TiffFile bigVersion = ThreePages(true);
    bigVersion.PutU16(2, 43);
    EXPECT_EQ(FailureOf(bigVersion.bytes, file), "EQORVTIFFException: Invalid TIFF-File");

    // The mark and the version are right here. The load fails because the header needs 8 bytes and
    // gets 5.
    EXPECT_EQ(FailureOf({'I', 'I', 42, 0, 8}, file), readError);
    EXPECT_EQ(FailureOf({}, file), readError);

    TiffFile firstPastEnd = ThreePages();
    // Bytes 4 to 7 hold the first directory's offset. Past the end it is a read error, whereas a
    // later link past the end just closes the chain, because by then there are pages to keep.
    firstPastEnd.PutU32(4, 0x10000000u);
    EXPECT_EQ(FailureOf(firstPastEnd.bytes, file), readError);

    TiffFile shortDirectory = ThreePages();
    // Keeps the 2-byte entry count and four whole entries of 12 bytes, fewer than the count
    // announces.
    shortDirectory.bytes.resize(shortDirectory.directoryOffsets[0] + 2 + 12 * 4);
    EXPECT_EQ(FailureOf(shortDirectory.bytes, file), readError);

    TiffFile entriesCut = ThreePages();
    // Takes the last byte of the third directory's entries. One byte more and the entries would be
    // whole, and the page would load.
    entriesCut.bytes.resize(entriesCut.nextOffsetPositions[2] - 1);
    EXPECT_EQ(FailureOf(entriesCut.bytes, file), readError);
    EXPECT_EQ(file.Count(), 2) << "pages read before the failure stay";

    TiffFile empty = BuildTiff({TiffPage{}});
    EXPECT_EQ(FailureOf(empty.bytes, file), "EQORVTIFFException: unsupported compression");
    // The two pages of the load before are gone, although this load failed on its first directory.
    EXPECT_EQ(file.Count(), 0);
}

// A file that ends after a directory's entries, within the next-directory
// offset: the chain ends there, with that directory's page.
TEST(FileWalk, AFileCutInANextDirectoryOffsetKeepsItsPages) {
    for (bool bigEndian : {false, true}) {
        for (int directory : {0, 2}) {
            for (std::uint32_t kept = 0; kept < 4; ++kept) {
                SCOPED_TRACE(std::string(bigEndian ? "MM" : "II") + ", directory " +
                             std::to_string(directory) + ", " + std::to_string(kept) + " bytes");
                TiffFile tiff = ThreePages(bigEndian);
                // Leaves 0 to 3 of the link's four bytes, so no case has a whole offset to follow.
                // Cut in directory 0, the file gives one page; cut in directory 2, it gives three.
                tiff.bytes.resize(tiff.nextOffsetPositions[directory] + kept);
                TQORVTIFFFile file;
                EXPECT_EQ(FailureOf(tiff.bytes, file), "no failure");
                EXPECT_EQ(file.Count(), directory + 1);
            }
        }
    }
}

// As writers lay files out, the last directory's resolution and Software
// values follow its entries, so a file cut in its next-directory offset
// also loses them: those values are left out, as libtiff leaves them out,
// and the pages stay. Whole, the same file gives the values.
TEST(FileWalk, ValuesPastTheEndOfTheFileAreLeftOut) {
    // The fields' value offsets point past the last directory, where the
    // values are appended; they stay inline fields, so the layout is the
    // same for any offset.
    auto pageWithValuesAt = [](std::uint32_t at) {
        TiffPage page = FaxPage(300, 30);
        page.fields.resize(5);  // size, compression, photometric, rows
        // A RATIONAL takes 8 bytes, so the values lie at +0 and +8 and the text at +16. Its count
        // of 12 is the 11 letters of "fax machine" and the closing NUL.
        page.fields.push_back(TiffField::Raw(282, 5, 1, at));
        page.fields.push_back(TiffField::Raw(283, 5, 1, at + 8));
        page.fields.push_back(TiffField::Raw(305, 2, 12, at + 16));
        return page;
    };
    auto build = [&](std::uint32_t at) {
        return BuildTiff({FaxPage(100, 10), pageWithValuesAt(at)});
    };
    // The first build serves only to learn where the file ends, which is just after the last
    // directory's 4-byte link. The second build then uses that position as the offset of the
    // values.
    const std::uint32_t valuesAt = build(0).nextOffsetPositions[1] + 4;
    TiffFile tiff = build(valuesAt);
    ASSERT_EQ(tiff.bytes.size(), valuesAt);
    const std::uint8_t fractions[] = {204, 0, 0, 0, 1, 0, 0, 0, 98, 0, 0, 0, 1, 0, 0, 0};
    tiff.bytes.insert(tiff.bytes.end(), std::begin(fractions), std::end(fractions));
    for (char c : std::string("fax machine")) tiff.bytes.push_back(static_cast<std::uint8_t>(c));
    tiff.bytes.push_back(0);

    TQORVTIFFFile file;
    ASSERT_EQ(FailureOf(tiff.bytes, file), "no failure");
    TTIFFPageInfo whole = file.PageAt(1)->GetPageInfo();
    EXPECT_EQ(whole.XResNumerator, 204u);
    EXPECT_EQ(whole.YResNumerator, 98u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(whole.Software.data()), 11), "fax machine");

    // With 20 bytes both fractions are whole and the text has 4 of its 12 bytes. With 10 the
    // second fraction has 2 of 8. With 0 all three values are gone, and with -2 the link is cut as
    // well.
    for (std::size_t size : {std::size_t{valuesAt} + 20, std::size_t{valuesAt} + 10,
                             std::size_t{valuesAt}, std::size_t{valuesAt} - 2}) {
        SCOPED_TRACE("cut to " + std::to_string(size) + " bytes");
        std::vector<std::uint8_t> cut(tiff.bytes.begin(),
                                      tiff.bytes.begin() + static_cast<std::ptrdiff_t>(size));
        ASSERT_EQ(FailureOf(cut, file), "no failure");
        EXPECT_EQ(Widths(file), (std::vector<int>{100, 300}));
        const TTIFFPageInfo info = file.PageAt(1)->GetPageInfo();
        EXPECT_EQ(info.XResNumerator, size >= valuesAt + 8 ? 204u : 0u);
        EXPECT_EQ(info.YResNumerator, size >= valuesAt + 16 ? 98u : 0u);
        EXPECT_EQ(info.Software[0], 0) << "Software is not held whole";
    }
}

TEST(FileWalk, AnUnsupportedPageEndsTheLoadKeepingEarlierPages) {
    TiffFile tiff = BuildTiff({FaxPage(100, 10), FaxPage(200, 20, 5), FaxPage(300, 30)});
    TQORVTIFFFile file;
    EXPECT_EQ(FailureOf(tiff.bytes, file), "EQORVTIFFException: unsupported compression");
    // The walk stops at the second directory, so the third page is absent although its compression
    // is supported.
    EXPECT_EQ(Widths(file), (std::vector<int>{100}));
}

TEST(FileWalk, MissingFileFailsToOpen) {
    TQORVTIFFFile file;
    try {
        file.LoadFromFile("/nonexistent/fax.tif");
        ADD_FAILURE() << "no failure";
    } catch (const EFOpenError& e) {
        // The literal is split after \xB6 because a hex escape takes in all hex digits that
        // follow, and the f of "ffnet" is one.
        EXPECT_EQ(e.Message(),
                  "Datei /nonexistent/fax.tif kann nicht ge\xC3\xB6"
                  "ffnet werden");
    }
    // The name is set before the file is opened and stays after the failure.
    EXPECT_EQ(file.FileName(), "/nonexistent/fax.tif");
}

TEST(FileWalk, LoadsFromDisk) {
    testsupport::TempDir dir;
    auto path = dir.path() / "three.tif";
    testsupport::WriteFileBytes(path, ThreePages(true).bytes);
    TQORVTIFFFile file;
    file.LoadFromFile(path.string());
    EXPECT_EQ(Widths(file), (std::vector<int>{100, 200, 300}));

    // A page object that loads a whole file by itself takes the first directory.
    TQORVTIFFGraphic first;
    first.LoadFromFile(path.string());
    EXPECT_EQ(first.GetPageInfo().Width, 100);
}

// Directories that all share one huge pair of strip arrays: the walk's work
// stays bounded by the file's size, and the load fails at once rather than
// leave pages out.
TEST(FileWalk, RepeatedStructuresFailWithinTheLoadBudget) {
    const std::uint32_t strips = 100000;
    std::vector<std::uint8_t> arrays(8 * strips, 0);  // offsets 0, then byte counts 1
    // Sets the low byte of each little-endian count in the second half of the array, which starts
    // at 4 * 100000.
    for (std::uint32_t i = 0; i < strips; ++i) arrays[4 * strips + 4 * i] = 1;
    const std::vector<TiffField> fields{TiffField::Long(256, 8), TiffField::Long(257, 8),
                                        TiffField::Short(259, 4), TiffField::Raw(273, 4, strips, 8),
                                        TiffField::Raw(279, 4, strips, 8 + 4 * strips)};
    // Each of the 200 directories refers to the same 800,000 bytes of arrays. Read in full for
    // every page, they would make 20 million strips out of a file of less than a megabyte.
    std::vector<TiffPage> pages(200, TiffPage{fields, {}});
    pages[0].strips.push_back(arrays);
    TiffFile tiff = BuildTiff(pages);
    TQORVTIFFFile file;
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(FailureOf(tiff.bytes, file), "EOutOfMemory: Zu wenig Arbeitsspeicher");
    auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_GE(file.Count(), 1);
    EXPECT_LT(file.Count(), 20);
    EXPECT_EQ(file.Pages(0)->Strips().Count(), static_cast<int>(strips));
    EXPECT_EQ(file.Pages(0)->Strips().Items(0)->Size(), 1u);
    EXPECT_LT(elapsed, std::chrono::seconds(5));
}

// Large tiled pages that share one tile list and one blank stream, as a
// scanner may write them: 25 pages of 960 narrow tiles each are some ten
// kilobytes, and still load, whatever their strip lists take.
TEST(FileWalk, PagesSharingOneTileListLoad) {
    const std::uint32_t tiles = 960, pages = 25;
    const std::vector<std::uint8_t> stream{0xFF, 0xFF, 0x00, 0x10, 0x01};  // blank T.6 rows
    std::vector<std::uint8_t> arrays(8 * tiles);
    // The arrays take 8 * 960 = 7680 bytes after the 8-byte header, so the shared stream starts at
    // 7688. Every tile offset holds this one value.
    const std::uint32_t streamAt = 8 + 8 * tiles;
    for (std::uint32_t i = 0; i < tiles; ++i) {
        for (int b = 0; b < 4; ++b) {
            arrays[4 * i + b] = static_cast<std::uint8_t>(streamAt >> (8 * b));
            arrays[4 * tiles + 4 * i + b] = b == 0 ? static_cast<std::uint8_t>(stream.size()) : 0;
        }
    }
    arrays.insert(arrays.end(), stream.begin(), stream.end());
    // Tiles of 17 x 16 on a page of 16320 x 16 make one row of 960 tiles, which matches the length
    // of the arrays.
    const std::vector<TiffField> fields{TiffField::Long(256, 17 * tiles),
                                        TiffField::Long(257, 16),
                                        TiffField::Short(259, 4),
                                        TiffField::Long(322, 17),
                                        TiffField::Long(323, 16),
                                        TiffField::Raw(324, 4, tiles, 8),
                                        TiffField::Raw(325, 4, tiles, 8 + 4 * tiles)};
    std::vector<TiffPage> list(pages, TiffPage{fields, {}});
    // Only the first page carries the data; the others reach it through the same offsets.
    list[0].strips.push_back(arrays);
    TiffFile tiff = BuildTiff(list);
    ASSERT_LT(tiff.bytes.size(), 16384u);
    TQORVTIFFFile file;
    EXPECT_EQ(FailureOf(tiff.bytes, file), "no failure");
    ASSERT_EQ(file.Count(), static_cast<int>(pages));
    EXPECT_EQ(file.Pages(24)->Strips().Count(), static_cast<int>(tiles));
}

TEST(FileNotifications, OnChangeForEveryPageAndEveryRecordChange) {
    TQORVTIFFFile file;
    std::vector<TPersistent*> senders;
    file.OnChange = [&](TPersistent* sender) { senders.push_back(sender); };
    Load(file, ThreePages().bytes);
    // While loading, the file itself is the sender, once for each page added.
    EXPECT_EQ(senders, (std::vector<TPersistent*>{&file, &file, &file}));

    senders.clear();
    TQORVTIFFGraphic* page = file.Pages(2);
    // Writing back an unchanged record still notifies, and here the sender is the page. The list
    // was cleared before Pages(2), so the single entry also shows that decoding on access reports
    // nothing.
    page->SetPageInfo(page->GetPageInfo());
    EXPECT_EQ(senders, (std::vector<TPersistent*>{page}));

    senders.clear();
    file.PageChanged(&file);
    EXPECT_TRUE(senders.empty()) << "only pages are forwarded";
}

TEST(FileNotifications, AFailingHandlerEndsTheLoadWithoutThatPage) {
    TQORVTIFFFile file;
    int calls = 0;
    file.OnChange = [&](TPersistent*) {
        if (++calls == 2) throw Exception("stop");
    };
    EXPECT_EQ(FailureOf(ThreePages().bytes, file), "Exception: stop");
    // The handler throws while the second page is being added, and that page is taken out again.
    // The first one, already reported, stays.
    EXPECT_EQ(file.Count(), 1);
}

TEST(FileCopies, AssignCopiesEveryPage) {
    TQORVTIFFFile source, copy;
    Load(source, ThreePages().bytes);
    copy.Assign(&source);
    EXPECT_EQ(Widths(copy), (std::vector<int>{100, 200, 300}));
    // Both pages refer to the same strip data, so a copy does not duplicate it. Clearing the copy
    // must still leave the source whole.
    EXPECT_EQ(&copy.Pages(0)->Image(), &source.Pages(0)->Image());
    copy.Clear();
    EXPECT_EQ(copy.Count(), 0);
    EXPECT_EQ(source.Count(), 3);
}

}  // namespace
