# The installed layout, assembled in <build>/pack after every build of the Windows tree:
#   pack/<the five programs>.exe
#   pack/_internal/<folder id>/...   shipped data of each program (data/<folder id> in the source)
# The programs recognise this layout by the _internal folder beside them; the demo and the
# end-to-end tests run from here.
set(VESSIK_PACK_DIR ${CMAKE_BINARY_DIR}/pack)
set(VESSIK_FOLDER_IDS buff_tracker party_overlay map_overlay hotkey_overlay overlay_pack)
# Programs that draw with the shipped font get their own copy (each data folder stands alone).
set(VESSIK_FONT_USERS buff_tracker party_overlay map_overlay hotkey_overlay)

get_property(VESSIK_PROGRAM_TARGETS GLOBAL PROPERTY VESSIK_PROGRAM_TARGETS)
set(stage_commands COMMAND ${CMAKE_COMMAND} -E make_directory ${VESSIK_PACK_DIR}/_internal)
foreach(t ${VESSIK_PROGRAM_TARGETS})
  list(APPEND stage_commands COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:${t}> ${VESSIK_PACK_DIR}/)
endforeach()
foreach(id ${VESSIK_FOLDER_IDS})
  list(APPEND stage_commands COMMAND ${CMAKE_COMMAND} -E make_directory ${VESSIK_PACK_DIR}/_internal/${id})
  if(EXISTS ${PROJECT_SOURCE_DIR}/data/${id})
    list(APPEND stage_commands COMMAND ${CMAKE_COMMAND} -E copy_directory ${PROJECT_SOURCE_DIR}/data/${id} ${VESSIK_PACK_DIR}/_internal/${id})
  endif()
endforeach()
if(EXISTS ${PROJECT_SOURCE_DIR}/data/fonts/DejaVuSans.ttf)
  foreach(id ${VESSIK_FONT_USERS})
    list(APPEND stage_commands COMMAND ${CMAKE_COMMAND} -E copy_if_different
         ${PROJECT_SOURCE_DIR}/data/fonts/DejaVuSans.ttf ${VESSIK_PACK_DIR}/_internal/${id}/fonts/DejaVuSans.ttf)
  endforeach()
endif()
add_custom_target(stage_pack ALL ${stage_commands} COMMENT "Assembling the installed layout in ${VESSIK_PACK_DIR}" VERBATIM)
if(VESSIK_PROGRAM_TARGETS)
  add_dependencies(stage_pack ${VESSIK_PROGRAM_TARGETS})
endif()
