# The libraries of the Windows build: the static mingw-w64 builds of tools/build-windows-deps.sh
# (WENDRA_WINDOWS_DEPS), the header-only ones taken from the build machine, GoogleTest from source.
if(NOT WENDRA_WINDOWS_DEPS OR NOT EXISTS ${WENDRA_WINDOWS_DEPS}/lib)
  message(FATAL_ERROR "WENDRA_WINDOWS_DEPS must name the folder that tools/build-windows-deps.sh printed")
endif()

# The Win32 API's wide-character forms; no min/max macros in the way of std::min and std::max.
add_compile_definitions(UNICODE _UNICODE NOMINMAX)

# Header-only JSON: a copy of the machine's headers, so no Linux include folder reaches the compiler.
set(windows_headers ${CMAKE_BINARY_DIR}/windows-headers)
file(COPY /usr/include/nlohmann DESTINATION ${windows_headers})
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
set_target_properties(nlohmann_json::nlohmann_json PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${windows_headers})

# curl's own package file carries its static link needs (Winsock, Schannel's crypt32, ...).
find_package(CURL CONFIG REQUIRED PATHS ${WENDRA_WINDOWS_DEPS} NO_DEFAULT_PATH)
# It names brotli's common part before the decoder, which a static link needs after it.
set_property(TARGET CURL::libcurl APPEND PROPERTY INTERFACE_LINK_LIBRARIES ${WENDRA_WINDOWS_DEPS}/lib/libbrotlicommon.a)

# ICU's common library with its stub data library: the case mappings need no data file.
add_library(ICU::uc STATIC IMPORTED)
set_target_properties(ICU::uc PROPERTIES
  IMPORTED_LOCATION ${WENDRA_WINDOWS_DEPS}/lib/libsicuuc.a
  INTERFACE_INCLUDE_DIRECTORIES ${WENDRA_WINDOWS_DEPS}/include
  INTERFACE_COMPILE_DEFINITIONS U_STATIC_IMPLEMENTATION
  INTERFACE_LINK_LIBRARIES "${WENDRA_WINDOWS_DEPS}/lib/libsicudt.a;advapi32")

pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
pkg_check_modules(BROTLI REQUIRED IMPORTED_TARGET libbrotlienc libbrotlidec)
# The static decoder and encoder need the common part after them on the link line.
target_link_libraries(PkgConfig::BROTLI INTERFACE ${WENDRA_WINDOWS_DEPS}/lib/libbrotlicommon.a)
# libsodium's static build on Windows wants its own define in every user.
target_compile_definitions(PkgConfig::SODIUM INTERFACE SODIUM_STATIC)

if(WENDRA_TESTS)
  # The suites list their tests under Wine when ctest runs, not at build time.
  set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  foreach(library gtest gtest_main gmock gmock_main)
    if(NOT TARGET GTest::${library})
      add_library(GTest::${library} ALIAS ${library})
    endif()
  endforeach()
endif()
