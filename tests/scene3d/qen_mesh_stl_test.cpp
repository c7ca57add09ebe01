// STL and RAW files loaded by extension: ASCII and binary STL written by
// admesh agree with its own report, RAW lines become triangles, and the
// converted image is sized by the facets actually read.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "scene3d/qen_mesh.h"
#include "tests/render/render_test_fixture.h"
#include "tests/support/test_support.h"

namespace {

const char kTetra[] =
    "solid tet\n"
    " facet normal 0 0 -1\n  outer loop\n   vertex 0 0 0\n   vertex 0 1 0\n   vertex 1 0 0\n  endloop\n endfacet\n"
    " facet normal 0 -1 0\n  outer loop\n   vertex 0 0 0\n   vertex 1 0 0\n   vertex 0 0 1\n  endloop\n endfacet\n"
    " facet normal -1 0 0\n  outer loop\n   vertex 0 0 0\n   vertex 0 0 1\n   vertex 0 1 0\n  endloop\n endfacet\n"
    " facet normal 0.577 0.577 0.577\n  outer loop\n   vertex 1 0 0\n   vertex 0 1 0\n   vertex 0 0 1\n  endloop\n"
    " endfacet\n"
    "endsolid tet\n";

struct AdmeshReport {
  int facets = -1;
  float min[3] = {}, max[3] = {};
};

// admesh's own reading of a file, from its report.
AdmeshReport Report(const std::string& path, const std::string& out) {
  EXPECT_EQ(kt::RunCommand("admesh -c " + path + " > " + out + " 2>&1"), 0);
  const std::string text = kt::ReadFileText(out);
  AdmeshReport r;
  std::smatch m;
  if (std::regex_search(text, m, std::regex(R"(Number of facets\s*:\s*(\d+))"))) r.facets = std::stoi(m[1]);
  const char* axes[3] = {"X", "Y", "Z"};
  for (int a = 0; a < 3; ++a) {
    std::regex line(std::string("Min ") + axes[a] + R"( =\s*(\S+), Max )" + axes[a] + R"( =\s*(\S+))");
    if (std::regex_search(text, m, line)) r.min[a] = std::stof(m[1]), r.max[a] = std::stof(m[2]);
  }
  return r;
}

class StlTest : public rtest::RenderFixture {
 protected:
  void SetUp() override {
    RenderFixture::SetUp();
    folder = dir.path() + "/";
    kt::WriteFileText(dir.File("seed.stl"), kTetra);
  }
  void TearDown() override { render.ReleaseAllResources(); }
  bool Load(QEN_Mesh& mesh, const std::string& name) {
    return mesh.LoadMSH(QEN_String(folder.c_str()), QEN_String(name.c_str()), QEN_String(""), &render);
  }
  kt::TempDir dir;
  std::string folder;
};

TEST_F(StlTest, AsciiAndBinaryAgreeWithAdmesh) {
  ASSERT_EQ(kt::RunCommand("cd " + dir.path() + " && admesh --scale=2 --translate=1,2,3 -a Shape.StL -b shape.STL " +
                           "seed.stl > /dev/null 2>&1"),
            0);
  for (const char* name : {"Shape.StL", "shape.STL"}) {
    const AdmeshReport r = Report(dir.File(name), dir.File("report.txt"));
    ASSERT_EQ(r.facets, 4) << name;
    QEN_Mesh mesh;
    ASSERT_TRUE(Load(mesh, name)) << name;
    EXPECT_TRUE(mesh.IsLoaded());
    EXPECT_EQ(static_cast<int>(mesh.faces.size()), r.facets) << name;
    EXPECT_EQ(mesh.vertexCount, 3u * r.facets);
    ASSERT_EQ(mesh.groups.size(), 1u);
    EXPECT_EQ(mesh.groups[0].indexCount, 3u * r.facets);
    ASSERT_EQ(mesh.materials.size(), 1u);
    EXPECT_STREQ(mesh.materials[0]->materialName.CStr(), "stl-def-mat");
    EXPECT_FLOAT_EQ(mesh.materials[0]->colors.diffuse.r, 1.0f);
    EXPECT_NEAR(mesh.boxMin.x, r.min[0], 1e-4f) << name;
    EXPECT_NEAR(mesh.boxMin.y, r.min[1], 1e-4f);
    EXPECT_NEAR(mesh.boxMin.z, r.min[2], 1e-4f);
    EXPECT_NEAR(mesh.boxMax.x, r.max[0], 1e-4f);
    EXPECT_NEAR(mesh.boxMax.y, r.max[1], 1e-4f);
    EXPECT_NEAR(mesh.boxMax.z, r.max[2], 1e-4f);
    // Flat shading: each corner carries its facet's normal.
    auto* p = static_cast<const float*>(mesh.groups[0].vertexBuffer->Lock(0, 0));
    EXPECT_NEAR(p[5], -1.0f, 1e-5f) << "first facet faces down z";
    mesh.groups[0].vertexBuffer->Unlock();
  }
}

TEST_F(StlTest, BinaryWithASolidHeaderButNoFacetLinesIsBinary) {
  ASSERT_EQ(kt::RunCommand("cd " + dir.path() + " && admesh -b bin.stl seed.stl > /dev/null 2>&1"), 0);
  std::string bytes = kt::ReadFileText(dir.File("bin.stl"));
  bytes.replace(0, 5, "solid");
  kt::WriteFileText(dir.File("bin.stl"), bytes);
  QEN_Mesh mesh;
  ASSERT_TRUE(Load(mesh, "bin.stl"));
  EXPECT_EQ(mesh.faces.size(), 4u);
}

TEST_F(StlTest, AsciiStopsAtEndsolidAndIsSizedByFacetsRead) {
  // A second solid after the first: its facets are counted but never read.
  kt::WriteFileText(dir.File("two.stl"), std::string(kTetra) + kTetra);
  QEN_Mesh mesh;
  ASSERT_TRUE(Load(mesh, "two.stl"));
  EXPECT_EQ(mesh.faces.size(), 4u);
  EXPECT_EQ(mesh.vertexCount, 12u);
  EXPECT_EQ(mesh.groups[0].vertexCount, 12u);
}

TEST_F(StlTest, BinaryCountPastTheRecordsIsCut) {
  ASSERT_EQ(kt::RunCommand("cd " + dir.path() + " && admesh -b lie.stl seed.stl > /dev/null 2>&1"), 0);
  std::string bytes = kt::ReadFileText(dir.File("lie.stl"));
  const uint32_t huge = 0x40000000;
  bytes.replace(80, 4, reinterpret_cast<const char*>(&huge), 4);
  kt::WriteFileText(dir.File("lie.stl"), bytes);
  QEN_Mesh mesh;
  ASSERT_TRUE(Load(mesh, "lie.stl"));
  EXPECT_EQ(mesh.faces.size(), 4u);
}

TEST_F(StlTest, RawLinesOfNineOrMoreNumbersAreTriangles) {
  kt::WriteFileText(dir.File("tri.RaW"),
                    "0 0 0 1 0 0 0 1 0 7 7 7\n"
                    "1 2 3 4 5 6 7 8\n"
                    "0 0 5  1 0 0 1 0\n");  // the empty token shifts the rest: (0,0,5) (0,1,0) (0,1,0)
  QEN_Mesh mesh;
  ASSERT_TRUE(Load(mesh, "tri.RaW"));
  ASSERT_EQ(mesh.faces.size(), 2u) << "twelve numbers: one triangle; eight: none";
  EXPECT_STREQ(mesh.materials[0]->materialName.CStr(), "raw-def-mat");
  auto* p = static_cast<const float*>(mesh.groups[0].vertexBuffer->Lock(0, 0));
  EXPECT_FLOAT_EQ(p[5], 1.0f) << "normal of the first triangle is +z";
  // Second line: the double space gives an empty token read as 0.
  EXPECT_FLOAT_EQ(p[15 * 3 + 2], 5.0f);
  EXPECT_FLOAT_EQ(p[15 * 4 + 0], 0.0f);
  EXPECT_FLOAT_EQ(p[15 * 4 + 1], 1.0f);
  EXPECT_FLOAT_EQ(p[15 * 4 + 2], 0.0f);
  EXPECT_FLOAT_EQ(p[15 * 5 + 1], 1.0f);
  mesh.groups[0].vertexBuffer->Unlock();
}

TEST_F(StlTest, EmptyRawGivesOneEmptyGroup) {
  kt::WriteFileText(dir.File("empty.raw"), "");
  QEN_Mesh mesh;
  ASSERT_TRUE(Load(mesh, "empty.raw"));
  EXPECT_EQ(mesh.vertexCount, 0u);
  EXPECT_TRUE(mesh.faces.empty());
  ASSERT_EQ(mesh.groups.size(), 1u);
  EXPECT_EQ(mesh.groups[0].vertexCount, 0u);
  EXPECT_EQ(mesh.groups[0].indexCount, 0u);
}

TEST_F(StlTest, ExtensionChoosesTheReaderAndMissingFilesSaySo) {
  kt::WriteFileText(dir.File("tri.stl.msh"), kTetra);  // STL text under an MSH name
  QEN_Mesh mesh;
  kt::LogCapture log;
  EXPECT_FALSE(Load(mesh, "tri.stl.msh"));
  EXPECT_TRUE(log.Contains("MSH file format version")) << "read as MSH";
  EXPECT_FALSE(Load(mesh, "none.stl"));
  EXPECT_TRUE(log.Contains("[Mesh::LoadMSH]-> Error Name <none.stl> not found inside the folder <" + folder + ">"));
}

// Prefixes of an ASCII and a binary STL and of a RAW file open as meshes
// whose image agrees with itself: three vertices per facet read, never more
// facets than the whole file holds. Every byte of the binary and RAW files;
// the ASCII text is cut at each line end and in the middle of each line.
TEST_F(StlTest, EveryPrefixLoadsAsAConsistentMesh) {
  ASSERT_EQ(kt::RunCommand("cd " + dir.path() + " && admesh -a full_a.stl -b full_b.stl seed.stl > /dev/null 2>&1"),
            0);
  kt::WriteFileText(dir.File("full.raw"), "0 0 0 1 0 0 0 1 0\n0 0 1 1 0 1 0 1 1 9\n");
  for (const char* name : {"full_a.stl", "full_b.stl", "full.raw"}) {
    const std::string bytes = kt::ReadFileText(dir.File(name));
    const std::string ext = std::string(name).substr(std::string(name).size() - 4);
    const size_t whole = std::string(name) == "full.raw" ? 2u : 4u;
    std::vector<size_t> cuts;
    for (size_t n = 0; n <= bytes.size(); ++n) {
      const bool ascii = std::string(name) == "full_a.stl";
      if (!ascii || n == bytes.size() || bytes[n] == '\n' || (n > 0 && bytes[n - 1] == '\n')) cuts.push_back(n);
      if (ascii && n > 0 && bytes[n - 1] == '\n') {
        const size_t end = bytes.find('\n', n);
        if (end != std::string::npos) cuts.push_back(n + (end - n) / 2);
      }
    }
    for (size_t n : cuts) {
      kt::WriteFileText(dir.File("cut" + ext), bytes.substr(0, n));
      QEN_Mesh mesh;
      ASSERT_TRUE(Load(mesh, "cut" + ext)) << name << " " << n;
      ASSERT_TRUE(mesh.IsLoaded()) << name << " " << n;
      EXPECT_LE(mesh.faces.size(), whole) << name << " " << n;
      EXPECT_EQ(mesh.vertexCount, 3u * mesh.faces.size()) << name << " " << n;
      ASSERT_EQ(mesh.groups.size(), 1u);
      EXPECT_EQ(mesh.groups[0].vertexCount, mesh.vertexCount);
      if (n == bytes.size()) {
        EXPECT_EQ(mesh.faces.size(), whole) << name;
      }
    }
  }
}

}  // namespace
