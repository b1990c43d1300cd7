# cmake --install: the program, its manual page, the core library with its
# headers, and a CMake package so that other programs can say
#   find_package(fax2gif)  ...  target_link_libraries(app PRIVATE fax2gif::core)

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

install(TARGETS fax2gif RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS fax2gif_core EXPORT fax2gif-targets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
# Every header of the library folders: the chief headers include the others.
install(DIRECTORY platform tiff fax gif driver
  DESTINATION ${FAX2GIF_INSTALL_INCLUDEDIR}
  FILES_MATCHING PATTERN "*.h")
install(FILES fax2gif.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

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
