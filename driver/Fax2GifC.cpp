// The library's C entry points over the C++ ones. Every exception ends
// here: a failure becomes FAX2GIF_FAILED with its class and message kept in
// the converter as the failure report prints them, a sink's stop becomes
// FAX2GIF_STOPPED.

#include <fax2gif/fax2gif.h>
#include <fax2gif/fax2gif_c.h>

#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "platform/FailureReport.h"

struct fax2gif_converter {
    std::string errorClass;
    std::string errorMessage;
};

namespace {

// Thrown from the sink when it answers non-zero.
struct TStopRequest {};

// Runs body for a converter: its failure is kept there and answered as a
// status. Nothing escapes, whatever body throws.
template <typename Body>
int Guarded(fax2gif_converter* converter, Body&& body) noexcept {
    try {
        converter->errorClass.clear();
        converter->errorMessage.clear();
        return body();
    } catch (const TStopRequest&) {
        return FAX2GIF_STOPPED;
    } catch (const fax2gif::ConversionError& e) {
        try {
            converter->errorClass = fax2gif::ShownInReport(e.ClassName());
            converter->errorMessage = fax2gif::ReportedMessage(e.Message());
        } catch (...) {
            converter->errorClass.clear();
            converter->errorMessage.clear();
        }
    } catch (...) {
        // Only a failure to allocate the texts themselves gets here.
        converter->errorClass.clear();
        converter->errorMessage.clear();
    }
    return FAX2GIF_FAILED;
}

fax2gif::GifSet SetOf(int set) {
    if (set != FAX2GIF_FULL_SIZE && set != FAX2GIF_SMALL)
        throw fax2gif::ConversionError("Exception", "set " + std::to_string(set) + " is unknown",
                                       reinterpret_cast<std::uintptr_t>(&fax2gif_file_name));
    return static_cast<fax2gif::GifSet>(set);
}

}  // namespace

extern "C" {

fax2gif_converter* fax2gif_converter_new(void) {
    try {
        return std::make_unique<fax2gif_converter>().release();
    } catch (...) {
        return nullptr;
    }
}

void fax2gif_converter_free(fax2gif_converter* converter) {
    std::unique_ptr<fax2gif_converter> owned(converter);
}

int fax2gif_convert(fax2gif_converter* converter, const unsigned char* tiff, size_t size,
                    fax2gif_gif_sink sink, void* context, int* page_count) {
    if (page_count != nullptr) *page_count = 0;
    if (converter == nullptr) return FAX2GIF_FAILED;
    return Guarded(converter, [&] {
        const std::span<const std::uint8_t> bytes(tiff, tiff != nullptr ? size : 0);
        const int pages = fax2gif::ConvertTiff(
            bytes, [&](int page, fax2gif::GifSet set, std::span<const std::uint8_t> gif) {
                if (sink != nullptr &&
                    sink(context, page, static_cast<int>(set), gif.data(), gif.size()) != 0)
                    throw TStopRequest{};
            });
        if (page_count != nullptr) *page_count = pages;
        return FAX2GIF_OK;
    });
}

const char* fax2gif_error_class(const fax2gif_converter* converter) {
    return converter != nullptr ? converter->errorClass.c_str() : "";
}

const char* fax2gif_error_message(const fax2gif_converter* converter) {
    return converter != nullptr ? converter->errorMessage.c_str() : "";
}

int fax2gif_file_name(fax2gif_converter* converter, const char* pattern, int page_count, int page,
                      int set, char* buffer, size_t capacity, size_t* length) {
    if (length != nullptr) *length = 0;
    if (converter == nullptr) return FAX2GIF_FAILED;
    return Guarded(converter, [&] {
        const std::string name =
            fax2gif::GifFileName(pattern != nullptr ? pattern : "", page_count, page, SetOf(set));
        if (length != nullptr) *length = name.size();
        if (buffer != nullptr && name.size() < capacity)
            std::memcpy(buffer, name.c_str(), name.size() + 1);
        return FAX2GIF_OK;
    });
}

const char* fax2gif_version(void) {
    return fax2gif::Version();
}

}  // extern "C"
