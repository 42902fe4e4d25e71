# Shared by the two MinGW-w64 toolchains: VELK_MINGW_TRIPLE names the compilers. The -posix
# compilers are the ones whose C++ runtime has std::mutex and std::thread; everything is linked
# statically, so that the programs and the DLL import only Windows' own DLLs.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_C_COMPILER ${VELK_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VELK_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${VELK_MINGW_TRIPLE}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${VELK_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
# Test discovery and the tests themselves run the programs under Wine.
find_program(VELK_WINE wine REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${VELK_WINE})
# GoogleTest, nlohmann-json, CLI11 and fmt, which Debian has for Linux only, come in through the
# small package files beside this one.
set(GTest_DIR ${CMAKE_CURRENT_LIST_DIR}/packages/GTest CACHE PATH "GoogleTest for MinGW-w64")
set(nlohmann_json_DIR ${CMAKE_CURRENT_LIST_DIR}/packages/nlohmann_json CACHE PATH "nlohmann-json")
set(CLI11_DIR ${CMAKE_CURRENT_LIST_DIR}/packages/CLI11 CACHE PATH "CLI11")
set(fmt_DIR ${CMAKE_CURRENT_LIST_DIR}/packages/fmt CACHE PATH "fmt, header-only")
