# Unity build: each target's sources are compiled a batch at a time, one
# translation unit including several source files. In the sanitizer build most
# of a file's compile time goes to the instrumented inline and template code of
# the headers it includes; a batch compiles that code once instead of once a
# file.
#
# Files of one target share a batch's anonymous namespace: two files that define
# the same helper name there (or a using-directive that makes a later name
# ambiguous) do not compile together. Such a file is listed below and compiled
# on its own. A new file that clashes fails to compile with "redefinition of"
# or "is ambiguous": give the helper a name of its own (the folders platform/,
# gl/, host/, dispatch/ and cad/ need no list any more). The list was
# found with each target compiled as one single batch, so batch boundaries that
# move as files come and go do not bring two clashing files together.
# A module that links a static library takes the whole batch an object it
# needs is in, so a platform class without an out-of-line virtual function
# would put a copy of its vtable in that module: give it one.
# -DVX_UNITY=OFF compiles every file on its own.

option(VX_UNITY "Compile each target's sources in batches (unity build)" ON)
set(VX_UNITY_BATCH_SIZE 16 CACHE STRING "Source files in one unity batch (0: a target's all)")

# Source files (relative to the source tree) compiled on their own.
set(vx_unity_apart
  Library16/entities/readers.cpp
  dxf/exchange_test.cpp
  dxf/input_db_test.cpp
  dxf/layer_keys_test.cpp
  dxf/layer_map_test.cpp
  dxf/linetypes.cpp
  dxf/nested_blocks_test.cpp
  dxf/search_paths_test.cpp
  dxf/stored_settings.cpp
  dxf/stored_settings_test.cpp
  dxf/tables.cpp
  dxf/transform.cpp
  dxf/transform_test.cpp
  modules/drenix/section/pipe_graph.cpp
  modules/drenix/riser/route_parts_test.cpp
  modules/drenix/section/section_drawing_test.cpp
  modules/drenix/section/section_plan_test.cpp
  modules/drenix/sheet/floor_page.cpp
  modules/drenix/sheet/pcut_sheet.cpp
  modules/drenix/water/calc_sheet.cpp
  modules/drenix/water/conduit_audit_test.cpp
  modules/drenix/water/conduit_calc.cpp
  modules/drenix/water/conduit_scheme_test.cpp
  modules/ts2d270/descriptions/desc_colour_dlg.cpp
  modules/ts2d270/descriptions/desc_dialogs_test.cpp
  modules/ts2d270/descriptions/desc_layouts.cpp
  modules/ts2d270/descriptions/desc_library_dlg.cpp
  modules/ts2d270/descriptions/desc_library_test.cpp
  modules/ts2d270/descriptions/desc_main_dlg.cpp
  modules/ts2d270/descriptions/desc_session_test.cpp
  modules/ts2d270/descriptions/desc_style_dlg.cpp
  modules/ts2d270/profiles/profile_insert_test.cpp
  modules/ts2d270/profiles/profile_tree.cpp
  modules/ts2d270/vxMFC/vx_splitter_test.cpp
  modules/ts2d270/vxMFC/vx_toolbar_test.cpp
  modules/zovov/construction_lines/clines.cpp
  modules/zovov/descriptions/drivers_test.cpp
  modules/zovov/descriptions/edit_engine_test.cpp
  modules/zovov/descriptions/leader_test.cpp
  modules/zovov/descriptions/odkaz_dlg.cpp
  modules/zovov/descriptions/sd1_dlg.cpp
  modules/zovov/descriptions/sd1_layout.cpp
  modules/zovov/descriptions/sd1_layout_test.cpp
  modules/zovov/descriptions/set_text_dlg.cpp
  modules/zovov/descriptions/text_settings.cpp
  modules/zovov/descriptions/zovov_text.cpp
  modules/zovov/descriptions/zovov_text_test.cpp
  modules/zovov/shared/arrowheads_test.cpp
  modules/zovov/shared/preview_buttons_test.cpp
  modules/zovov/shared/zovov_app_test.cpp
  modules/zovov/tolerance_frames/tolerance_test.cpp
  tests/e2e/drenix_water_e2e_test.cpp
  tests/e2e/insertion_macros_e2e_test.cpp
  tests/e2e/module_commands_e2e_test.cpp
  tests/e2e/own_commands_test.cpp
  tests/e2e/round_trip_give_back_e2e_test.cpp
  tests/e2e/zovov_e2e_test.cpp
  tests/e2e/zovov_geometry_e2e_test.cpp
)

# Top folders whose targets compile in batches without -Wno-subobject-linkage (each target was compiled as
# one batch with the warning on). Known to need it still: dxf_tests and ts2d270_tests.
set(vx_unity_linkage_clean platform gl menu_eval varnadb host app)

# vx_unity_build(<dir>)
#   Turns the unity build on for every target below <dir> that compiles sources.
function(vx_unity_build dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    if(type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$")
      set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${VX_UNITY_BATCH_SIZE})
      get_target_property(srcs ${target} SOURCES)
      get_target_property(target_dir ${target} SOURCE_DIR)
      # In a batch a test's file is no longer the main file: a test outside the anonymous namespace whose
      # fixture is inside it draws -Wsubobject-linkage. Put the tests inside it with their fixture; the
      # folders not yet cleared of that keep the warning off.
      cmake_path(RELATIVE_PATH target_dir BASE_DIRECTORY ${CMAKE_SOURCE_DIR} OUTPUT_VARIABLE target_folder)
      string(REGEX REPLACE "/.*" "" target_folder "${target_folder}")
      if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND NOT target_folder IN_LIST vx_unity_linkage_clean)
        target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:-Wno-subobject-linkage>)
      endif()
      set(apart)
      foreach(src ${srcs})
        cmake_path(ABSOLUTE_PATH src BASE_DIRECTORY ${target_dir} OUTPUT_VARIABLE path)
        cmake_path(RELATIVE_PATH path BASE_DIRECTORY ${CMAKE_SOURCE_DIR})
        if(path IN_LIST vx_unity_apart)
          list(APPEND apart ${src})
        endif()
      endforeach()
      if(apart)
        set_source_files_properties(${apart} TARGET_DIRECTORY ${target} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
      endif()
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub ${subdirs})
    vx_unity_build(${sub})
  endforeach()
endfunction()
