# Shared build helpers.
#
# vx_folder_library(NAME <lib> [SHARED] [LINK ...] [TEST_LINK ...])
#   One static library (SHARED: one shared library) from every *.cpp below the current folder, except
#   unit tests (*_test.cpp), programs (*_main.cpp) and fuzz targets (*_fuzz.cpp).
#   Unit tests beside the code form one test program <lib>_tests linked with the
#   shared test main (tests/support). Self-registering objects must not live in
#   the library: the linker drops unreferenced objects of a static library.
function(vx_folder_library)
  cmake_parse_arguments(A "SHARED" "NAME" "LINK;TEST_LINK" ${ARGN})
  file(GLOB_RECURSE all CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  set(srcs)
  set(tests)
  foreach(f ${all})
    if(f MATCHES "_test\\.cpp$")
      list(APPEND tests ${f})
    elseif(f MATCHES "(_main|_fuzz)\\.cpp$")
    else()
      list(APPEND srcs ${f})
    endif()
  endforeach()
  if(srcs)
    if(A_SHARED)
      add_library(${A_NAME} SHARED ${srcs})
      # No undefined symbols left for the program to supply.
      target_link_options(${A_NAME} PRIVATE "LINKER:--no-undefined")
    else()
      add_library(${A_NAME} STATIC ${srcs})
    endif()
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
    vx_discover_suites(${A_NAME}_tests)
  endif()
endfunction()

# vx_resource_module(<target> OUTPUT <file name> SOURCE <folder>
#                    [GENERATED <folder> DEPENDS <files>...])
#   Compiles a resource folder (numbered texts *.str, binary resources
#   <type>/<id>.<ext>) into one resource module file in the build tree's bin/;
#   GENERATED adds a folder that a build step writes (DEPENDS: its outputs).
function(vx_resource_module target)
  cmake_parse_arguments(A "" "OUTPUT;SOURCE;GENERATED" "DEPENDS" ${ARGN})
  file(GLOB_RECURSE inputs CONFIGURE_DEPENDS ${A_SOURCE}/*)
  set(out ${CMAKE_BINARY_DIR}/bin/${A_OUTPUT})
  add_custom_command(OUTPUT ${out}
    COMMAND vxrc ${A_SOURCE} ${A_GENERATED} ${out}
    DEPENDS vxrc ${inputs} ${A_DEPENDS}
    COMMENT "Resource module ${A_OUTPUT}")
  add_custom_target(${target} ALL DEPENDS ${out})
endfunction()

# vx_bridge_exports(<target>)
#   Makes <target> export exactly the bridge functions that host/bridge.h
#   declares with VX_BRIDGE (one declaration a line): a version script
#   generated from the header (everything else stays local, also the inline
#   and template copies it shares with the platform library), and each name
#   kept by the linker although the program itself never calls it.
function(vx_bridge_exports target)
  set(header ${CMAKE_SOURCE_DIR}/host/bridge.h)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${header})
  file(STRINGS ${header} lines REGEX "^VX_BRIDGE ")
  set(names)
  foreach(line ${lines})
    if(NOT line MATCHES "([A-Za-z_][A-Za-z0-9_]*)[ ]*\\(")
      message(FATAL_ERROR "host/bridge.h: cannot read the name in: ${line}")
    endif()
    list(APPEND names ${CMAKE_MATCH_1})
  endforeach()
  set(list_file ${CMAKE_BINARY_DIR}/bridge_exports.map)
  list(JOIN names ";\n    " body)
  file(CONFIGURE OUTPUT ${list_file} CONTENT "{\n  global:\n    ${body};\n  local:\n    *;\n};\n")
  set(keep)
  foreach(name ${names})
    list(APPEND keep "LINKER:--undefined=${name}")
  endforeach()
  target_link_options(${target} PRIVATE ${keep} "LINKER:--export-dynamic" "LINKER:--version-script=${list_file}")
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${list_file})
endfunction()

# vx_module(<target> OUTPUT_NAME <file name without .vrx> SOURCES ... [LINK ...])
#   A module: a shared library with the extension ".vrx", every symbol
#   resolved at link time, linked against the shared platform and against the
#   pieces compiled into every module (common/: vx_module_kit). It reaches the companion only
#   through the module API table and the bridge exports, looked up by name.
#   Every module is also entered in the build's list of modules (vx_module_list).
function(vx_module target)
  cmake_parse_arguments(A "" "OUTPUT_NAME" "SOURCES;LINK" ${ARGN})
  add_library(${target} SHARED ${A_SOURCES})
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(${target} PRIVATE vx_module_kit platform_ui ${A_LINK})
  target_link_options(${target} PRIVATE "LINKER:--no-undefined")
  if(NOT A_OUTPUT_NAME)
    set(A_OUTPUT_NAME ${target})
  endif()
  set_target_properties(${target} PROPERTIES PREFIX "" OUTPUT_NAME ${A_OUTPUT_NAME} SUFFIX ".vrx")
  set_property(GLOBAL APPEND PROPERTY VX_MODULES ${target})
endfunction()

# vx_module_folder(NAME <name> OUTPUT_NAME <file name without .vrx> [LINK ...] [TEST_LINK ...]
#                  [TEST_DEPENDS ...] [RESOURCES_GENERATED <folder> RESOURCES_DEPENDS <files>...])
#   A module's folder (modules/<name>/): one subfolder per command family, shared/ for what they share,
#   resources/ for its texts and dialogs. Every *.cpp below the folder is taken, wherever it sits, so
#   files move between subfolders without an edit here:
#     *_exports.cpp, *_module.cpp   the module <OUTPUT_NAME>.vrx (target <name>_module), over
#     *_test.cpp                    the test program <name>_tests (linked with <name>_core, vx_test_main,
#                                   TEST_LINK; built after the module, its resource modules and TEST_DEPENDS)
#     everything else               <name>_core, a static library linked with Library16, the module kit
#                                   (common/) and the platform, and LINK
#   Programs (*_main.cpp) and fuzz targets (*_fuzz.cpp) are left to the folder's own build steps. A
#   subfolder with a CMakeLists.txt of its own (a library of the module's, such as a painter) is added
#   here and left out of the glob. resources/ becomes <OUTPUT_NAME>.vxr beside the module (target
#   res_<name>_vxr); RESOURCES_GENERATED adds a folder a build step writes (RESOURCES_DEPENDS: its
#   outputs).
function(vx_module_folder)
  cmake_parse_arguments(A "" "NAME;OUTPUT_NAME;RESOURCES_GENERATED"
    "LINK;TEST_LINK;TEST_DEPENDS;RESOURCES_DEPENDS" ${ARGN})
  set(dir ${CMAKE_CURRENT_SOURCE_DIR})
  file(GLOB_RECURSE own_builds CONFIGURE_DEPENDS ${dir}/*/CMakeLists.txt)
  set(apart_dirs)
  foreach(f ${own_builds})
    get_filename_component(sub ${f} DIRECTORY)
    list(APPEND apart_dirs ${sub})
    add_subdirectory(${sub})
  endforeach()
  file(GLOB_RECURSE all CONFIGURE_DEPENDS ${dir}/*.cpp)
  set(core)
  set(module)
  set(tests)
  foreach(f ${all})
    set(apart FALSE)
    foreach(sub ${apart_dirs})
      cmake_path(IS_PREFIX sub ${f} apart)
      if(apart)
        break()
      endif()
    endforeach()
    if(apart OR f MATCHES "(_main|_fuzz)\\.cpp$")
    elseif(f MATCHES "_test\\.cpp$")
      list(APPEND tests ${f})
    elseif(f MATCHES "(_exports|_module)\\.cpp$")
      list(APPEND module ${f})
    else()
      list(APPEND core ${f})
    endif()
  endforeach()
  if(NOT module)
    message(FATAL_ERROR "${dir}: a module without an *_exports.cpp")
  endif()
  set(links Library16 vx_module_kit platform_ui ${A_LINK})
  if(core)
    add_library(${A_NAME}_core STATIC ${core})
    target_include_directories(${A_NAME}_core PUBLIC ${CMAKE_SOURCE_DIR})
    target_link_libraries(${A_NAME}_core PUBLIC ${links})
  else()
    add_library(${A_NAME}_core INTERFACE)
    target_include_directories(${A_NAME}_core INTERFACE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${A_NAME}_core INTERFACE ${links})
  endif()
  vx_module(${A_NAME}_module OUTPUT_NAME ${A_OUTPUT_NAME} SOURCES ${module} LINK ${A_NAME}_core Library16)
  set(built_before ${A_NAME}_module)
  if(EXISTS ${dir}/resources)
    vx_resource_module(res_${A_NAME}_vxr OUTPUT ${A_OUTPUT_NAME}.vxr SOURCE ${dir}/resources
      GENERATED ${A_RESOURCES_GENERATED} DEPENDS ${A_RESOURCES_DEPENDS})
    add_dependencies(${A_NAME}_module res_${A_NAME}_vxr)
    list(APPEND built_before res_${A_NAME}_vxr)
  endif()
  if(tests)
    add_executable(${A_NAME}_tests ${tests})
    target_link_libraries(${A_NAME}_tests PRIVATE ${A_NAME}_core vx_test_main ${A_TEST_LINK})
    # The companion's own resource module: dialogs and message boxes the tests meet.
    add_dependencies(${A_NAME}_tests ${built_before} res_vornexlt_vxr ${A_TEST_DEPENDS})
    vx_discover_suites(${A_NAME}_tests)
  endif()
endfunction()

# vx_module_list(<file> [FOR <program> ...])
#   Writes the file of every module (vx_module) the build makes, one path a line, and builds
#   the programs of FOR after them all. Called when the whole tree has been read (deferred to
#   the end of the top folder), so modules defined after the caller are in it too.
function(vx_module_list file)
  cmake_parse_arguments(A "" "" "FOR" ${ARGN})
  get_property(modules GLOBAL PROPERTY VX_MODULES)
  set(lines)
  foreach(target ${modules})
    string(APPEND lines "$<TARGET_FILE:${target}>\n")
  endforeach()
  file(GENERATE OUTPUT ${file} CONTENT "${lines}")
  foreach(program ${A_FOR})
    add_dependencies(${program} ${modules})
  endforeach()
endfunction()

# vx_unoptimised_test_code(<dir>)
#   Compiles every program below <dir> that links the shared test main, and the
#   test main itself, at -O0 (later on the command line than the build type's -O1).
function(vx_unoptimised_test_code dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target ${targets})
    get_target_property(links ${target} LINK_LIBRARIES)
    if(target STREQUAL "vx_test_main" OR (links AND "vx_test_main" IN_LIST links))
      target_compile_options(${target} PRIVATE -O0)
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub ${subdirs})
    vx_unoptimised_test_code(${sub})
  endforeach()
endfunction()

# vx_standin_library(<target> FILE <file name> SOURCES ... [LINK ...] [DIR <folder>] [FOR <test program> ...])
#   A stand-in of a library outside the system (tests/standins/), loaded by
#   its file name: a shared library named exactly <file name>, every symbol
#   resolved at link time, in bin/ or in DIR (a folder a library in bin/
#   would be found from). Each test program of FOR that exists is built after it.
#   A stand-in that is a module is built by vx_module() instead.
function(vx_standin_library target)
  cmake_parse_arguments(A "" "FILE;DIR" "SOURCES;LINK;FOR" ${ARGN})
  add_library(${target} SHARED ${A_SOURCES})
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(${target} PRIVATE ${A_LINK})
  target_link_options(${target} PRIVATE "LINKER:--no-undefined")
  get_filename_component(base ${A_FILE} NAME_WLE)
  get_filename_component(ext ${A_FILE} LAST_EXT)
  set_target_properties(${target} PROPERTIES PREFIX "" OUTPUT_NAME ${base} SUFFIX ${ext})
  if(A_DIR)
    set_target_properties(${target} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${A_DIR})
  endif()
  vx_build_before(${target} ${A_FOR})
endfunction()

# vx_build_before(<target> <program> ...)
#   Builds <target> before each of the programs that exists.
function(vx_build_before target)
  foreach(program ${ARGN})
    if(TARGET ${program})
      add_dependencies(${program} ${target})
    endif()
  endforeach()
endfunction()

# vx_discover_suites(<test program> [EACH_TEST])
#   Registers the program's tests with CTest, one CTest test a test suite
#   ("<Suite>@<program>", run with --gtest_filter=<Suite>.*): the start of a
#   sanitizer-built process costs more than most unit tests, so a suite shares
#   one. EACH_TEST keeps one CTest test (and process) a test
#   ("<Suite>.<Test>@<program>"), for programs whose tests start other
#   processes and gain most from running in parallel. The tests are listed when
#   CTest runs, from the program as built (cmake/VxTestSuites.cmake).
function(vx_discover_suites target)
  cmake_parse_arguments(A "EACH_TEST" "" "" ${ARGN})
  set(environment "VX_BUILD_DIR=${CMAKE_BINARY_DIR};VX_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
  set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_suites_include.cmake)
  file(GENERATE OUTPUT ${include_file} CONTENT
"set(VX_SUITES_PROGRAM [==[$<TARGET_FILE:${target}>]==])
set(VX_SUITES_NAME [==[${target}]==])
set(VX_SUITES_LIST [==[${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake]==])
set(VX_SUITES_DIR [==[${CMAKE_CURRENT_BINARY_DIR}]==])
set(VX_SUITES_ENVIRONMENT [==[${environment}]==])
set(VX_SUITES_EACH ${A_EACH_TEST})
include([==[${CMAKE_SOURCE_DIR}/cmake/VxTestSuites.cmake]==])
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()

# vx_tests_build_first(<name> TESTS <test> ... TARGETS <target> ...)
#   Tests run by a script that read what TARGETS build (programs, modules): CTest
#   has no build dependencies, so a fixture test BuildFor.<name> builds the
#   targets (custom target build_for_<name>) before any of the TESTS runs, and a
#   targeted build that left them out runs them too. One build of the tree at a
#   time; where everything is built it is a no-op. Called where the tests are added.
function(vx_tests_build_first name)
  cmake_parse_arguments(A "" "" "TESTS;TARGETS" ${ARGN})
  add_custom_target(build_for_${name})
  add_dependencies(build_for_${name} ${A_TARGETS})
  add_test(NAME BuildFor.${name}
    COMMAND ${CMAKE_COMMAND} --build ${CMAKE_BINARY_DIR} --parallel 4 --target build_for_${name})
  set_tests_properties(BuildFor.${name} PROPERTIES FIXTURES_SETUP vx_built_${name} RESOURCE_LOCK vx_build_tree
    TIMEOUT 1800)
  set_tests_properties(${A_TESTS} PROPERTIES FIXTURES_REQUIRED vx_built_${name})
endfunction()
