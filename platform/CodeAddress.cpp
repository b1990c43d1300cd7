#include "platform/CodeAddress.h"

#if !defined(__EMSCRIPTEN__)
#include <link.h>
#endif

#include <cstddef>

namespace fax2gif {

#if defined(__EMSCRIPTEN__)

// WebAssembly code is not loaded at an address of its own: there is no
// load bias to take away.
std::uintptr_t LinkTimeAddress(std::uintptr_t address) {
    return address;
}

#else

namespace {
struct TSearch {
    std::uintptr_t address;
    std::uintptr_t found;
};

// Takes the load bias of the image with a loaded segment that holds the
// address; stops the walk there.
int FindImage(dl_phdr_info* info, std::size_t, void* data) {
    auto& search = *static_cast<TSearch*>(data);
    for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& segment = info->dlpi_phdr[i];
        if (segment.p_type != PT_LOAD) continue;
        const std::uintptr_t start = info->dlpi_addr + segment.p_vaddr;
        if (search.address >= start && search.address - start < segment.p_memsz) {
            search.found = search.address - info->dlpi_addr;
            return 1;
        }
    }
    return 0;
}
}  // namespace

std::uintptr_t LinkTimeAddress(std::uintptr_t address) {
    TSearch search{address, address};
    dl_iterate_phdr(FindImage, &search);
    return search.found;
}

#endif

}  // namespace fax2gif
