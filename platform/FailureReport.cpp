#include "platform/FailureReport.h"

#include <cstdio>
#include <new>

#include "platform/Exceptions.h"
#include "platform/SysUtils.h"

namespace fax2gif {

std::string FormatFailureReport(const std::string& className, const std::string& module,
                                unsigned long address, const std::string& message) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "%08lX", address & 0xFFFFFFFFul);
    std::string text =
        "Exception " + className + " in Modul " + module + " bei " + hex + ".\n" + message;
    if (!message.empty() && message.back() != '.') text += '.';
    return text + "\n";
}

int RunWithFailureReport(const std::string& programPath, const std::function<void()>& body) {
    std::string module = ExtractFileName(programPath);
    std::string report;
    try {
        body();
        return 0;
    } catch (const Exception& e) {
        report = FormatFailureReport(e.ClassName(), module, e.Address(), e.Message());
    } catch (const std::bad_alloc&) {
        report = FormatFailureReport("EOutOfMemory", module,
                                     reinterpret_cast<unsigned long>(&RunWithFailureReport),
                                     PlatformText::OutOfMemory);
    } catch (const std::exception& e) {
        report = FormatFailureReport(
            "Exception", module, reinterpret_cast<unsigned long>(&RunWithFailureReport), e.what());
    }
    std::fwrite(report.data(), 1, report.size(), stdout);
    std::fflush(stdout);
    return 1;
}

}  // namespace fax2gif
