// Output names: the format routine applied to patterns, the extension rules,
// the page pattern and "-small" rules, and the names both passes give their
// pages.

#include <gtest/gtest.h>

#include <string>

#include "driver/Conversion.h"
#include "platform/Exceptions.h"
#include "platform/Streams.h"
#include "platform/SysUtils.h"
#include "support/TiffBuilder.h"
#include "tiff/TIFFImage.h"

using namespace fax2gif;

namespace {

TEST(FormatPageName, DirectivesThatTakeThePageNumber) {
    struct Case {
        const char* pattern;
        std::int32_t page;
        const char* name;
    };
    const Case cases[] = {
        {"out%d.gif", 1, "out1.gif"},
        {"out%d.gif", 12, "out12.gif"},
        {"page%.3d.gif", 7, "page007.gif"},
        {"page%3d.gif", 7, "page  7.gif"},
        {"page%-3d.gif", 7, "page7  .gif"},
        {"page%03d.gif", 7, "page  7.gif"},
        {"page%5.3d.gif", 7, "page  007.gif"},
        {"pg%03d.gif", 2, "pg  2.gif"},
        {"p%x.gif", 10, "pA.gif"},
        {"p%x.gif", 255, "pFF.gif"},
        {"p%X.gif", 2, "p2.gif"},
        {"p%u.gif", 3, "p3.gif"},
        {"P%D.gif", 4, "P4.gif"},
        {"%0:d.gif", 5, "5.gif"},
        {"%0:-3d.gif", 5, "5  .gif"},
        {"%0:4.2x.gif", 10, "  0A.gif"},
        {"%%x.gif", 1, "%x.gif"},
        {"scan%.2d.gif", 1, "scan01.gif"},
        {"scan%2d.gif", 1, "scan 1.gif"},
        {"scan%.2d-small.gif", 1, "scan01-small.gif"},
        {"out.gif", 3, "out.gif"},
        {"%d", 2, "2"},
        {"-small%d", 2, "-small2"},
        {"", 1, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatPageName(c.pattern, c.page), c.name) << c.pattern << " " << c.page;
    // The longest width and precision taken.
    EXPECT_EQ(FormatPageName("p%1024d", 7), "p" + std::string(1023, ' ') + "7");
    EXPECT_EQ(FormatPageName("p%.1024d", 7), "p" + std::string(1023, '0') + "7");
}

TEST(FormatPageName, DirectivesThatCannotTakeThePageNumberFail) {
    struct Case {
        const char* pattern;
        const char* message;
    };
    const Case cases[] = {
        {"out%s.gif", "Format 'out%s' ung\xC3\xBCltig oder nicht kompatibel mit Argument"},
        {"out%f.gif", "Format 'out%f' ung\xC3\xBCltig oder nicht kompatibel mit Argument"},
        {"out%", "Format 'out%' ung\xC3\xBCltig oder nicht kompatibel mit Argument"},
        {"p%3-d.gif", "Format 'p%3-' ung\xC3\xBCltig oder nicht kompatibel mit Argument"},
        {"p%0:3-d.gif", "Format 'p%0:3-' ung\xC3\xBCltig oder nicht kompatibel mit Argument"},
        {"p%--3d.gif", "Format 'p%--' ung\xC3\xBCltig oder nicht kompatibel mit Argument"},
        {"p%.2-d.gif", "Format 'p%.2-' ung\xC3\xBCltig oder nicht kompatibel mit Argument"},
        {"out%1:d.gif", "Kein Argument f\xC3\xBCr Format 'out%1:d'"},
        {"%d-%d.gif", "Kein Argument f\xC3\xBCr Format '%d-%d'"},
        {"%*d.gif", "Kein Argument f\xC3\xBCr Format '%*d'"},
        {"p%1025d.gif", "Format 'p%1025d' ung\xC3\xBCltig oder nicht kompatibel mit Argument"},
        {"p%.1025d.gif", "Format 'p%.1025d' ung\xC3\xBCltig oder nicht kompatibel mit Argument"},
        {"abcdefghijklmnopqrstuvwxyz0123456789%s.gif",
         "Format 'abcdefghijklmnopqrstuvwxyz01234' ung\xC3\xBCltig oder nicht kompatibel mit "
         "Argument"},
    };
    for (const Case& c : cases) {
        try {
            FormatPageName(c.pattern, 1);
            ADD_FAILURE() << c.pattern << ": no failure";
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.Message(), c.message) << c.pattern;
        }
    }
}

TEST(NameRules, Extensions) {
    // The extension runs from the last dot and includes it, so "out." yields ".". A dot that comes
    // before a slash, backslash or colon belongs to the directory or drive part and does not
    // count.
    const std::pair<const char*, const char*> cases[] = {
        {"out.gif", ".gif"},       {"out", ""},       {"a.b.gif", ".gif"},
        {"dir.d\\out", ""},        {"dir.d/out", ""}, {"c:x.d:out", ""},
        {"dir.d/out.gif", ".gif"}, {"out.", "."},     {"", ""},
    };
    for (auto [name, ext] : cases) EXPECT_EQ(ExtractFileExt(name), ext) << name;
    // The replacement text need not start with a dot, which lets a directive be put in front of
    // the old extension. With no extension the text is appended.
    EXPECT_EQ(ChangeFileExt("out.gif", "%d.gif"), "out%d.gif");
    EXPECT_EQ(ChangeFileExt("dir.d/out", "%d"), "dir.d/out%d");
}

TEST(NameRules, PagePatternAndSmallName) {
    struct Case {
        const char* output;
        int pages;
        const char* pattern;
        const char* small;
    };
    // "%d" goes in only when there are several pages and the name has no percent sign yet; even an
    // escaped "%%" leaves the pattern as it is. In "out%%.2d" the escape ends before the dot, so
    // ".2d" is a real extension and "-small" lands in front of it.
    const Case cases[] = {
        {"out.gif", 1, "out.gif", "out-small.gif"},
        {"out.gif", 3, "out%d.gif", "out-small.gif"},
        {"out", 2, "out%d", "out-small"},
        {"dir.d\\out", 2, "dir.d\\out%d", "dir.d\\out-small"},
        {"dir.d/out", 2, "dir.d/out%d", "dir.d/out-small"},
        {"my.dir/out.gif", 2, "my.dir/out%d.gif", "my.dir/out-small.gif"},
        {"scan%.2d.gif", 1, "scan%.2d.gif", "scan%.2d-small.gif"},
        {"scan%.2d.gif", 3, "scan%.2d.gif", "scan%.2d-small.gif"},
        {"out%%.gif", 2, "out%%.gif", "out%%-small.gif"},
        // A "." of a directive is no extension: "-small" goes before it.
        {"scan%.2d", 2, "scan%.2d", "scan-small%.2d"},
        {"a.b%.3dx", 2, "a.b%.3dx", "a.b-small%.3dx"},
        {"out%%.2d", 1, "out%%.2d", "out%%-small.2d"},
        {"d.%.2d/out", 2, "d.%.2d/out", "d.%.2d/out-small"},
        {"", 2, "%d", "-small"},
        {"", 1, "", "-small"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PagePattern(c.output, c.pages), c.pattern) << c.output << " " << c.pages;
        EXPECT_EQ(SmallName(c.output), c.small) << c.output;
    }
}

// The names both passes hand out for files of one, two and three pages.
TEST(NameRules, NamesOfBothPasses) {
    struct Case {
        const char* output;
        int pages;
        std::vector<std::string> names;
    };
    // The place of the number depends on who supplied the directive. "out.gif" becomes
    // "out-small.gif" first and gets its "%d" afterwards, giving "out-small1.gif", while "p%x.gif"
    // already holds one and gives "p1-small.gif".
    const Case cases[] = {
        {"out.gif", 1, {"out.gif", "out-small.gif"}},
        {"out.gif",
         3,
         {"out1.gif", "out2.gif", "out3.gif", "out-small1.gif", "out-small2.gif",
          "out-small3.gif"}},
        {"scan%.2d.gif", 1, {"scan01.gif", "scan01-small.gif"}},
        {"scan%2d.gif", 1, {"scan 1.gif", "scan 1-small.gif"}},
        {"out", 2, {"out1", "out2", "out-small1", "out-small2"}},
        {"dir.d\\out", 2, {"dir.d\\out1", "dir.d\\out2", "dir.d\\out-small1", "dir.d\\out-small2"}},
        {"p%x.gif", 2, {"p1.gif", "p2.gif", "p1-small.gif", "p2-small.gif"}},
        {"pg%03d.gif", 2, {"pg  1.gif", "pg  2.gif", "pg  1-small.gif", "pg  2-small.gif"}},
        {"%%x.gif", 1, {"%x.gif", "%x-small.gif"}},
        {"scan%.2d", 2, {"scan01", "scan02", "scan-small01", "scan-small02"}},
        {"", 2, {"1", "2", "-small1", "-small2"}},
        {"", 1, {"", "-small"}},
    };
    for (const Case& c : cases) {
        std::vector<testsupport::TiffPage> pages(static_cast<std::size_t>(c.pages),
                                                 testsupport::FaxPage(64, 8));
        auto bytes = testsupport::BuildTiff(pages).bytes;
        std::vector<std::string> names;
        // Both passes append to the same list, so the expected names hold the full-size set first
        // and the small set second.
        auto sink = [&](const TPersistent&, const std::string& name) { names.push_back(name); };
        TQORVTIFFFile full, small;
        TMemoryStream stream(bytes);
        full.LoadFromStream(stream);
        // The stream is not rewound between the two loads, so the second has to work from wherever
        // the first leaves the position.
        small.LoadFromStream(stream);
        EXPECT_EQ(ConvertPages(full, c.output, sink), c.pages);
        EXPECT_EQ(ConvertPagesScaled(small, SmallName(c.output), kSmallScale, sink), c.pages);
        EXPECT_EQ(names, c.names) << c.output << " " << c.pages;
    }
}

// A pattern that gives two pages of a set the same name fails before the
// pass hands out its first page; the full-size pass checks the small set's
// names as well.
TEST(NameRules, PatternsNamingTwoPagesAlikeFailBeforeTheFirstPage) {
    struct Case {
        const char* output;
        int pages;
        const char* message;  // empty: the names are fine
    };
    // "a%%.gif" already has a percent sign, so no "%d" is added and each of the three pages would
    // be "a%.gif"; the message names the first clashing pair. A single page cannot clash, and
    // "a%%%d.gif" stays distinct from "a%1.gif" to "a%12.gif".
    const Case cases[] = {
        {"a%%.gif", 3, "Format 'a%%.gif' gibt den Seiten 1 und 2 denselben Dateinamen 'a%.gif'"},
        {"%%", 2, "Format '%%' gibt den Seiten 1 und 2 denselben Dateinamen '%'"},
        {"a%%.gif", 1, ""},
        {"a%%%d.gif", 12, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.output) + ", " + std::to_string(c.pages) + " pages");
        std::vector<testsupport::TiffPage> pages(static_cast<std::size_t>(c.pages),
                                                 testsupport::FaxPage(64, 8));
        TMemoryStream stream(testsupport::BuildTiff(pages).bytes);
        TQORVTIFFFile file;
        file.LoadFromStream(stream);
        int handed = 0;
        auto sink = [&](const TPersistent&, const std::string&) { ++handed; };
        // Both passes run on the same loaded file, and the scaled one gets the plain output name,
        // so its own check is tested too.
        for (bool scaled : {false, true}) {
            try {
                if (scaled)
                    ConvertPagesScaled(file, c.output, kSmallScale, sink);
                else
                    ConvertPages(file, c.output, sink);
                // Runs only if nothing was thrown, so it passes just for rows whose message is
                // empty.
                EXPECT_EQ(c.message, std::string()) << "no failure";
            } catch (const EConvertError& e) {
                EXPECT_EQ(e.Message(), c.message);
            }
        }
        // The count covers both passes: 12 pages make 24 calls. For a failing row it must stay 0,
        // which shows that the names are checked before any page is handed out.
        EXPECT_EQ(handed, *c.message ? 0 : 2 * c.pages);
    }
    EXPECT_EQ(PageFileNames("a%%.gif", 1), std::vector<std::string>{"a%.gif"});
    // Zero pages give an empty list, not an error.
    EXPECT_EQ(PageFileNames("p%d.gif", 0), std::vector<std::string>{});
}

}  // namespace
