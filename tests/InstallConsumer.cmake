# Installs the build into a fresh prefix, checks the installed files, builds
# examples/consumer (a C++ and a C program) against the installed library
# through its CMake package and through pkg-config, at the compilers'
# default standards, and checks that each program writes the files the
# installed fax2gif program writes, for examples/fax.tif and every file of
# the corpus folder $FAX_CORPUS or CORPUS (when given).
#
# Variables: BUILD_DIR, SOURCE_DIR, WORK_DIR, GENERATOR, C_COMPILER,
# CXX_COMPILER, BUILD_TYPE, the installed folders BINDIR, LIBDIR,
# INCLUDEDIR, MANDIR, DOCDIR relative to the prefix, SHARED (the library is
# shared), SOVERSION, PKG_CONFIG (the pkg-config program; empty leaves that
# build out) and CORPUS.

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
    "${LIBDIR}/cmake/fax2gif/fax2gif-config-version.cmake"
    "${LIBDIR}/pkgconfig/fax2gif.pc" "${LIBDIR}/pkgconfig/fax2gif-c.pc"
    "${DOCDIR}/LICENSE" "${DOCDIR}/NEWS")
  expect_file("${prefix}/${installed}")
endforeach()
# The public headers and nothing else.
file(GLOB_RECURSE headers RELATIVE "${prefix}/${INCLUDEDIR}" "${prefix}/${INCLUDEDIR}/*")
if(NOT headers STREQUAL "fax2gif/fax2gif.h;fax2gif/fax2gif_c.h")
  message(FATAL_ERROR "installed headers other than the public ones: ${headers}")
endif()
if(SHARED)
  expect_file("${prefix}/${LIBDIR}/libfax2gif.so.${SOVERSION}")
else()
  expect_file("${prefix}/${LIBDIR}/libfax2gif.a")
endif()

set(inputs "${SOURCE_DIR}/examples/fax.tif")
if(NOT "$ENV{FAX_CORPUS}" STREQUAL "")
  set(CORPUS "$ENV{FAX_CORPUS}")
endif()
if(CORPUS AND IS_DIRECTORY "${CORPUS}")
  file(GLOB corpus_files "${CORPUS}/*.tif" "${CORPUS}/*.tiff" "${CORPUS}/*.TIF")
  list(APPEND inputs ${corpus_files})
else()
  message(STATUS "no corpus folder given: only examples/fax.tif is converted")
endif()

# Runs a program on every input into a folder of its own; answers the
# exit codes and the files written with their hashes, one line each.
function(convert_all program how result)
  set(listing "")
  foreach(input IN LISTS inputs)
    get_filename_component(name "${input}" NAME_WE)
    set(folder "${out}/${how}/${name}")
    file(MAKE_DIRECTORY "${folder}")
    execute_process(COMMAND "${CMAKE_COMMAND}" -E env "LD_LIBRARY_PATH=${prefix}/${LIBDIR}"
      "${program}" "${input}" "${folder}/page.gif" RESULT_VARIABLE rc OUTPUT_QUIET ERROR_QUIET)
    string(APPEND listing "${name}: exit ${rc}\n")
    file(GLOB gifs RELATIVE "${folder}" "${folder}/*")
    list(SORT gifs)
    foreach(gif IN LISTS gifs)
      file(SHA256 "${folder}/${gif}" hash)
      string(APPEND listing "${name}/${gif} ${hash}\n")
    endforeach()
  endforeach()
  set(${result} "${listing}" PARENT_SCOPE)
endfunction()

convert_all("${prefix}/${BINDIR}/fax2gif" program expected)

function(expect_same_files program how)
  convert_all("${program}" "${how}" listing)
  if(NOT listing STREQUAL expected)
    file(WRITE "${WORK_DIR}/${how}.txt" "${listing}")
    file(WRITE "${WORK_DIR}/program.txt" "${expected}")
    message(FATAL_ERROR "${how} writes other files than the program: compare "
      "${WORK_DIR}/${how}.txt with ${WORK_DIR}/program.txt")
  endif()
endfunction()

# The consumer sees only the prefix, never the source tree; no standard is
# asked for but what the package's target carries.
run("${CMAKE_COMMAND}" -S "${SOURCE_DIR}/examples/consumer" -B "${consumer}"
  -G "${GENERATOR}" "-DCMAKE_C_COMPILER=${C_COMPILER}" "-DCMAKE_CXX_COMPILER=${CXX_COMPILER}"
  "-DCMAKE_BUILD_TYPE=${BUILD_TYPE}" "-DCMAKE_PREFIX_PATH=${prefix}")
run("${CMAKE_COMMAND}" --build "${consumer}" --config "${BUILD_TYPE}")
foreach(program fax2gif-convert fax2gif-convert-c)
  find_program(built_${program} ${program} PATHS "${consumer}" "${consumer}/${BUILD_TYPE}"
    NO_DEFAULT_PATH NO_CACHE)
  if(NOT built_${program})
    message(FATAL_ERROR "the consumer build made no ${program} program")
  endif()
  expect_same_files("${built_${program}}" "cmake-${program}")
endforeach()

# The target's name before this release still links.
set(old_name "${WORK_DIR}/old-name")
file(MAKE_DIRECTORY "${old_name}")
file(WRITE "${old_name}/CMakeLists.txt" "cmake_minimum_required(VERSION 3.20)
project(old_name LANGUAGES CXX)
find_package(fax2gif 1.1 REQUIRED)
add_executable(old-name ${SOURCE_DIR}/examples/consumer/convert.cpp)
target_link_libraries(old-name PRIVATE fax2gif::core)
")
run("${CMAKE_COMMAND}" -S "${old_name}" -B "${old_name}/build" -G "${GENERATOR}"
  "-DCMAKE_CXX_COMPILER=${CXX_COMPILER}" "-DCMAKE_BUILD_TYPE=${BUILD_TYPE}"
  "-DCMAKE_PREFIX_PATH=${prefix}")
run("${CMAKE_COMMAND}" --build "${old_name}/build" --config "${BUILD_TYPE}")

# pkg-config, with the prefix moved to where this test installed.
function(pkg_config_flags module result)
  execute_process(COMMAND "${PKG_CONFIG}" "--define-variable=prefix=${prefix}" --cflags --libs
    ${module} RESULT_VARIABLE rc OUTPUT_VARIABLE flags ERROR_VARIABLE flags
    OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "pkg-config --cflags --libs ${module} failed:\n${flags}")
  endif()
  separate_arguments(flags UNIX_COMMAND "${flags}")
  set(${result} ${flags} PARENT_SCOPE)
endfunction()

if(PKG_CONFIG)
  set(ENV{PKG_CONFIG_PATH} "${prefix}/${LIBDIR}/pkgconfig")
  pkg_config_flags(fax2gif cxx_flags)
  run("${CXX_COMPILER}" -o "${WORK_DIR}/convert-pc" "${SOURCE_DIR}/examples/consumer/convert.cpp"
    ${cxx_flags})
  expect_same_files("${WORK_DIR}/convert-pc" pkg-config-cxx)
  pkg_config_flags(fax2gif-c c_flags)
  run("${C_COMPILER}" -o "${WORK_DIR}/convert-c-pc" "${SOURCE_DIR}/examples/consumer/convert.c"
    ${c_flags})
  expect_same_files("${WORK_DIR}/convert-c-pc" pkg-config-c)
else()
  message(STATUS "pkg-config not found: the consumers are not built through it")
endif()
file(REMOVE_RECURSE "${WORK_DIR}")
