# vessik_program_version(<folder id> <namespace>)
#   A program's version, set once in its shipped version file data/<folder id>/version.txt
#   (one line `<KEY> = "x.y.z"`, which the pack also reads). It becomes the interface
#   library <folder id>_version, whose header "<folder id>/version.hpp" holds
#   vessik::<namespace>::PROGRAM_VERSION for the program's log line and report, and the
#   version resource of the program's executable (vessik_add_program FOLDER_ID).
function(vessik_program_version id namespace)
  set(version_file ${PROJECT_SOURCE_DIR}/data/${id}/version.txt)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${version_file})
  file(STRINGS ${version_file} version_line REGEX "^[A-Z_]+[ \t]*=[ \t]*\"[0-9]+\\.[0-9]+\\.[0-9]+\"" LIMIT_COUNT 1)
  if(NOT version_line MATCHES "\"([0-9]+\\.[0-9]+\\.[0-9]+)\"")
    message(FATAL_ERROR "${version_file}: no line KEY = \"x.y.z\"")
  endif()
  set(version ${CMAKE_MATCH_1})
  set(dir ${CMAKE_BINARY_DIR}/generated)
  file(CONFIGURE OUTPUT ${dir}/${id}/version.hpp CONTENT
"#pragma once
// Generated from data/${id}/version.txt.
#include <string_view>

namespace vessik::${namespace} {
inline constexpr std::string_view PROGRAM_VERSION = \"${version}\";
}
" @ONLY)
  add_library(${id}_version INTERFACE)
  target_include_directories(${id}_version INTERFACE ${dir})
  set_property(GLOBAL PROPERTY VESSIK_VERSION_${id} ${version})
endfunction()
