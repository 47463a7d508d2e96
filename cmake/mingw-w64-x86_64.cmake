# Cross-building the Windows program with Debian's mingw-w64 (posix threads: std::thread needs them).
# WENDRA_WINDOWS_DEPS is the folder of the static Windows libraries (tools/build-windows-deps.sh).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(triple x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${triple}-g++-posix)
set(CMAKE_RC_COMPILER ${triple}-windres)

# Visible to the compiler checks too, which read this file again in their own projects.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES WENDRA_WINDOWS_DEPS)
if(NOT WENDRA_WINDOWS_DEPS AND DEFINED ENV{WENDRA_WINDOWS_DEPS})
  set(WENDRA_WINDOWS_DEPS $ENV{WENDRA_WINDOWS_DEPS})
endif()

set(CMAKE_FIND_ROOT_PATH /usr/${triple} ${WENDRA_WINDOWS_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config answers for the Windows libraries only.
set(ENV{PKG_CONFIG_LIBDIR} ${WENDRA_WINDOWS_DEPS}/lib/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")

# One self-contained program file: no libstdc++, libgcc or winpthread DLLs beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Tests run under Wine (64-bit loader: the `wine` wrapper asks for 32-bit support).
find_program(WENDRA_WINE64 NAMES wine64 PATHS /usr/lib/wine NO_DEFAULT_PATH)
find_program(WENDRA_WINE64 NAMES wine64)
if(WENDRA_WINE64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${WENDRA_WINE64})
endif()
