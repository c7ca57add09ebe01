// vorbisfile (with libvorbis and libogg) lives in the module kolven_vorbis.so,
// loaded beside the program by the first Ogg Vorbis sound opened: a run that
// plays none does not map it. The module hands the functions over as a table;
// the types and constants come from its header here.
#pragma once
#include <vorbis/vorbisfile.h>

namespace plat {

// Every vorbisfile function the engine calls, by its name without "ov_".
#define KOLVEN_VORBIS_CALLS(X) X(clear) X(info) X(open_callbacks) X(pcm_seek) X(pcm_tell) X(pcm_total) X(read)

struct VorbisCalls {
#define KOLVEN_VORBIS_MEMBER(name) decltype(&::ov_##name) name;
  KOLVEN_VORBIS_CALLS(KOLVEN_VORBIS_MEMBER)
#undef KOLVEN_VORBIS_MEMBER
};

// The table, loading the module on the first call; null when it is missing or
// does not load, which callers take as the stream failing to open. Every other
// call goes through a stream that opened, so it has the table.
const VorbisCalls* Vorbis();

}  // namespace plat

extern "C" const plat::VorbisCalls* kolven_vorbis_calls();
