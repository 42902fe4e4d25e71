# nlohmann-json for the cross builds: the header-only library Debian installs, reached through a
# folder of the build tree that holds only it (adding /usr/include itself would put the Linux C
# library's headers before MinGW-w64's).
if(NOT TARGET nlohmann_json::nlohmann_json)
  set(velk_json_include ${CMAKE_BINARY_DIR}/cross-include/nlohmann_json)
  file(MAKE_DIRECTORY ${velk_json_include})
  file(CREATE_LINK /usr/include/nlohmann ${velk_json_include}/nlohmann SYMBOLIC)
  add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED GLOBAL)
  set_target_properties(nlohmann_json::nlohmann_json PROPERTIES
                        INTERFACE_INCLUDE_DIRECTORIES ${velk_json_include})
endif()
set(nlohmann_json_FOUND TRUE)
