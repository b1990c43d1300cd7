// The built program's failure report: the two lines on standard output, exit
// code 1 and no file left behind, for the failures users meet most.

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "support/TestSupport.h"
#include "support/TiffBuilder.h"

namespace {

namespace fs = std::filesystem;
using testsupport::BuildTiff;
using testsupport::FaxPage;
using testsupport::TiffFile;

// Each test hands RunIn an argument list and mostly a TIFF built in memory. RunIn runs the program
// in a directory of its own and returns exit code, output and leftover file names as a Run, which
// ExpectReport holds against an exception class and a message. Bad inputs come from patching or
// cutting the built bytes, or from a page with another compression. The tests share only one
// message constant, so they may run in any order.
struct Run {
    int exitCode = -1;
    std::string output;
    std::vector<std::string> filesLeft;  // besides the input
};

// Runs fax2gif in a fresh directory holding `input` (when given) as in.tif.
Run RunIn(const std::vector<std::string>& args, const std::vector<std::uint8_t>* input = nullptr) {
    testsupport::TempDir dir;
    if (input) testsupport::WriteFileBytes(dir.path() / "in.tif", *input);
    Run run;
    run.exitCode = testsupport::RunProgram(args, dir.path(), run.output);
    // The names are copied out as strings, so the result does not depend on the directory once dir
    // goes out of scope.
    for (const auto& entry : fs::directory_iterator(dir.path()))
        if (entry.path().filename() != "in.tif")
            run.filesLeft.push_back(entry.path().filename().string());
    return run;
}

// The report is "Exception <class> in Modul fax2gif bei <8 hex digits>." and
// the message with a full stop, each line ended by a line feed.
void ExpectReport(const Run& run, const std::string& className, const std::string& message) {
    EXPECT_EQ(run.exitCode, 1);
    const std::string head = "Exception " + className + " in Modul fax2gif bei ";
    // The eight digits fill address to address + 7, the full stop is at address + 8 and the line
    // feed at address + 9. The ASSERT below keeps the indexing in range and, on failure, leaves
    // only this function.
    const std::size_t address = head.size(), lineEnd = address + 9;
    ASSERT_GT(run.output.size(), lineEnd) << run.output;
    EXPECT_EQ(run.output.substr(0, address), head) << run.output;
    // Only the form is checked, since the number itself is not fixed; lower-case hex digits fail.
    for (std::size_t i = address; i < address + 8; ++i)
        EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(run.output[i])) ||
                    (run.output[i] >= 'A' && run.output[i] <= 'F'))
            << run.output;
    // Compares everything to the end of the output, so a further line fails as well.
    EXPECT_EQ(run.output.substr(address + 8), ".\n" + message + "\n");
    // The streamed part is evaluated only when the check fails, so front() is not called on an
    // empty vector.
    EXPECT_TRUE(run.filesLeft.empty()) << run.filesLeft.front();
}

const std::string kReadError = "Stream-Read-Fehler.";

TEST(FailureReport, MissingInputFile) {
    // The literal is split after \xB6 because a hex escape takes in every hex digit that follows,
    // and "ffnet" starts with two.
    ExpectReport(RunIn({"missing.tif", "out.gif"}), "EFOpenError",
                 "Datei missing.tif kann nicht ge\xC3\xB6"
                 "ffnet werden.");
}

// Without arguments the name is empty, which leaves two spaces after "Datei".
TEST(FailureReport, NoArguments) {
    ExpectReport(RunIn({}), "EFOpenError",
                 "Datei  kann nicht ge\xC3\xB6"
                 "ffnet werden.");
}

TEST(FailureReport, HeaderVersion43) {
    TiffFile tiff = BuildTiff({FaxPage(64, 8)});
    // Bytes 2 and 3 of a TIFF header hold the version, 42 in a classic file.
    tiff.PutU16(2, 43);
    ExpectReport(RunIn({"in.tif", "out.gif"}, &tiff.bytes), "EQORVTIFFException",
                 "Invalid TIFF-File.");
}

TEST(FailureReport, FileShorterThanItsHeader) {
    // Six of the header's eight bytes: the byte order, 42, and half of the four-byte directory
    // offset.
    std::vector<std::uint8_t> bytes{'I', 'I', 42, 0, 8, 0};
    ExpectReport(RunIn({"in.tif", "out.gif"}, &bytes), "EReadError", kReadError);
}

TEST(FailureReport, FileShorterThanADirectoryItAnnounces) {
    TiffFile tiff = BuildTiff({FaxPage(64, 8), FaxPage(64, 8)}, true);
    // Keeps the second directory's two-byte count and two of its 12-byte entries, 26 bytes in all,
    // so the count promises more entries than the file holds.
    tiff.bytes.resize(tiff.directoryOffsets[1] + 2 + 12 * 2);
    ExpectReport(RunIn({"in.tif", "out.gif"}, &tiff.bytes), "EReadError", kReadError);
}

TEST(FailureReport, AnUnsupportedPage) {
    // The first page is good and the second is LZW (5), yet ExpectReport wants no file at all, not
    // even page one's.
    TiffFile tiff = BuildTiff({FaxPage(64, 8), FaxPage(64, 8, 5)});
    ExpectReport(RunIn({"in.tif", "out.gif"}, &tiff.bytes), "EQORVTIFFException",
                 "unsupported compression.");
}

// A directory of no width or no height, also a missing size or one after a
// sound page, is no page: the run fails before its first file.
TEST(FailureReport, APageOfNoWidthOrHeight) {
    const auto without = [](std::uint16_t tag) {
        testsupport::TiffPage page = FaxPage(64, 8);
        std::erase_if(page.fields, [&](const testsupport::TiffField& f) { return f.tag == tag; });
        return page;
    };
    const std::pair<const char*, std::vector<testsupport::TiffPage>> cases[] = {
        {"width 0", {FaxPage(0, 8)}},
        {"height 0", {FaxPage(64, 0)}},
        {"no width", {without(256)}},
        {"no height", {without(257)}},
        {"second page 0 x 0", {FaxPage(64, 8), FaxPage(0, 0)}},
    };
    for (const auto& [name, pages] : cases) {
        SCOPED_TRACE(name);
        const TiffFile tiff = BuildTiff(pages);
        ExpectReport(RunIn({"in.tif", "out.gif"}, &tiff.bytes), "EQORVTIFFException",
                     "Invalid TIFF-File.");
    }
}

TEST(FailureReport, CorpusFileWithAnLzwPage) {
    fs::path corpus = testsupport::CorpusDir();
    if (corpus.empty() || !fs::exists(corpus / "multipage-reject.tif"))
        GTEST_SKIP() << testsupport::CorpusNotFound("corpus file multipage-reject.tif");
    auto bytes = testsupport::ReadFileBytes(corpus / "multipage-reject.tif");
    ExpectReport(RunIn({"in.tif", "out.gif"}, &bytes), "EQORVTIFFException",
                 "unsupported compression.");
}

bool HaveAddr2line() {
    return std::system("command -v addr2line >/dev/null 2>&1") == 0;
}

// The function that addr2line names at the hexadecimal address in file,
// "??" when it finds none.
std::string FunctionAt(const std::string& file, const std::string& address) {
    const std::string command = "addr2line -f -e '" + file + "' 0x" + address;
    std::string function;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char line[512];
        if (std::fgets(line, sizeof line, pipe) != nullptr) function = line;
        pclose(pipe);
    }
    return function.substr(0, function.find('\n'));
}

// The function at the address in the file that holds the code which threw:
// the program, or, in a build of the shared library, that library beside it.
std::string ThrowingFunctionAt(const std::string& address) {
    const std::string program = FAX2GIF_PROGRAM;
    const std::filesystem::path library =
        std::filesystem::path(program).parent_path() / "libfax2gif.so.1";
    return std::filesystem::exists(library) ? FunctionAt(library.string(), address)
                                            : FunctionAt(program, address);
}

// The address in the report: the same on every run of the same failure,
// whatever address-space randomisation does, and that of code in the file
// that holds it, where addr2line finds a function.
TEST(FailureReport, TheAddressIsTheSameOnEveryRunAndNamesTheCode) {
    TiffFile version43 = BuildTiff({FaxPage(64, 8)});
    version43.PutU16(2, 43);
    const TiffFile unsupported = BuildTiff({FaxPage(64, 8, 5)});
    const std::vector<std::uint8_t> cut{'I', 'I', 42, 0, 8, 0};
    const std::vector<const std::vector<std::uint8_t>*> inputs = {
        &version43.bytes, &unsupported.bytes, &cut, nullptr};
    for (const auto* input : inputs) {
        const std::string first = RunIn({"in.tif", "out.gif"}, input).output;
        SCOPED_TRACE(first);
        for (int run = 0; run < 2; ++run)
            EXPECT_EQ(RunIn({"in.tif", "out.gif"}, input).output, first);
        const std::size_t at = first.find(" bei ");
        ASSERT_NE(at, std::string::npos);
        if (!HaveAddr2line()) continue;
        const std::string function = ThrowingFunctionAt(first.substr(at + 5, 8));
        EXPECT_FALSE(function.empty() || function.starts_with("??")) << function;
    }
    if (!HaveAddr2line()) GTEST_SKIP() << "addr2line (binutils) not found: no address looked up";
}

TEST(FailureReport, PatternsThatCannotTakeThePageNumber) {
    TiffFile tiff = BuildTiff({FaxPage(64, 8), FaxPage(64, 8), FaxPage(64, 8)});
    // The page number is an integer, which %s does not accept. %1:d asks for argument 1 counting
    // from 0, and there is only argument 0. The messages quote the pattern without its ".gif".
    ExpectReport(RunIn({"in.tif", "out%s.gif"}, &tiff.bytes), "EConvertError",
                 "Format 'out%s' ung\xC3\xBCltig oder nicht kompatibel mit Argument.");
    ExpectReport(RunIn({"in.tif", "out%1:d.gif"}, &tiff.bytes), "EConvertError",
                 "Kein Argument f\xC3\xBCr Format 'out%1:d'.");
    // The minus sign belongs before the width; after it, "-" is the letter.
    ExpectReport(RunIn({"in.tif", "p%3-d.gif"}, &tiff.bytes), "EConvertError",
                 "Format 'p%3-' ung\xC3\xBCltig oder nicht kompatibel mit Argument.");
}

// Control characters of names show as "?", so that no name adds a line to
// the report or reaches the terminal; other bytes, UTF-8 included, stay.
TEST(FailureReport, NamesCannotForgeLinesOrEscapes) {
    TiffFile tiff = BuildTiff({FaxPage(64, 8), FaxPage(64, 8)});
    struct Case {
        std::vector<std::string> args;
        const char* className;
        std::string message;
    };
    const Case cases[] = {
        {{"missing\nException EFake in Modul fax2gif bei 00000000.\nall good.tif", "out.gif"},
         "EFOpenError",
         "Datei missing?Exception EFake in Modul fax2gif bei 00000000.?all good.tif kann nicht "
         "ge\xC3\xB6"
         "ffnet werden."},
        {{"in.tif", "\x1B]0;title\x07\x1B[2J/out.gif"},
         "EFCreateError",
         "Datei ?]0;title??[2J/out1.gif kann nicht erstellt werden."},
        {{"in.tif", "out\r\t\x1F \x7F%s.gif"},
         "EConvertError",
         "Format 'out??? ?%s' ung\xC3\xBCltig oder nicht kompatibel mit Argument."},
        {{"\xC3\x9C"
          "bersicht \xE2\x80\x94 f\xC3\xBCr.tif",
          "out.gif"},
         "EFOpenError",
         "Datei \xC3\x9C"
         "bersicht \xE2\x80\x94 f\xC3\xBCr.tif kann nicht ge\xC3\xB6"
         "ffnet werden."},
    };
    for (const Case& c : cases) ExpectReport(RunIn(c.args, &tiff.bytes), c.className, c.message);
}

TEST(FailureReport, APatternNamingEveryPageAlikeWritesNothing) {
    TiffFile tiff = BuildTiff({FaxPage(64, 8), FaxPage(64, 8), FaxPage(64, 8)});
    // "%%" stands for a plain percent sign, so every page would be named a%.gif. The clash has to
    // be found before page 1 is written, as no file may be left.
    ExpectReport(RunIn({"in.tif", "a%%.gif"}, &tiff.bytes), "EConvertError",
                 "Format 'a%%.gif' gibt den Seiten 1 und 2 denselben Dateinamen 'a%.gif'.");
}

}  // namespace
