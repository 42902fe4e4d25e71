# CLI11 for the cross builds: Debian's header-only library through a folder of the build tree
# that holds only it (see nlohmann_json).
if(NOT TARGET CLI11::CLI11)
  set(velk_cli11_include ${CMAKE_BINARY_DIR}/cross-include/CLI11)
  file(MAKE_DIRECTORY ${velk_cli11_include})
  file(CREATE_LINK /usr/include/CLI ${velk_cli11_include}/CLI SYMBOLIC)
  add_library(CLI11::CLI11 INTERFACE IMPORTED GLOBAL)
  set_target_properties(CLI11::CLI11 PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${velk_cli11_include})
endif()
set(CLI11_FOUND TRUE)
