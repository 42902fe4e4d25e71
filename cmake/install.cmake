# What `cmake --install` puts under the prefix besides the targets' own rules: the CMake
# package (find_package(velk600) -> velk600::velk600) and the pkg-config file velk600.pc.
# Every path in them is relative to the installed file, so the prefix may be moved.
include(CMakePackageConfigHelpers)

set(velk_package_dir "${CMAKE_INSTALL_LIBDIR}/cmake/velk600")
install(EXPORT velk600-targets NAMESPACE velk600:: FILE velk600Targets.cmake
        DESTINATION "${velk_package_dir}")
configure_package_config_file("${CMAKE_CURRENT_LIST_DIR}/velk600Config.cmake.in"
                              "${PROJECT_BINARY_DIR}/velk600Config.cmake"
                              INSTALL_DESTINATION "${velk_package_dir}")
write_basic_package_version_file("${PROJECT_BINARY_DIR}/velk600ConfigVersion.cmake"
                                 COMPATIBILITY SameMajorVersion)
install(FILES "${PROJECT_BINARY_DIR}/velk600Config.cmake"
              "${PROJECT_BINARY_DIR}/velk600ConfigVersion.cmake"
        DESTINATION "${velk_package_dir}")

# From lib/pkgconfig (or lib/<arch>/pkgconfig) up to the prefix: one ".." per folder.
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
  message(FATAL_ERROR "CMAKE_INSTALL_LIBDIR must be relative to the prefix for a movable install")
endif()
cmake_path(RELATIVE_PATH CMAKE_INSTALL_PREFIX BASE_DIRECTORY
           "${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/pkgconfig" OUTPUT_VARIABLE VELK_PC_TO_PREFIX)
string(REGEX REPLACE "/$" "" VELK_PC_TO_PREFIX "${VELK_PC_TO_PREFIX}")
configure_file("${CMAKE_CURRENT_LIST_DIR}/velk600.pc.in" "${PROJECT_BINARY_DIR}/velk600.pc" @ONLY)
install(FILES "${PROJECT_BINARY_DIR}/velk600.pc" DESTINATION "${CMAKE_INSTALL_LIBDIR}/pkgconfig")
