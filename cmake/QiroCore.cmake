# The core's parts, bottom first. Each may include and link only the parts it names in
# USES, so dependencies run one way: base <- otp <- vault <- transfer, and qr <- base.
set(QIRO_CORE_PARTS base otp vault transfer qr)

# qiro_core_library(<name> USES <parts...> DEPS <targets...>)
# A static core library made of every .cpp in the calling folder and its subfolders (one
# reader per app in transfer/import/, say), so that adding a file
# needs no edit here. Headers are included as "<folder>/<file>.h" from the top. A file
# that includes a header of a part not in USES stops the configuration.
function(qiro_core_library name)
  cmake_parse_arguments(ARG "" "" "USES;DEPS" ${ARGN})
  cmake_path(GET CMAKE_CURRENT_SOURCE_DIR FILENAME own)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  file(GLOB_RECURSE headers CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
  foreach(file IN LISTS sources headers)
    file(STRINGS "${file}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[a-z_]+/")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^[^\"]*\"([a-z_]+)/.*" "\\1" part "${line}")
      if(part IN_LIST QIRO_CORE_PARTS AND NOT part STREQUAL own AND NOT part IN_LIST ARG_USES)
        message(FATAL_ERROR "${file} includes ${part}/, which ${own}/ does not use")
      endif()
    endforeach()
  endforeach()
  list(TRANSFORM ARG_USES PREPEND qiro_ OUTPUT_VARIABLE parts)
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}")
  target_link_libraries(${name} PUBLIC ${parts} ${ARG_DEPS})
endfunction()
