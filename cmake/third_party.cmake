# Third-party code, all from Debian packages:
#   GoogleTest  - built from /usr/src/googletest for both builds
#   nlohmann-json, stb - header only; exposed through a private include folder so the
#                        cross build never sees the rest of the host's /usr/include
#   zlib        - zlib1g-dev natively, libz-mingw-w64-dev for Windows
set(VESSIK_THIRD_PARTY_INCLUDE ${CMAKE_BINARY_DIR}/third_party/include)
file(MAKE_DIRECTORY ${VESSIK_THIRD_PARTY_INCLUDE})
foreach(dir nlohmann stb fmt)
  if(NOT EXISTS ${VESSIK_THIRD_PARTY_INCLUDE}/${dir})
    file(CREATE_LINK /usr/include/${dir} ${VESSIK_THIRD_PARTY_INCLUDE}/${dir} SYMBOLIC)
  endif()
endforeach()

add_library(vessik_third_party INTERFACE)
target_include_directories(vessik_third_party SYSTEM INTERFACE ${VESSIK_THIRD_PARTY_INCLUDE})
# fmt is used header-only so both builds get the same code without a cross-built library.
target_compile_definitions(vessik_third_party INTERFACE FMT_HEADER_ONLY)

# Windows does not ship zlib1.dll (Wine does, which would hide its absence in every test), so
# the Windows programs carry zlib inside them.
if(WIN32)
  set(ZLIB_USE_STATIC_LIBS ON)
  # A tree configured before this kept the import library in its cache: look again.
  if(ZLIB_LIBRARY_RELEASE MATCHES "\\.dll\\.a$")
    unset(ZLIB_LIBRARY_RELEASE CACHE)
  endif()
endif()
find_package(ZLIB REQUIRED)

set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)

if(NOT WIN32)
  find_package(benchmark REQUIRED)
endif()
