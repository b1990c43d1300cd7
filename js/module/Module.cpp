// The WebAssembly module exports the C API of fax2gif_c.h and nothing of
// its own. Its loader (js/fax2gif.mjs) reads pointers and sizes as 32-bit
// numbers, which holds for wasm32 only.
#include <cstddef>

static_assert(sizeof(void*) == 4 && sizeof(std::size_t) == 4,
              "the JavaScript loader reads 32-bit pointers and sizes");
