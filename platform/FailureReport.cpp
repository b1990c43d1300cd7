#include "platform/FailureReport.h"

#include <fax2gif/fax2gif.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <new>

#include "platform/CodeAddress.h"
#include "platform/Exceptions.h"
#include "platform/SysUtils.h"

namespace fax2gif {

namespace {
// Writes the whole text to standard output. A reader that has gone makes
// the write fail, not end the process: SIGPIPE is ignored meanwhile.
void WriteToStandardOutput(const std::string& text) {
    struct sigaction ignore {
    }, previous{};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore, &previous);
    std::fflush(stdout);
    std::size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(STDOUT_FILENO, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    ::sigaction(SIGPIPE, &previous, nullptr);
}
}  // namespace

// Control characters (below 0x20, and DEL) shown as "?": a name with a line
// break or a terminal escape sequence cannot add lines to the report or
// reach the terminal. Every other byte, UTF-8 included, stays.
std::string ShownInReport(std::string text) {
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    return text;
}

std::string ReportedMessage(const std::string& message) {
    std::string text = ShownInReport(message);
    if (!message.empty() && message.back() != '.') text += '.';
    return text;
}

std::string FormatFailureReport(const std::string& className, const std::string& module,
                                unsigned long address, const std::string& message) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "%08lX", address & 0xFFFFFFFFul);
    return "Exception " + ShownInReport(className) + " in Modul " + ShownInReport(module) +
           " bei " + hex + ".\n" + ReportedMessage(message) + "\n";
}

int RunWithFailureReport(const std::string& programPath, const std::function<void()>& body) {
    std::string module = ExtractFileName(programPath);
    std::string report;
    // The failure's code address as the program's file gives it, so that
    // the report is the same on every run.
    const auto here = reinterpret_cast<std::uintptr_t>(&RunWithFailureReport);
    try {
        body();
        return 0;
    } catch (const Exception& e) {
        report =
            FormatFailureReport(e.ClassName(), module, LinkTimeAddress(e.Address()), e.Message());
    } catch (const ConversionError& e) {
        report = e.Report(programPath);
    } catch (const std::bad_alloc&) {
        report = FormatFailureReport("EOutOfMemory", module, LinkTimeAddress(here),
                                     PlatformText::OutOfMemory);
    } catch (const std::exception& e) {
        report = FormatFailureReport("Exception", module, LinkTimeAddress(here), e.what());
    }
    WriteToStandardOutput(report);
    return 1;
}

}  // namespace fax2gif
