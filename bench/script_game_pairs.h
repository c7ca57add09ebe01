// Game-shaped pairs for script_vs_lua: each runs the kolven program on a main
// script, frame by frame as a game does, against the lua5.4 program doing the
// same work, both as child processes. Times are the children's processor time
// (user + system) with start-up taken out: the engine's side subtracts the run
// of an empty main script over the same number of frames, Lua's side the run
// of `lua5.4 -e ""`. Peak memory is each child's maximum resident size, and
// what the work added to it over the same empty runs. With -debug each pair
// also runs without it, for the debug cost.
#pragma once

// Runs the pairs whose name contains `only` (all when null); `scale` shrinks
// the frame counts; `debug` adds -debug to the engine's command line.
void RunGamePairs(double scale, const char* only, bool debug);
