# One static library per subsystem folder; every .cpp in the folder and in the
# listed subfolders belongs to it, so adding a file needs no CMake edit.
function(kolven_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;SYSTEM_DEPS;SUBDIRS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(sub IN LISTS ARG_SUBDIRS)
    file(GLOB sub_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${sub}/*.cpp)
    list(APPEND sources ${sub_sources})
  endforeach()
  add_library(${name} STATIC ${sources})
  if(KOLVEN_UNITY)
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${KOLVEN_UNITY_BATCH})
  endif()
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} ${ARG_SYSTEM_DEPS})
endfunction()

# A library the program loads on first use, built beside the program: the
# owner library is told where it is through the macro NAME_MODULE.
function(kolven_module owner name source dependency)
  add_library(${name} MODULE ${source})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${dependency})
  set_target_properties(${name} PROPERTIES PREFIX "" UNITY_BUILD OFF LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/app)
  string(TOUPPER ${name} macro)
  target_compile_definitions(${owner} PRIVATE ${macro}_MODULE="$<TARGET_FILE:${name}>")
  add_dependencies(${owner} ${name})
endfunction()

# What every test source is compiled with; the shared precompiled header is
# only valid for sources compiled the same way.
function(kolven_test_compile_settings target)
  # Tests drive SDL themselves (events, controllers, windows); the engine
  # reaches the same library through its module.
  target_link_libraries(${target} PRIVATE kolven_test_support GTest::gtest GTest::gmock PkgConfig::SDL2)
  target_compile_definitions(${target} PRIVATE KOLVEN_TEST_DATA="${PROJECT_SOURCE_DIR}/tests/data")
  separate_arguments(test_flags UNIX_COMMAND "${KOLVEN_TEST_FLAGS}")
  target_compile_options(${target} PRIVATE ${test_flags})
endfunction()

# GoogleTest's headers dominate the test sources' compile time: they are
# parsed once for the whole build, into a header every test binary reuses.
function(kolven_test_pch)
  if(NOT KOLVEN_TEST_PCH)
    return()
  endif()
  set(anchor ${CMAKE_CURRENT_BINARY_DIR}/test_pch.cpp)
  file(CONFIGURE OUTPUT ${anchor} CONTENT "// Compiles the test binaries' shared precompiled header.\n")
  add_library(kolven_test_pch OBJECT ${anchor})
  kolven_test_compile_settings(kolven_test_pch)
  target_precompile_headers(kolven_test_pch PRIVATE <gtest/gtest.h> <gmock/gmock.h> <string> <vector>)
endfunction()

# One GoogleTest binary per subsystem; CTest names start with the subsystem.
function(kolven_test_binary subsystem)
  cmake_parse_arguments(ARG "" "" "DEPS;SUBDIRS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(sub IN LISTS ARG_SUBDIRS)
    file(GLOB sub_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${sub}/*.cpp)
    list(APPEND sources ${sub_sources})
  endforeach()
  set(target ${subsystem}_tests)
  add_executable(${target} ${sources})
  target_link_libraries(${target} PRIVATE ${ARG_DEPS})
  kolven_test_compile_settings(${target})
  if(KOLVEN_TEST_PCH)
    target_precompile_headers(${target} REUSE_FROM kolven_test_pch)
  endif()
  # Test sources parse the same engine headers over and over; batching them
  # cuts a cold build by about a third. Fixtures in anonymous namespaces are
  # fine in a batch, which GCC would otherwise warn about. A source whose
  # helpers take names another source of its folder uses stays out of the
  # batches (SKIP_UNITY_BUILD_INCLUSION in its folder's CMakeLists.txt).
  if(KOLVEN_UNITY)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${KOLVEN_UNITY_BATCH})
    target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
  endif()
  kolven_add_suites(${target} "${subsystem}."
    "TZ=UTC;ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1;UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
endfunction()

# One CTest entry per GoogleTest suite of a test binary, named <prefix><Suite> and
# running <Suite>.* in one process. The suites are listed when CTest starts, and
# again only after the binary changes. A failing entry's output names the failing
# tests ("[  FAILED  ] Suite.Test").
function(kolven_add_suites target prefix environment)
  set(listing "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake")
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_include.cmake")
  file(GENERATE OUTPUT "${include_file}" CONTENT
"set(binary [==[$<TARGET_FILE:${target}>]==])
set(listing [==[${listing}]==])
if(NOT EXISTS \"\${binary}\")
  add_test([==[${prefix}NOT_BUILT]==] [==[${target}_NOT_BUILT]==])
elseif(NOT EXISTS \"\${listing}\" OR \"\${binary}\" IS_NEWER_THAN \"\${listing}\")
  set(prefix [==[${prefix}]==])
  set(workdir [==[${CMAKE_CURRENT_BINARY_DIR}]==])
  set(environment [==[${environment}]==])
  include([==[${PROJECT_SOURCE_DIR}/cmake/KolvenSuites.cmake]==])
endif()
if(EXISTS \"\${listing}\")
  include(\"\${listing}\")
endif()
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()
