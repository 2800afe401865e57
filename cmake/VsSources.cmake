# vs_collect_sources(OUT dir...) gathers the .cpp files below each folder,
# leaving out the two program entry points and tool commands.
function(vs_collect_sources out)
  set(result)
  foreach(dir ${ARGN})
    file(GLOB_RECURSE found CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp)
    foreach(f ${found})
      if(f MATCHES "/(velstrom|velpatch)_main\\.cpp$" OR f MATCHES "/tools/cmd/")
        continue()
      endif()
      list(APPEND result ${f})
    endforeach()
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# vs_add_layer(NAME DIRS dir... [BELOW lib...]) makes the static library
# vs_NAME of every .cpp below the folders (a file added to a folder joins its
# layer by itself) and links it to the layers below it, and only those. A
# folder with no sources yet gives an interface library, so the layers above
# can name it already.
#
# Static libraries alone let an upward call slip through when the object that
# defines the symbol happens to be pulled in by someone else, so each layer
# also gets layercheck_NAME: every object of the layer linked whole against
# the layers below it. A call that runs up a layer is an undefined symbol there
# and fails the build.
function(vs_add_layer name)
  cmake_parse_arguments(L "" "" "DIRS;BELOW" ${ARGN})
  vs_collect_sources(srcs ${L_DIRS})
  if(srcs)
    add_library(vs_${name} STATIC ${srcs})
    target_include_directories(vs_${name} PUBLIC ${CMAKE_SOURCE_DIR})
    target_link_libraries(vs_${name} PUBLIC ${L_BELOW})
    if(NOT VS_BUILD_FUZZ)
      add_executable(layercheck_${name} ${CMAKE_SOURCE_DIR}/cmake/layercheck_main.cpp)
      target_link_libraries(layercheck_${name} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,vs_${name}>" ${L_BELOW})
    endif()
  else()
    add_library(vs_${name} INTERFACE)
    target_include_directories(vs_${name} INTERFACE ${CMAKE_SOURCE_DIR})
    target_link_libraries(vs_${name} INTERFACE ${L_BELOW})
  endif()
endfunction()
