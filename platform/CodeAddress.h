#pragma once
// Code addresses as they stand in the program's files.

#include <cstdint>

namespace fax2gif {

// The address of code as the file of its image (the program or a shared
// library) gives it: the image's link-time base plus the code's offset
// into the image, that is the address at which it runs less the image's
// load bias. It is the same on every run, whatever address-space
// randomisation did, and addr2line finds the code at it. An address in no
// loaded image is answered as it is.
std::uintptr_t LinkTimeAddress(std::uintptr_t address);

}  // namespace fax2gif
