/*
 * Builds the failure texts and records where each exception was constructed, for the top-level
 * report to print.
 */
#include "platform/Exceptions.h"

namespace fax2gif {

// Level 0 is this constructor's own return address, so the recorded address lies in the calling
// code; inlining the constructor would change what it captures.
Exception::Exception(std::string message)
    : message_(std::move(message)),
      address_(reinterpret_cast<std::uintptr_t>(
          __builtin_extract_return_addr(__builtin_return_address(0)))) {}

namespace PlatformText {
std::string OpenError(const std::string& path) {
    return "Datei " + path + " kann nicht geöffnet werden";
}
std::string CreateError(const std::string& path) {
    return "Datei " + path + " kann nicht erstellt werden";
}
std::string AssignError(const std::string& source, const std::string& dest) {
    return source + " kann nicht zu " + dest + " zugewiesen werden";
}
}  // namespace PlatformText

void RaiseOutOfMemory() {
    throw EOutOfMemory(PlatformText::OutOfMemory);
}

}  // namespace fax2gif
