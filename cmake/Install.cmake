# cmake --install: the program, its manual page, the library libfax2gif
# with its public headers, a CMake package so that other programs can say
#   find_package(fax2gif 1.1)  ...  target_link_libraries(app PRIVATE fax2gif::fax2gif)
# pkg-config files (fax2gif for C++ callers, fax2gif-c for C callers), and
# the license and news under share/doc/fax2gif (FAX2GIF_INSTALL_DOCS).

include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(FAX2GIF_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/fax2gif)

add_library(fax2gif::fax2gif ALIAS libfax2gif)
set_target_properties(libfax2gif PROPERTIES EXPORT_NAME fax2gif)
target_include_directories(libfax2gif PUBLIC $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
# The C++ header needs C++20; users of the package get it with the target.
target_compile_features(libfax2gif PUBLIC cxx_std_20)
# A sanitized library cannot be linked without the sanitizer run time.
if(FAX2GIF_SANITIZE)
  target_link_options(libfax2gif INTERFACE -fsanitize=address,undefined)
endif()

# The shared library: a SONAME that changes with the major version, and only
# the public API exported, under the version node of cmake/fax2gif.map.
if(BUILD_SHARED_LIBS)
  set(FAX2GIF_SYMBOL_MAP ${PROJECT_SOURCE_DIR}/cmake/fax2gif.map)
  set_target_properties(libfax2gif PROPERTIES
    VERSION ${PROJECT_VERSION}
    SOVERSION ${PROJECT_VERSION_MAJOR}
    VISIBILITY_INLINES_HIDDEN ON
    LINK_DEPENDS ${FAX2GIF_SYMBOL_MAP})
  target_link_options(libfax2gif PRIVATE
    "LINKER:--version-script=${FAX2GIF_SYMBOL_MAP}" "LINKER:--no-undefined")
  # Installed into a folder of its own, the program finds the library
  # beside it; in the system's library folders it needs no RUNPATH.
  list(FIND CMAKE_CXX_IMPLICIT_LINK_DIRECTORIES "${CMAKE_INSTALL_FULL_LIBDIR}" FAX2GIF_SYSTEM_LIBDIR)
  if(FAX2GIF_SYSTEM_LIBDIR EQUAL -1)
    file(RELATIVE_PATH FAX2GIF_BIN_TO_LIB
      ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBDIR})
    set_target_properties(fax2gif PROPERTIES INSTALL_RPATH "$ORIGIN/${FAX2GIF_BIN_TO_LIB}")
  endif()
endif()

install(TARGETS fax2gif RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS libfax2gif EXPORT fax2gif-targets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${FAX2GIF_PUBLIC_HEADERS} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/fax2gif)
install(FILES fax2gif.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
if(FAX2GIF_INSTALL_DOCS)
  install(FILES LICENSE NEWS DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()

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

# pkg-config: the configured prefix, absolute, as distributions expect;
# cmake --install --prefix elsewhere needs a configure with that prefix.
# C++ callers get -std=c++20, which a C compiler refuses: C callers use
# fax2gif-c.
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
  set(FAX2GIF_PC_LIBDIR ${CMAKE_INSTALL_LIBDIR})
else()
  set(FAX2GIF_PC_LIBDIR "\${prefix}/${CMAKE_INSTALL_LIBDIR}")
endif()
if(IS_ABSOLUTE "${CMAKE_INSTALL_INCLUDEDIR}")
  set(FAX2GIF_PC_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR})
else()
  set(FAX2GIF_PC_INCLUDEDIR "\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}")
endif()
# A static library needs the C++ runtime, also in a C program.
set(FAX2GIF_PC_LIBS_EXTRA "")
if(NOT BUILD_SHARED_LIBS)
  set(FAX2GIF_PC_LIBS_EXTRA " -lstdc++ -lm")
endif()
if(FAX2GIF_SANITIZE)
  string(APPEND FAX2GIF_PC_LIBS_EXTRA " -fsanitize=address,undefined")
endif()
set(FAX2GIF_PC_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
foreach(pc fax2gif fax2gif-c)
  configure_file(cmake/${pc}.pc.in ${CMAKE_CURRENT_BINARY_DIR}/${pc}.pc @ONLY)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/${pc}.pc DESTINATION ${FAX2GIF_PC_DIR})
endforeach()
