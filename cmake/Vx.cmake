# Shared build helpers.
#
# vx_folder_library(NAME <lib> [LINK ...] [EXCLUDE <regex>])
#   One static library from every *.cpp below the current folder, except
#   unit tests (*_test.cpp), programs (*_main.cpp) and fuzz targets (*_fuzz.cpp).
#   Unit tests beside the code form one test program <lib>_tests linked with the
#   shared test main (tests/support). Self-registering objects must not live in
#   the library: the linker drops unreferenced objects of a static library.
function(vx_folder_library)
  cmake_parse_arguments(A "" "NAME;EXCLUDE" "LINK;TEST_LINK" ${ARGN})
  file(GLOB_RECURSE all CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  set(srcs)
  set(tests)
  foreach(f ${all})
    if(A_EXCLUDE AND f MATCHES "${A_EXCLUDE}")
      continue()
    endif()
    if(f MATCHES "_test\\.cpp$")
      list(APPEND tests ${f})
    elseif(f MATCHES "(_main|_fuzz)\\.cpp$")
    else()
      list(APPEND srcs ${f})
    endif()
  endforeach()
  if(srcs)
    add_library(${A_NAME} STATIC ${srcs})
    target_include_directories(${A_NAME} PUBLIC ${CMAKE_SOURCE_DIR})
    target_link_libraries(${A_NAME} PUBLIC ${A_LINK})
  else()
    # A folder whose code has not come yet.
    add_library(${A_NAME} INTERFACE)
    target_include_directories(${A_NAME} INTERFACE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${A_NAME} INTERFACE ${A_LINK})
  endif()
  if(tests)
    add_executable(${A_NAME}_tests ${tests})
    target_link_libraries(${A_NAME}_tests PRIVATE ${A_NAME} vx_test_main ${A_TEST_LINK})
    gtest_discover_tests(${A_NAME}_tests DISCOVERY_MODE PRE_TEST
      PROPERTIES ENVIRONMENT "VX_BUILD_DIR=${CMAKE_BINARY_DIR};VX_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
  endif()
endfunction()

# vx_resource_module(<target> OUTPUT <file name> SOURCE <folder>)
#   Compiles a resource folder (numbered texts *.str, binary resources
#   <type>/<id>.<ext>) into one resource module file in the build tree's bin/.
function(vx_resource_module target)
  cmake_parse_arguments(A "" "OUTPUT;SOURCE" "" ${ARGN})
  file(GLOB_RECURSE inputs CONFIGURE_DEPENDS ${A_SOURCE}/*)
  set(out ${CMAKE_BINARY_DIR}/bin/${A_OUTPUT})
  add_custom_command(OUTPUT ${out}
    COMMAND vxrc ${A_SOURCE} ${out}
    DEPENDS vxrc ${inputs}
    COMMENT "Resource module ${A_OUTPUT}")
  add_custom_target(${target} ALL DEPENDS ${out})
endfunction()
