# The WebAssembly module of the npm package (js/): the C API of
# fax2gif_c.h over memory, as a standalone .wasm that the package's own
# loader instantiates. Signal handling and file output are not reached from
# the C API, so the linker leaves them out; the program and its tests are
# not built here.
if(NOT EMSCRIPTEN)
  message(FATAL_ERROR "FAX2GIF_WASM needs emscripten: configure with emcmake cmake")
endif()
find_program(FAX2GIF_NODE node REQUIRED)
find_program(FAX2GIF_WASM_OPT wasm-opt REQUIRED)

set_target_properties(fax2gif PROPERTIES EXCLUDE_FROM_ALL ON)

# What JavaScript calls: the C API, and malloc/free to pass bytes in.
set(FAX2GIF_WASM_EXPORTS
  fax2gif_converter_new fax2gif_converter_free fax2gif_convert
  fax2gif_error_class fax2gif_error_message fax2gif_file_name fax2gif_version
  malloc free)
list(TRANSFORM FAX2GIF_WASM_EXPORTS PREPEND _ OUTPUT_VARIABLE FAX2GIF_WASM_SYMBOLS)
list(JOIN FAX2GIF_WASM_SYMBOLS "," FAX2GIF_WASM_SYMBOLS)

add_executable(fax2gif_module js/module/Module.cpp)
target_link_libraries(fax2gif_module PRIVATE fax2gif_core)
set_target_properties(fax2gif_module PROPERTIES OUTPUT_NAME fax2gif-linked SUFFIX .wasm)
# No entry point and no JavaScript glue; the memory grows with the pages,
# and the table grows by the one entry the loader adds for its GIF sink.
target_link_options(fax2gif_module PRIVATE
  --no-entry -sSTANDALONE_WASM=1 -sFILESYSTEM=0
  -sALLOW_MEMORY_GROWTH=1 -sALLOW_TABLE_GROWTH=1
  -sEXPORTED_FUNCTIONS=${FAX2GIF_WASM_SYMBOLS})

# Emscripten adds exports of its own run time (stack helpers, setThrew,
# __errno_location). They are removed, with the code only they reached, so
# that the module offers the C API alone.
set(FAX2GIF_WASM_FILE ${PROJECT_BINARY_DIR}/fax2gif.wasm)
add_custom_command(OUTPUT ${FAX2GIF_WASM_FILE}
  COMMAND ${FAX2GIF_NODE} ${PROJECT_SOURCE_DIR}/js/scripts/keep-exports.mjs
          $<TARGET_FILE:fax2gif_module> ${FAX2GIF_WASM_FILE}.trimmed
          memory __indirect_function_table _initialize ${FAX2GIF_WASM_EXPORTS}
  COMMAND ${FAX2GIF_WASM_OPT} --all-features --remove-unused-module-elements
          ${FAX2GIF_WASM_FILE}.trimmed -o ${FAX2GIF_WASM_FILE}
  COMMAND ${CMAKE_COMMAND} -E remove ${FAX2GIF_WASM_FILE}.trimmed
  DEPENDS fax2gif_module ${PROJECT_SOURCE_DIR}/js/scripts/keep-exports.mjs
  VERBATIM)
add_custom_target(fax2gif_wasm ALL DEPENDS ${FAX2GIF_WASM_FILE})
