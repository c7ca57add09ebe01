# Every fuzz target: its name, its source in this folder, the libraries it
# links and, for the shared image source, the reader it feeds. The fuzz preset
# builds each as a libFuzzer program (fuzz_targets.cmake); the ordinary build
# builds a replay program for each target that has reproducers under
# tests/data/fuzz/<name> and runs it as a test (CMakeLists.txt).
macro(kolven_fuzz_list)
  kolven_fuzz(script_fuzzer script_fuzzer.cpp kolven_script_compiler)
  kolven_fuzz(token_cache_fuzzer token_cache_fuzzer.cpp kolven_script_compiler)
  kolven_fuzz(class_file_fuzzer class_file_fuzzer.cpp kolven_script_compiler)
  kolven_fuzz(value_record_fuzzer value_record_fuzzer.cpp kolven_script_compiler)
  kolven_fuzz(pack_fuzzer pack_fuzzer.cpp kolven_foundation)
  kolven_fuzz(cbb_fuzzer cbb_fuzzer.cpp kolven_foundation)
  kolven_fuzz(pletter_fuzzer pletter_fuzzer.cpp kolven_foundation)
  kolven_fuzz(file_text_fuzzer file_text_fuzzer.cpp kolven_foundation)
  kolven_fuzz(ftp_listing_fuzzer ftp_listing_fuzzer.cpp kolven_foundation)
  kolven_fuzz(http_response_fuzzer http_response_fuzzer.cpp kolven_foundation)
  kolven_fuzz(shader_fuzzer shader_fuzzer.cpp kolven_gfx)
  kolven_fuzz(font_fuzzer font_fuzzer.cpp kolven_render)
  kolven_fuzz(gfx_font_fuzzer gfx_font_fuzzer.cpp kolven_gfx)
  kolven_fuzz(textdoc_fuzzer textdoc_fuzzer.cpp kolven_textdoc)
  kolven_fuzz(json_fuzzer json_fuzzer.cpp kolven_foundation)
  kolven_fuzz(mesh_fuzzer mesh_fuzzer.cpp kolven_scene3d)
  kolven_fuzz(tape_fuzzer tape_fuzzer.cpp kolven_machine_framework)
  kolven_fuzz(wav_fuzzer sound_fuzzer.cpp kolven_app DEFINE KOLVEN_FUZZ_SOUND_wav)
  kolven_fuzz(ogg_fuzzer sound_fuzzer.cpp kolven_app DEFINE KOLVEN_FUZZ_SOUND_ogg)
  foreach(kind bmp tga pcx png jpg gif jp2 pvr tif mki mag)
    kolven_fuzz(${kind}_fuzzer image_fuzzer.cpp kolven_image DEFINE KOLVEN_FUZZ_IMAGE_${kind})
  endforeach()
endmacro()
