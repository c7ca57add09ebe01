// Golden pictures of the 3-D scene tests: the back buffer compared with
// tests/data/scene3d/<name>.png, channels within a small tolerance and a few
// pixels allowed beyond it. On failure the picture is written beside the
// golden as <name>.actual.png; with KOLVEN_UPDATE_GOLDENS=1 the golden itself
// is written instead.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace s3golden {

struct Tolerance {
  uint32_t channel = 2;  // largest difference of one channel that still matches
  size_t pixels = 4;     // pixels allowed beyond it
};

::testing::AssertionResult MatchesGolden(const std::string& name, const std::vector<uint32_t>& argb, uint32_t width,
                                         uint32_t height, Tolerance tolerance = {});

bool WritePng(const std::string& path, const std::vector<uint32_t>& argb, uint32_t width, uint32_t height);
bool ReadPng(const std::string& path, std::vector<uint32_t>* argb, uint32_t* width, uint32_t* height);

}  // namespace s3golden
