#pragma once
// The top-level failure report: any failure that leaves the program body is
// written to standard output as
//   Exception <class> in Modul <program> bei <8 hex digits>.
//   <message>[.]
// and the process ends with exit code 1.

#include <functional>
#include <string>

namespace fax2gif {

// Runs body; answers 0 when it returns and 1 after printing the report,
// also when standard output cannot take it.
int RunWithFailureReport(const std::string& programPath, const std::function<void()>& body);

// A text as the report shows it: control characters as "?".
std::string ShownInReport(std::string text);
// The message as the report's second line shows it, without the line end:
// shown as above, with a full stop added unless it is empty or ends in one.
std::string ReportedMessage(const std::string& message);

// The report text for a failure of the given class, message and address.
// Control characters in the texts (from names within the message) show as
// "?", so that the report is always two lines.
std::string FormatFailureReport(const std::string& className, const std::string& module,
                                unsigned long address, const std::string& message);

}  // namespace fax2gif
