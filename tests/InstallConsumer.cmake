# Installs the build into a fresh prefix, builds examples/consumer against the
# installed package and checks that it writes the same GIF as the installed
# program does for the first page of examples/fax.tif.
#
# Variables: BUILD_DIR, SOURCE_DIR, WORK_DIR, GENERATOR, CXX_COMPILER,
# BUILD_TYPE, and the installed folders BINDIR, LIBDIR, INCLUDEDIR, MANDIR
# relative to the prefix.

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

expect_file("${prefix}/${BINDIR}/fax2gif")
expect_file("${prefix}/${MANDIR}/man1/fax2gif.1")
expect_file("${prefix}/${INCLUDEDIR}/fax2gif/tiff/TIFFImage.h")
expect_file("${prefix}/${INCLUDEDIR}/fax2gif/gif/GIFImage.h")
expect_file("${prefix}/${LIBDIR}/cmake/fax2gif/fax2gif-config-version.cmake")

# The consumer sees only the prefix, never the source tree.
run("${CMAKE_COMMAND}" -S "${SOURCE_DIR}/examples/consumer" -B "${consumer}"
  -G "${GENERATOR}" "-DCMAKE_CXX_COMPILER=${CXX_COMPILER}" "-DCMAKE_BUILD_TYPE=${BUILD_TYPE}"
  "-DCMAKE_PREFIX_PATH=${prefix}")
run("${CMAKE_COMMAND}" --build "${consumer}" --config "${BUILD_TYPE}")
find_program(first_page first-page PATHS "${consumer}" "${consumer}/${BUILD_TYPE}" NO_DEFAULT_PATH)
if(NOT first_page)
  message(FATAL_ERROR "the consumer build made no first-page program")
endif()

set(fax "${SOURCE_DIR}/examples/fax.tif")
run("${first_page}" "${fax}" "${out}/library.gif")
file(READ "${out}/library.gif" signature LIMIT 6 HEX)
if(NOT signature STREQUAL "474946383761")  # "GIF87a"
  message(FATAL_ERROR "library.gif starts with the bytes ${signature}, not GIF87a")
endif()

# The installed program names page 1 page.gif or page1.gif, by page count.
run("${prefix}/${BINDIR}/fax2gif" "${fax}" "${out}/page.gif")
set(program_page "${out}/page1.gif")
if(NOT EXISTS "${program_page}")
  set(program_page "${out}/page.gif")
endif()
file(SHA256 "${out}/library.gif" library_hash)
file(SHA256 "${program_page}" program_hash)
if(NOT library_hash STREQUAL program_hash)
  message(FATAL_ERROR "the consumer's GIF differs from the program's ${program_page}")
endif()
file(REMOVE_RECURSE "${WORK_DIR}")
