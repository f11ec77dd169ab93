# Shared build helpers.

# Precompiled headers: one core and one Widgets header, each compiled once by a small owner target and
# reused by every target of its flavour. GCC takes a reused header only when the user's options match
# the owner's (-Winvalid-pch warns when they don't): the owners link the same Qt modules as their users
# (Qt adds -fPIC) and take the project's flags. The Qt modules' definitions never reach these headers.
add_library(talvik_pch_core OBJECT ${PROJECT_SOURCE_DIR}/cmake/pch_owner.cpp)
target_link_libraries(talvik_pch_core PRIVATE Qt6::Core QCoro6::Core)
target_precompile_headers(talvik_pch_core PRIVATE ${PROJECT_SOURCE_DIR}/cmake/pch_core.h)
add_library(talvik_pch_widgets OBJECT ${PROJECT_SOURCE_DIR}/cmake/pch_owner.cpp)
target_link_libraries(talvik_pch_widgets PRIVATE Qt6::Widgets QCoro6::Core)
target_precompile_headers(talvik_pch_widgets PRIVATE ${PROJECT_SOURCE_DIR}/cmake/pch_widgets.h)
# They hold no code for moc.
set_target_properties(talvik_pch_core talvik_pch_widgets PROPERTIES AUTOMOC OFF)

# Test code (the test executables, their support library and main) is compiled without optimisation,
# which takes a quarter less time than -O2; the tests' run time is spent in the libraries under test, which
# keep the build type's flags, and in waiting.
set(TALVIK_TEST_OPT_FLAGS -O0 CACHE STRING "Optimisation flags of the test code")
function(talvik_test_flags target)
  target_compile_options(${target} PRIVATE ${TALVIK_TEST_OPT_FLAGS})
endfunction()

# talvik_pch(target [CORE|TESTS]): the target reuses the Widgets header, the core one for targets without
# Widgets, or the tests' one (owned in tests/, built with the test code's flags). A one-file target takes
# none: loading the header costs it more than it saves.
function(talvik_pch target)
  cmake_parse_arguments(P "CORE;TESTS" "" "" ${ARGN})
  if(P_CORE)
    target_precompile_headers(${target} REUSE_FROM talvik_pch_core)
  elseif(P_TESTS)
    target_precompile_headers(${target} REUSE_FROM talvik_pch_tests)
  else()
    target_precompile_headers(${target} REUSE_FROM talvik_pch_widgets)
  endif()
endfunction()

# talvik_moc_included(target): the target's sources include whatever moc output they need (`#include
# "x.moc"`), so the file that AUTOMOC compiles for the rest is empty; it skips the precompiled header,
# whose loading alone costs seconds.
function(talvik_moc_included target)
  set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/mocs_compilation.cpp
    PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
endfunction()

# Unity builds compile a batch of a target's sources as one file, so shared headers are parsed and their
# inline code compiled once per batch. Every name at file scope (anonymous namespaces, static functions,
# file-local macros and classes) must therefore be unique within its target, whatever batch it falls in.
# Each batch also loads the precompiled header once, some seconds of system time, and compiles its own
# copy of every inline function and template that it uses: two of the app's batches of 32 take a quarter
# more CPU time than one batch of 64 (which needs about 2 GB).
option(TALVIK_UNITY_BUILD "Compile the large targets in unity batches" ON)
set(TALVIK_UNITY_BATCH_SIZE 64 CACHE STRING "Sources per unity batch")
function(talvik_unity target)
  if(TALVIK_UNITY_BUILD)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${TALVIK_UNITY_BATCH_SIZE})
    # GCC leaves this warning out for types of the main file only, and in a batch no source is the main
    # file: a class of a .cpp file that holds a type of its anonymous namespace is not a fault there.
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
endfunction()

# A test executable: its sources plus the shared test main (compiled once, in talvik_test_main).
function(talvik_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE talvik_test_main ${T_LIBS} Qt6::Test Qt6::Widgets)
  talvik_test_flags(${name})
  talvik_pch(${name} TESTS)
  talvik_moc_included(${name})
  talvik_unity(${name})
endfunction()

# moc runs without the compiler's own include folders (the standard library and /usr/include): see
# cmake/moc_filtered.sh.in. talvik_filter_moc() gives the filtered moc to every target of the tree that
# runs moc; the root calls it once all targets exist.
get_target_property(MOC_EXECUTABLE Qt6::moc LOCATION)
set(MOC_DROPPED_INCLUDES "")
foreach(dir ${CMAKE_CXX_IMPLICIT_INCLUDE_DIRECTORIES})
  if(MOC_DROPPED_INCLUDES)
    string(APPEND MOC_DROPPED_INCLUDES "|")
  endif()
  string(APPEND MOC_DROPPED_INCLUDES "-I${dir}")
endforeach()
if(NOT MOC_DROPPED_INCLUDES)
  set(MOC_DROPPED_INCLUDES "--talvik-no-dropped-include")
endif()
configure_file(${PROJECT_SOURCE_DIR}/cmake/moc_filtered.sh.in ${CMAKE_BINARY_DIR}/moc_filtered.sh
  @ONLY FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
function(talvik_filter_moc dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target ${targets})
    get_target_property(automoc ${target} AUTOMOC)
    if(automoc)
      set_target_properties(${target} PROPERTIES AUTOMOC_EXECUTABLE ${CMAKE_BINARY_DIR}/moc_filtered.sh)
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub ${subdirs})
    talvik_filter_moc(${sub})
  endforeach()
endfunction()
