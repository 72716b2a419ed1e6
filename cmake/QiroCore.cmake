# qiro_core_library(<name> DEPS <targets...>)
# A static core library made of every .cpp in the calling folder, so that adding a file
# needs no edit here. Headers are included as "<folder>/<file>.h" from the top.
function(qiro_core_library name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}")
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
endfunction()
