#include "platform/CodeAddress.h"

#include <link.h>

namespace fax2gif {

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

}  // namespace fax2gif
