# Each library makes its own headers, and only them, includable as "<folder>/<name>.hpp": an include
# root of its own in the build tree holds a link to its folder, or links to the listed headers where
# the folder also holds other libraries. The root is public, so the library's dependants see it and
# nothing else does: a header of a library one does not link to is not found.

# wendra_include_root(<out-var> <name> <folder> [HEADERS <file>...]): makes the root
# ${CMAKE_BINARY_DIR}/include/<name> and puts its path into <out-var>.
function(wendra_include_root out name folder)
  cmake_parse_arguments(ROOT "" "" "HEADERS" ${ARGN})
  set(root ${CMAKE_BINARY_DIR}/include/${name})
  set(linked ${root}/${folder})
  get_filename_component(parent ${linked} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  # A link is removed, never followed: the source folder stays as it is.
  file(REMOVE_RECURSE ${linked})
  if(ROOT_HEADERS)
    file(MAKE_DIRECTORY ${linked})
    foreach(header IN LISTS ROOT_HEADERS)
      get_filename_component(header_name ${header} NAME)
      file(CREATE_LINK ${header} ${linked}/${header_name} SYMBOLIC)
    endforeach()
  else()
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder} ${linked} SYMBOLIC)
  endif()
  set(${out} ${root} PARENT_SCOPE)
endfunction()

# wendra_library_headers(<target> <folder> [HEADERS <file>...]): the target's own include root.
function(wendra_library_headers target folder)
  wendra_include_root(root ${target} ${folder} ${ARGN})
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE ${root})
  else()
    target_include_directories(${target} PUBLIC ${root})
  endif()
endfunction()
