# Unity build: each target's sources are compiled a batch at a time, one
# translation unit including several source files. In the sanitizer build most
# of a file's compile time goes to the instrumented inline and template code of
# the headers it includes; a batch compiles that code once instead of once a
# file.
#
# Files of one target share a batch's anonymous namespace, and a
# using-directive at namespace scope reaches every later file of the batch.
# Every target also compiles as one single batch (-DVX_UNITY_BATCH_SIZE=0), so batch
# boundaries that move as files come and go bring no clash. A new file that
# clashes fails to compile with "redefinition of", "conflicts with" or "is
# ambiguous": give the helper a name of its own, move a helper two files share
# to one place of their folder, or put a test's file-local names in an inner
# namespace named after the file. A test fixture in the anonymous namespace
# takes its tests with it (a test class outside it draws -Wsubobject-linkage).
# A module that links a static library takes the whole batch an object it
# needs is in, so a platform class without an out-of-line virtual function
# would put a copy of its vtable in that module: give it one.
# -DVX_UNITY=OFF compiles every file on its own.

option(VX_UNITY "Compile each target's sources in batches (unity build)" ON)
set(VX_UNITY_BATCH_SIZE 16 CACHE STRING "Source files in one unity batch (0: a target's all)")

# Source files (relative to the source tree) compiled on their own; empty, and
# meant to stay so.
set(vx_unity_apart)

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
