# fmt for the cross builds: Debian's headers in fmt's header-only form (its compiled library is
# built for Linux only), through a folder of the build tree that holds only them.
if(NOT TARGET fmt::fmt)
  set(velk_fmt_include ${CMAKE_BINARY_DIR}/cross-include/fmt)
  file(MAKE_DIRECTORY ${velk_fmt_include})
  file(CREATE_LINK /usr/include/fmt ${velk_fmt_include}/fmt SYMBOLIC)
  add_library(fmt::fmt INTERFACE IMPORTED GLOBAL)
  set_target_properties(fmt::fmt PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${velk_fmt_include}
                                            INTERFACE_COMPILE_DEFINITIONS FMT_HEADER_ONLY=1)
endif()
set(fmt_FOUND TRUE)
