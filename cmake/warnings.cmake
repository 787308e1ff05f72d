# Warnings for our own targets only (third-party code is built with its own flags).
function(vessik_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wno-missing-field-initializers)
  # GCC 12's optimiser reports false -Wrestrict / -Warray-bounds inside libstdc++'s own
  # std::string and std::pair code (GCC bugs 105329, 105651); they bury real warnings.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(${target} PRIVATE -Wno-restrict -Wno-array-bounds)
  endif()
endfunction()
# vessik_core_library(<name> <sources...>): a portable static library (no <windows.h>),
# built in both trees, with src/ as its include root. vessik-tool links every one.
function(vessik_core_library name)
  add_library(${name} STATIC ${ARGN})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC vessik_third_party)
  vessik_warnings(${name})
  set_property(GLOBAL APPEND PROPERTY VESSIK_CORE_LIBS ${name})
endfunction()
