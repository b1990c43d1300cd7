# Installs the build into a fresh prefix, checks the installed files, builds
# examples/consumer against the installed library through its CMake package
# and through pkg-config, and checks that each build writes the same GIF as
# the installed program does for the first page of examples/fax.tif.
#
# Variables: BUILD_DIR, SOURCE_DIR, WORK_DIR, GENERATOR, CXX_COMPILER,
# BUILD_TYPE, the installed folders BINDIR, LIBDIR, INCLUDEDIR, MANDIR,
# DOCDIR relative to the prefix, SHARED (the library is shared), SOVERSION,
# and PKG_CONFIG (the pkg-config program; empty leaves that build out).

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    list(JOIN ARGN " " shown)
    message(FATAL_ERROR "failed (${rc}): ${shown}\n${out}")
  endif()
endfunction()

function(expect_file path)
  if(NOT EXISTS "${path}")
    message(FATAL_ERROR "not installed: ${path}")
  endif()
endfunction()

set(prefix "${WORK_DIR}/prefix")
set(consumer "${WORK_DIR}/consumer")
set(out "${WORK_DIR}/out")
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${out}")

run("${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${prefix}" --config "${BUILD_TYPE}")

foreach(installed
    "${BINDIR}/fax2gif" "${MANDIR}/man1/fax2gif.1"
    "${INCLUDEDIR}/fax2gif/tiff/TIFFImage.h" "${INCLUDEDIR}/fax2gif/gif/GIFImage.h"
    "${INCLUDEDIR}/fax2gif/platform/PictureFormats.h" "${INCLUDEDIR}/fax2gif/platform/SysUtils.h"
    "${INCLUDEDIR}/fax2gif/gif/SubBlockWriter.h"
    "${LIBDIR}/cmake/fax2gif/fax2gif-config-version.cmake"
    "${LIBDIR}/pkgconfig/fax2gif.pc" "${DOCDIR}/LICENSE" "${DOCDIR}/NEWS")
  expect_file("${prefix}/${installed}")
endforeach()
# Headers only the library's own sources include stay private.
if(EXISTS "${prefix}/${INCLUDEDIR}/fax2gif/driver/ChangesShrink.h")
  message(FATAL_ERROR "a private header is installed: driver/ChangesShrink.h")
endif()
if(SHARED)
  expect_file("${prefix}/${LIBDIR}/libfax2gif_core.so.${SOVERSION}")
endif()

set(fax "${SOURCE_DIR}/examples/fax.tif")
# The installed program names page 1 page.gif or page1.gif, by page count.
run("${prefix}/${BINDIR}/fax2gif" "${fax}" "${out}/page.gif")
set(program_page "${out}/page1.gif")
if(NOT EXISTS "${program_page}")
  set(program_page "${out}/page.gif")
endif()
file(SHA256 "${program_page}" program_hash)

# Runs a consumer program on the example fax and compares its GIF with the
# program's.
function(expect_same_gif first_page how)
  set(gif "${out}/library-${how}.gif")
  run("${CMAKE_COMMAND}" -E env "LD_LIBRARY_PATH=${prefix}/${LIBDIR}" "${first_page}" "${fax}" "${gif}")
  file(SHA256 "${gif}" library_hash)
  if(NOT library_hash STREQUAL program_hash)
    message(FATAL_ERROR "the consumer built through ${how} writes a GIF unlike ${program_page}")
  endif()
endfunction()

# The consumer sees only the prefix, never the source tree.
run("${CMAKE_COMMAND}" -S "${SOURCE_DIR}/examples/consumer" -B "${consumer}"
  -G "${GENERATOR}" "-DCMAKE_CXX_COMPILER=${CXX_COMPILER}" "-DCMAKE_BUILD_TYPE=${BUILD_TYPE}"
  "-DCMAKE_PREFIX_PATH=${prefix}")
run("${CMAKE_COMMAND}" --build "${consumer}" --config "${BUILD_TYPE}")
find_program(first_page first-page PATHS "${consumer}" "${consumer}/${BUILD_TYPE}" NO_DEFAULT_PATH)
if(NOT first_page)
  message(FATAL_ERROR "the consumer build made no first-page program")
endif()
expect_same_gif("${first_page}" cmake)

if(PKG_CONFIG)
  set(ENV{PKG_CONFIG_PATH} "${prefix}/${LIBDIR}/pkgconfig")
  execute_process(COMMAND "${PKG_CONFIG}" --cflags --libs fax2gif
    RESULT_VARIABLE rc OUTPUT_VARIABLE flags ERROR_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "pkg-config --cflags --libs fax2gif failed:\n${flags}")
  endif()
  separate_arguments(flags UNIX_COMMAND "${flags}")
  run("${CXX_COMPILER}" -std=c++20 -o "${WORK_DIR}/first-page-pc"
    "${SOURCE_DIR}/examples/consumer/main.cpp" ${flags})
  expect_same_gif("${WORK_DIR}/first-page-pc" pkg-config)
else()
  message(STATUS "pkg-config not found: the consumer is not built through it")
endif()
file(REMOVE_RECURSE "${WORK_DIR}")
