# vessik_program_version(<folder id> <namespace> <x.y.z>)
#   A program's version, set once in its folder's CMakeLists.txt. It becomes the interface
#   library <folder id>_version, whose header "<folder id>/version.hpp" holds
#   vessik::<namespace>::PROGRAM_VERSION for the program's log line and report, and the
#   version resource of the program's executable (vessik_add_program FOLDER_ID).
function(vessik_program_version id namespace version)
  set(dir ${CMAKE_BINARY_DIR}/generated)
  file(CONFIGURE OUTPUT ${dir}/${id}/version.hpp CONTENT
"#pragma once
// Generated from the version set in src/${id}/CMakeLists.txt.
#include <string_view>

namespace vessik::${namespace} {
inline constexpr std::string_view PROGRAM_VERSION = \"${version}\";
}
" @ONLY)
  add_library(${id}_version INTERFACE)
  target_include_directories(${id}_version INTERFACE ${dir})
  set_property(GLOBAL PROPERTY VESSIK_VERSION_${id} ${version})
endfunction()
