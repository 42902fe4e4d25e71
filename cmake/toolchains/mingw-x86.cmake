# 32-bit Windows with MinGW-w64 (i686-w64-mingw32-*-posix). Doubles are computed in SSE2, as in
# the 64-bit and Linux builds, not in the x87 unit's 80-bit registers, so that every build
# gives the same doubles to the bit.
set(CMAKE_SYSTEM_PROCESSOR x86)
set(VELK_MINGW_TRIPLE i686-w64-mingw32)
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse")
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
