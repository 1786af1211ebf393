# 32-bit Windows from Debian: i686-w64-mingw32 with the posix thread model (std::thread and
# std::mutex need it), everything linked statically so no MinGW DLL travels beside the exe.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(VARNIX_HOST i686-w64-mingw32)
set(CMAKE_C_COMPILER   ${VARNIX_HOST}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VARNIX_HOST}-g++-posix)
set(CMAKE_RC_COMPILER  ${VARNIX_HOST}-windres)
set(CMAKE_AR           ${VARNIX_HOST}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB       ${VARNIX_HOST}-ranlib CACHE FILEPATH "")

# The dependencies that scripts/setup cross-builds live outside the repository.
if(NOT DEFINED VARNIX_DEPS_PREFIX)
  if(DEFINED ENV{VARNIX_DEPS})
    set(VARNIX_DEPS_PREFIX "$ENV{VARNIX_DEPS}/prefix")
  else()
    set(VARNIX_DEPS_PREFIX "$ENV{HOME}/.cache/varnix-deps/prefix")
  endif()
endif()
set(VARNIX_DEPS_PREFIX "${VARNIX_DEPS_PREFIX}" CACHE PATH "Cross-built dependencies")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VARNIX_DEPS_PREFIX)

set(CMAKE_FIND_ROOT_PATH /usr/${VARNIX_HOST} ${VARNIX_DEPS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Static archives over import libraries (libz.a, not libz.dll.a).
set(ZLIB_USE_STATIC_LIBS ON)
set(OPENSSL_USE_STATIC_LIBS ON)

# Test programs (ctest, try_run) run under Wine.
get_filename_component(_varnix_repo "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR ${_varnix_repo}/scripts/wine-run)
