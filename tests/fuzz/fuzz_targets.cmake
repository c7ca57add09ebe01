# The libFuzzer targets (clang only). Read at the top-level project() by the
# fuzz preset alone (CMAKE_PROJECT_TOP_LEVEL_INCLUDES), so the ordinary
# builds and CI's test run never see them; the targets are made once every
# library folder has been read. "fuzzers" builds them all.
set(KOLVEN_FUZZ_DIR ${CMAKE_CURRENT_LIST_DIR})
include(${KOLVEN_FUZZ_DIR}/targets.cmake)

function(kolven_fuzz name source)
  cmake_parse_arguments(ARG "" "DEFINE" "" ${ARGN})
  add_executable(${name} ${KOLVEN_FUZZ_DIR}/${source})
  target_link_libraries(${name} PRIVATE ${ARG_UNPARSED_ARGUMENTS})
  if(ARG_DEFINE)
    target_compile_definitions(${name} PRIVATE ${ARG_DEFINE})
  endif()
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  add_dependencies(fuzzers ${name})
endfunction()

function(kolven_fuzz_targets)
  add_custom_target(fuzzers)
  kolven_fuzz_list()
  # Writes the seeds that come from the engine's own writers (make_seeds.sh).
  add_executable(seed_writer ${KOLVEN_FUZZ_DIR}/seed_writer.cpp)
  target_link_libraries(seed_writer PRIVATE kolven_script_compiler kolven_image)
  add_dependencies(fuzzers seed_writer)
endfunction()

cmake_language(DEFER CALL kolven_fuzz_targets)
