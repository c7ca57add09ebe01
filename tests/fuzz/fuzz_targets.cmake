# The libFuzzer targets (clang only). Read at the top-level project() by the
# fuzz preset alone (CMAKE_PROJECT_TOP_LEVEL_INCLUDES), so the ordinary
# builds and CI's test run never see them; the targets are made once every
# library folder has been read.
set(KOLVEN_FUZZ_DIR ${CMAKE_CURRENT_LIST_DIR})

function(kolven_fuzz_targets)
  add_executable(script_fuzzer ${KOLVEN_FUZZ_DIR}/script_fuzzer.cpp)
  target_link_libraries(script_fuzzer PRIVATE kolven_script_compiler)
  target_link_options(script_fuzzer PRIVATE -fsanitize=fuzzer)
endfunction()

cmake_language(DEFER CALL kolven_fuzz_targets)
