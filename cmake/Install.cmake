# cmake --install: the program, its manual page, the core library with the
# headers a caller needs, a CMake package so that other programs can say
#   find_package(fax2gif 1.1)  ...  target_link_libraries(app PRIVATE fax2gif::core)
# a pkg-config file, and the license and news under share/doc/fax2gif.

include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(FAX2GIF_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/fax2gif)
# Headers keep their folders (include "tiff/TIFFImage.h"), below a folder of
# their own so that names like "platform/Bitmap.h" clash with nothing.
set(FAX2GIF_INSTALL_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/fax2gif)

add_library(fax2gif::core ALIAS fax2gif_core)
set_target_properties(fax2gif_core PROPERTIES EXPORT_NAME core)
target_include_directories(fax2gif_core PUBLIC
  $<INSTALL_INTERFACE:${FAX2GIF_INSTALL_INCLUDEDIR}>)
# The headers need C++20; users of the package get it with the target.
target_compile_features(fax2gif_core PUBLIC cxx_std_20)
# A sanitized library cannot be linked without the sanitizer run time.
if(FAX2GIF_SANITIZE)
  target_link_options(fax2gif_core INTERFACE -fsanitize=address,undefined)
endif()

# The shared library: a SONAME that changes with the major version, and only
# the names in the namespace fax2gif exported (cmake/fax2gif.map).
if(BUILD_SHARED_LIBS)
  set(FAX2GIF_SYMBOL_MAP ${PROJECT_SOURCE_DIR}/cmake/fax2gif.map)
  set_target_properties(fax2gif_core PROPERTIES
    VERSION ${PROJECT_VERSION}
    SOVERSION ${PROJECT_VERSION_MAJOR}
    POSITION_INDEPENDENT_CODE ON
    VISIBILITY_INLINES_HIDDEN ON
    LINK_DEPENDS ${FAX2GIF_SYMBOL_MAP})
  target_link_options(fax2gif_core PRIVATE
    "LINKER:--version-script=${FAX2GIF_SYMBOL_MAP}" "LINKER:--no-undefined")
  # The installed program finds the library beside it in any prefix;
  # packagers who install to the system's folders may build with
  # -DCMAKE_SKIP_INSTALL_RPATH=ON.
  file(RELATIVE_PATH FAX2GIF_BIN_TO_LIB
    ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBDIR})
  set_target_properties(fax2gif PROPERTIES INSTALL_RPATH "$ORIGIN/${FAX2GIF_BIN_TO_LIB}")
endif()

# The headers a caller needs: these and every project header they include,
# followed to the end. A header none of them reaches stays private.
set(FAX2GIF_PUBLIC_HEADERS
  tiff/TIFFImage.h tiff/TIFFConsts.h gif/GIFImage.h gif/SubBlockWriter.h fax/TIFFDECODER2.h
  driver/Conversion.h driver/PageRescaling.h
  platform/Streams.h platform/FailureReport.h platform/PictureFormats.h platform/SysUtils.h)

function(fax2gif_include_closure out)
  set(todo ${ARGN})
  set(seen)
  while(todo)
    list(POP_FRONT todo header)
    if(header IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${header})
    file(STRINGS ${PROJECT_SOURCE_DIR}/${header} includes REGEX "^#include \"")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^#include \"([^\"]+)\".*" "\\1" included "${line}")
      if(EXISTS ${PROJECT_SOURCE_DIR}/${included})
        list(APPEND todo ${included})
      endif()
    endforeach()
  endwhile()
  list(SORT seen)
  set(${out} ${seen} PARENT_SCOPE)
endfunction()
fax2gif_include_closure(FAX2GIF_INSTALLED_HEADERS ${FAX2GIF_PUBLIC_HEADERS})
# The closure changes when an include line does.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${FAX2GIF_INSTALLED_HEADERS})

install(TARGETS fax2gif RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS fax2gif_core EXPORT fax2gif-targets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
foreach(header IN LISTS FAX2GIF_INSTALLED_HEADERS)
  get_filename_component(folder ${header} DIRECTORY)
  install(FILES ${header} DESTINATION ${FAX2GIF_INSTALL_INCLUDEDIR}/${folder})
endforeach()
install(FILES fax2gif.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES LICENSE NEWS DESTINATION ${CMAKE_INSTALL_DOCDIR})

install(EXPORT fax2gif-targets NAMESPACE fax2gif::
  DESTINATION ${FAX2GIF_INSTALL_CMAKEDIR})
configure_package_config_file(cmake/fax2gif-config.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/fax2gif-config.cmake
  INSTALL_DESTINATION ${FAX2GIF_INSTALL_CMAKEDIR})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/fax2gif-config-version.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES
  ${CMAKE_CURRENT_BINARY_DIR}/fax2gif-config.cmake
  ${CMAKE_CURRENT_BINARY_DIR}/fax2gif-config-version.cmake
  DESTINATION ${FAX2GIF_INSTALL_CMAKEDIR})

# pkg-config: paths relative to the .pc file, so that the install can be
# moved or made with cmake --install --prefix.
set(FAX2GIF_PC_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}" OR IS_ABSOLUTE "${CMAKE_INSTALL_INCLUDEDIR}")
  set(FAX2GIF_PC_PREFIX ${CMAKE_INSTALL_PREFIX})
  set(FAX2GIF_PC_LIBDIR ${CMAKE_INSTALL_FULL_LIBDIR})
  set(FAX2GIF_PC_INCLUDEDIR ${CMAKE_INSTALL_FULL_INCLUDEDIR}/fax2gif)
else()
  file(RELATIVE_PATH FAX2GIF_PC_PREFIX /prefix/${FAX2GIF_PC_DIR} /prefix)
  string(REGEX REPLACE "/$" "" FAX2GIF_PC_PREFIX "${FAX2GIF_PC_PREFIX}")
  set(FAX2GIF_PC_PREFIX "\${pcfiledir}/${FAX2GIF_PC_PREFIX}")
  set(FAX2GIF_PC_LIBDIR "\${prefix}/${CMAKE_INSTALL_LIBDIR}")
  set(FAX2GIF_PC_INCLUDEDIR "\${prefix}/${FAX2GIF_INSTALL_INCLUDEDIR}")
endif()
set(FAX2GIF_PC_LIBS_EXTRA "")
if(FAX2GIF_SANITIZE)
  set(FAX2GIF_PC_LIBS_EXTRA " -fsanitize=address,undefined")
endif()
configure_file(cmake/fax2gif.pc.in ${CMAKE_CURRENT_BINARY_DIR}/fax2gif.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/fax2gif.pc DESTINATION ${FAX2GIF_PC_DIR})
