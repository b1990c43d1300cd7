#pragma once
// Exception classes of the platform layer. Every failure carries the name of
// its class and a message; the top-level report prints both together with
// the address at which the failure was raised.

#include <cstdint>
#include <exception>
#include <string>

namespace fax2gif {

class Exception : public std::exception {
public:
    explicit Exception(std::string message);
    ~Exception() override = default;

    const std::string& Message() const noexcept { return message_; }
    const char* what() const noexcept override { return message_.c_str(); }
    virtual const char* ClassName() const noexcept { return "Exception"; }
    // Code address that raised the failure, for the report.
    std::uintptr_t Address() const noexcept { return address_; }

private:
    std::string message_;
    std::uintptr_t address_;
};

// Declares an exception class that only adds its name.
#define FAX2GIF_EXCEPTION_CLASS(Name, Base)                               \
    class Name : public Base {                                            \
    public:                                                               \
        using Base::Base;                                                 \
        const char* ClassName() const noexcept override { return #Name; } \
    }

FAX2GIF_EXCEPTION_CLASS(EStreamError, Exception);
FAX2GIF_EXCEPTION_CLASS(EFileStreamError, EStreamError);
FAX2GIF_EXCEPTION_CLASS(EFOpenError, EFileStreamError);
FAX2GIF_EXCEPTION_CLASS(EFCreateError, EFileStreamError);
FAX2GIF_EXCEPTION_CLASS(EFilerError, EStreamError);
FAX2GIF_EXCEPTION_CLASS(EReadError, EFilerError);
FAX2GIF_EXCEPTION_CLASS(EWriteError, EFilerError);
FAX2GIF_EXCEPTION_CLASS(EConvertError, Exception);
FAX2GIF_EXCEPTION_CLASS(EHeapException, Exception);
FAX2GIF_EXCEPTION_CLASS(EOutOfMemory, EHeapException);
FAX2GIF_EXCEPTION_CLASS(EInvalidGraphic, Exception);
FAX2GIF_EXCEPTION_CLASS(EInvalidOperation, Exception);

// Fixed texts of the platform's own failures.
namespace PlatformText {
inline constexpr const char* ReadError = "Stream-Read-Fehler";
inline constexpr const char* WriteError = "Stream-Schreibfehler";
inline constexpr const char* OutOfMemory = "Zu wenig Arbeitsspeicher";
std::string OpenError(const std::string& path);    // Datei %s kann nicht geöffnet werden
std::string CreateError(const std::string& path);  // Datei %s kann nicht erstellt werden
std::string AssignError(const std::string& source, const std::string& dest);
}  // namespace PlatformText

[[noreturn]] void RaiseOutOfMemory();

}  // namespace fax2gif
