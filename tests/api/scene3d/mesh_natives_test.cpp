// The Mesh natives on meshes loaded from the test writer's files on the
// reference device: what a script cannot see through them (the dummy
// lookup's result, texture reference counts, buffers left unlocked, lock
// failures) and that a number outside the mesh is reported and changes
// nothing.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "render/qen_material.h"
#include "scene3d/qen_kinematic.h"
#include "scene3d/qen_mesh.h"
#include "script/runtime/native_library.h"
#include "script/runtime/qen_script.h"
#include "script/runtime/script_host.h"
#include "script/runtime/script_list_helpers.h"
#include "script/runtime/script_types.h"
#include "tests/render/render_test_fixture.h"
#include "tests/scene3d/scene_fixtures.h"
#include "tests/support/native_call.h"

void RegisterMeshNatives(NativeLibrary* library);

namespace {

std::vector<std::string> g_mesh_reports;
void CollectMeshReports(QEN_ScriptContext*, const char* text, bool) { g_mesh_reports.push_back(text); }

// A call of a Mesh native by name, its arguments built in order; numbers
// in a list argument become floats.
class MeshCall : public kt::NativeArgs<MeshCall> {
 public:
  MeshCall(NativeLibrary* library, const char* name) : library_(library), name_(name) {}
  MeshCall(NativeLibrary* library, const char* name, EngineHandle mesh) : MeshCall(library, name) { Handle(mesh); }
  MeshCall& Ints(std::initializer_list<int32_t> values) {
    for (int32_t n : values) Int(n);
    return *this;
  }
  MeshCall& Floats(std::initializer_list<float> values) {
    for (float f : values) Float(f);
    return *this;
  }
  MeshCall& FloatList(std::initializer_list<float> values) {
    QEN_ScriptList* list = ScriptList_MakeValue(New());
    for (float f : values) ScriptList_AddFloat(f, list, nullptr);
    return *this;
  }
  // [[group, [vertices]], ...]; a negative group leaves the item a bare number.
  MeshCall& NormalsList(std::initializer_list<std::pair<int32_t, std::vector<int32_t>>> items) {
    QEN_ScriptList* list = ScriptList_MakeValue(New());
    for (const auto& [group, vertices] : items) {
      if (group < 0) {
        ScriptList_AddInt(group, list, nullptr);
        continue;
      }
      QEN_ScriptList* pair = ScriptList_AddList(list, nullptr);
      ScriptList_AddInt(group, pair, nullptr);
      QEN_ScriptList* numbers = ScriptList_AddList(pair, nullptr);
      for (int32_t v : vertices) ScriptList_AddInt(v, numbers, nullptr);
    }
    return *this;
  }
  // The result as text: numbers and nested lists in brackets, "undefined",
  // "handle:N", "none" for no value.
  std::string Run() {
    NativeFunction* f = library_->FindFunction(QEN_String(name_), -1);
    if (!f) return "missing " + std::string(name_);
    QEN_ScriptValue* r = Invoke(f->GetCallback());
    std::string text = r ? Describe(*r) : "none";
    if (r) ReleaseScriptValue(r);
    return text;
  }

 private:
  static std::string Describe(const QEN_ScriptValue& v) {
    switch (v.GetType()) {
      case TYPE_UNDEFINED: return "undefined";
      case TYPE_POINTER: return "handle:" + std::to_string(v.GetPointerHandle());
      case TYPE_FLOAT: {
        char text[32];
        std::snprintf(text, sizeof text, "%g", v.GetFloat());
        return text;
      }
      case TYPE_LIST:
      case TYPE_LIST_VALUES: {
        std::string text = "[";
        const QEN_ScriptList* list = v.GetList();
        for (uint32_t i = 0; list && i < list->GetCount(); ++i) text += (i ? " " : "") + Describe(*list->GetValue(i));
        return text + "]";
      }
      default: return std::to_string(v.GetInt());
    }
  }
  NativeLibrary* library_;
  const char* name_;
};

class MeshNatives : public rtest::RenderFixture {
 protected:
  void SetUp() override {
    RenderFixture::SetUp();
    g_mesh_reports.clear();
    SetScriptErrorReporter(CollectMeshReports);
    RegisterMeshNatives(&library_);
    const s3files::FixtureFiles files = s3files::ShapesFixture();
    Load(pair_, files.at("pair.msh"));
    Load(single_, files.at("single.msh"));
  }
  void TearDown() override {
    pair_.Free();
    single_.Free();
    for (QEN_Texture* t : textures_) render.ReleaseResource(t);
    render.ReleaseAllResources();
    SetScriptErrorReporter(nullptr);
  }
  void Load(QEN_Mesh& mesh, const s3files::Bytes& bytes) {
    mesh.render_ = &render;
    ASSERT_TRUE(mesh.ParseMSH(bytes.data(), bytes.size()));
    mesh.SetLoaded(true);
  }
  MeshCall On(const char* name, QEN_Mesh& mesh) { return MeshCall(&library_, name, mesh.GetHandle()); }
  QEN_Texture* NewTexture(const char* name) {
    auto* t = new QEN_Texture();
    render.RegisterResource(name, t, RENDER_RESOURCE_TEXTURE);
    textures_.push_back(t);
    return t;
  }
  // Every vertex byte and every map entry of the pair, to show a call
  // changed nothing.
  std::string Snapshot() {
    std::string bytes;
    for (const QEN_FaceGroup& g : pair_.groups) {
      auto* p = static_cast<const char*>(g.vertexBuffer->Lock(0, 0));
      bytes.append(p, static_cast<size_t>(g.vertexCount) * g.vertexBuffer->vertexSize);
      g.vertexBuffer->Unlock();
    }
    for (QEN_Material* m : pair_.materials)
      for (const auto& stage : m->stages) {
        bytes += "|" + std::to_string(stage.size());
        for (const QEN_MaterialMap& e : stage)
          bytes.append(reinterpret_cast<const char*>(&e.matrix), sizeof e.matrix) += std::to_string(e.flags);
      }
    return bytes;
  }

  QEN_Script script_;
  NativeLibrary library_{&script_};
  QEN_Mesh pair_, single_;
  std::vector<QEN_Texture*> textures_;
};

TEST_F(MeshNatives, DummyLookupAnswersAnIndexUnlessNoneOrNotLoaded) {
  EXPECT_EQ(On("Mesh_FindDummy", pair_).Text("tip").Run(), "0");
  EXPECT_EQ(On("Mesh_FindDummy", pair_).Text("heel").Run(), "1");
  EXPECT_EQ(On("Mesh_FindDummy", pair_).Text("toe").Run(), "-1");
  EXPECT_EQ(MeshCall(&library_, "Mesh_FindDummy").Handle(0).Text("tip").Run(), "-1");
  EXPECT_EQ(MeshCall(&library_, "Mesh_FindMaterial").Handle(0).Text("Red").Run(), "-1");
  EXPECT_TRUE(g_mesh_reports.empty()) << "the null handle is no bad pointer here";
  pair_.SetLoaded(false);
  EXPECT_EQ(On("Mesh_FindDummy", pair_).Text("tip").Run(), "-1");
  EXPECT_EQ(On("Mesh_GetProperty", pair_).Int(1).Run(), "0") << "a mesh still loading counts nothing";
  EXPECT_EQ(On("Mesh_GetAllVertices", pair_).Run(), "[]");
  pair_.SetLoaded(true);
}

TEST_F(MeshNatives, NumbersOutsideTheMeshAreReportedAndChangeNothing) {
  const std::string before = Snapshot();
  struct Case {
    std::function<std::string()> run;
    const char* result;
    const char* report;
  };
  const int32_t pos = 1;
  const EngineHandle texture = NewTexture("not a mesh")->handle;
  const Case cases[] = {
      {[&] { return On("Mesh_GetFaceGroupInfo", pair_).Int(2).Run(); }, "[]",
       "Mesh_GetFaceGroupInfo: face group 2 out of range"},
      {[&] { return On("Mesh_GetFaceGroupInfo", pair_).Int(-1).Run(); }, "[]",
       "Mesh_GetFaceGroupInfo: face group 4294967295 out of range"},
      {[&] {
         return On("Mesh_GetVertex", pair_).Ints({0, 3, pos}).Run();
       },
       "[]", "Mesh_GetVertex: vertex 3 out of range"},
      {[&] {
         return On("Mesh_SetVertex", pair_).Ints({1, 4, pos}).FloatList({9, 9, 9}).Run();
       },
       "none", "Mesh_SetVertex: vertex 4 out of range"},
      {[&] {
         return On("Mesh_SetVertex", pair_).Ints({2, 0, pos}).FloatList({9, 9, 9}).Run();
       },
       "none", "Mesh_SetVertex: face group 2 out of range"},
      {[&] {
         return On("Mesh_SetVertex", pair_).Ints({0, 0, pos | 8}).FloatList({9, 9, 9, 9, 9}).Run();
       },
       "none", "Mesh_SetVertex: 5 values given, the components need 6"},
      {[&] {
         return On("Mesh_SetVertex", pair_).Ints({0, 0, pos}).Int(9).Run();
       },
       "none", "Mesh_SetVertex: 0 values given, the components need 3"},
      {[&] {
         return On("Mesh_SetTextureTransform", pair_).Ints({2, MAP_DI, 0}).Floats({1, 1, 1, 0, 0, 0, 1, 1, 1}).Run();
       },
       "none", "Mesh_SetTextureTransform: material 2 out of range"},
      {[&] {
         return On("Mesh_SetTextureTransform", pair_).Ints({0, 12, 0}).Floats({1, 1, 1, 0, 0, 0, 1, 1, 1}).Run();
       },
       "none", "Mesh_SetTextureTransform: stage 12 out of range"},
      {[&] {
         return On("Mesh_SetTextureTransform", pair_).Ints({0, MAP_DI, 2}).Floats({1, 1, 1, 0, 0, 0, 1, 1, 1}).Run();
       },
       "none", "Mesh_SetTextureTransform: entry 2 out of range"},
      {[&] {
         return On("Mesh_SetTextureTransform", pair_).Ints({1, MAP_DI, 0}).Floats({1, 1, 1, 0, 0, 0, 1, 1, 1}).Run();
       },
       "none", "Mesh_SetTextureTransform: entry 0 out of range"},
      {[&] {
         return On("Mesh_SetTextureEntries", pair_).Ints({-1, MAP_DI, 1}).Run();
       },
       "none", "Mesh_SetTextureEntries: material -1 out of range"},
      {[&] {
         return On("Mesh_SetTextureEntries", pair_).Ints({0, -1, 1}).Run();
       },
       "none", "Mesh_SetTextureEntries: stage -1 out of range"},
      {[&] {
         return On("Mesh_SetTextureEntries", pair_).Ints({0, MAP_DI, -1}).Run();
       },
       "none", "Mesh_SetTextureEntries: count -1 out of range"},
      {[&] {
         return On("Mesh_SetTexture", pair_).Ints({0, MAP_DI, 5, 0}).Run();
       },
       "none", "Mesh_SetTexture: entry 5 out of range"},
      {[&] {
         return On("Mesh_GetTexture", pair_).Ints({9, MAP_DI, 0}).Run();
       },
       "handle:0", "Mesh_GetTexture: material 9 out of range"},
      {[&] {
         return On("Mesh_CalculateNormals", pair_).NormalsList({{0, {0}}, {2, {0}}}).Run();
       },
       "none", "Mesh_CalculateNormals: face group 2 out of range"},
      {[&] {
         return On("Mesh_CalculateNormals", pair_).NormalsList({{0, {0}}, {0, {3}}}).Run();
       },
       "none", "Mesh_CalculateNormals: vertex 3 out of range"},
      {[&] {
         return On("Mesh_CalculateNormals", pair_).NormalsList({{1, {0}}, {-5, {}}}).Run();
       },
       "none", "Mesh_CalculateNormals: item 1 is not [face group, [vertices]]"},
      {[&] { return On("Mesh_Copy", pair_).Handle(texture).Run(); }, "none", "Mesh is Bad Pointer"},
      {[&] { return MeshCall(&library_, "Mesh_GetAllVertices", texture).Run(); }, "[]", "Mesh is Bad Pointer"},
  };
  for (const Case& c : cases) {
    g_mesh_reports.clear();
    EXPECT_EQ(c.run(), c.result) << c.report;
    EXPECT_EQ(g_mesh_reports, std::vector<std::string>{c.report});
    EXPECT_EQ(Snapshot(), before) << c.report;
  }
  // Listed normals are all checked before any is worked out: the pair's
  // normals (1, 0, 0) would have turned to (0, 0, 1).
  EXPECT_EQ(On("Mesh_GetVertex", pair_).Ints({0, 0, 8}).Run(), "[1 0 0]");
}

TEST_F(MeshNatives, BuffersAreUnlockedAfterEveryRead) {
  On("Mesh_GetAllVertices", pair_).Run();
  On("Mesh_GetAllIndices", pair_).Run();
  On("Mesh_GetVerticesInRadius", pair_).Floats({0, 0, 0, 5}).Int(1).Run();
  On("Mesh_GetVertex", pair_).Ints({1, 3, 0xFFFF}).Run();
  On("Mesh_SetVertex", pair_).Ints({1, 3, 1}).FloatList({1, 2, 3}).Run();
  for (const QEN_FaceGroup& g : pair_.groups) {
    EXPECT_EQ(g.vertexBuffer->locked, nullptr);
    EXPECT_EQ(g.indexBuffer->locked, nullptr);
  }
  EXPECT_TRUE(g_mesh_reports.empty());
}

TEST_F(MeshNatives, ABufferThatWillNotLockIsReportedAndEndsTheList) {
  pair_.groups[1].vertexBuffer->ReleaseDevice();
  pair_.groups[0].indexBuffer->ReleaseDevice();
  struct Case {
    std::function<std::string()> run;
    const char* result;
    const char* report;
  } const cases[] = {
      {[&] { return On("Mesh_GetAllVertices", pair_).Run(); }, "[0 [0 [0 0 0 2 0 0 0 2 0]] 1 [1]]",
       "Vertex are not locked"},
      {[&] {
         return On("Mesh_GetVerticesInRadius", pair_).Floats({0, 0, 0, 0}).Int(1).Run();
       },
       "[[0 [0]] [1]]", "Vertex are not locked"},
      {[&] {
         return On("Mesh_GetVertex", pair_).Ints({1, 0, 1}).Run();
       },
       "[]", "Vertex are not locked"},
      {[&] {
         return On("Mesh_SetVertex", pair_).Ints({1, 0, 1}).FloatList({1, 2, 3}).Run();
       },
       "none", "Vertex are not locked"},
      {[&] { return On("Mesh_GetAllIndices", pair_).Run(); }, "[[0]]", "Indices are not locked"},
  };
  for (const Case& c : cases) {
    g_mesh_reports.clear();
    EXPECT_EQ(c.run(), c.result) << c.report;
    EXPECT_EQ(g_mesh_reports, std::vector<std::string>{c.report});
  }
  EXPECT_EQ(pair_.groups[0].vertexBuffer->locked, nullptr);
}

TEST_F(MeshNatives, EntriesHoldOneReferenceOfTheirTexture) {
  QEN_Texture* amber = NewTexture("amber");
  QEN_Texture* sky = NewTexture("sky");
  const int32_t amber_own = amber->refCount, sky_own = sky->refCount;
  On("Mesh_SetTexture", pair_).Ints({0, MAP_DI, 0}).Handle(amber->handle).Run();
  On("Mesh_SetTexture", pair_).Ints({0, MAP_DI, 1}).Handle(sky->handle).Run();
  EXPECT_EQ(amber->refCount, amber_own + 1);
  EXPECT_EQ(sky->refCount, sky_own + 1);
  // The texture an entry already holds, set again, is not lost.
  On("Mesh_SetTexture", pair_).Ints({0, MAP_DI, 0}).Handle(amber->handle).Run();
  EXPECT_EQ(amber->refCount, amber_own + 1);
  EXPECT_EQ(On("Mesh_GetTexture", pair_).Ints({0, MAP_DI, 0}).Run(), "handle:" + std::to_string(amber->handle));
  // A handle that is no texture is reported and leaves the entry alone.
  On("Mesh_SetTexture", pair_).Ints({0, MAP_DI, 0}).Handle(pair_.GetHandle()).Run();
  EXPECT_EQ(g_mesh_reports, std::vector<std::string>{"Texture is Bad Pointer"});
  EXPECT_EQ(pair_.materials[0]->stages[MAP_DI][0].texture, amber);
  // Growing keeps both; dropping entry 1 gives sky's reference back.
  On("Mesh_SetTextureEntries", pair_).Ints({0, MAP_DI, 3}).Run();
  EXPECT_EQ(amber->refCount, amber_own + 1);
  EXPECT_EQ(sky->refCount, sky_own + 1);
  On("Mesh_SetTextureEntries", pair_).Ints({0, MAP_DI, 1}).Run();
  EXPECT_EQ(sky->refCount, sky_own);
  // Replacing and clearing give back what the entry held.
  On("Mesh_SetTexture", pair_).Ints({0, MAP_DI, 0}).Handle(sky->handle).Run();
  EXPECT_EQ(amber->refCount, amber_own);
  EXPECT_EQ(sky->refCount, sky_own + 1);
  On("Mesh_SetTexture", pair_).Ints({0, MAP_DI, 0}).Handle(0).Run();
  EXPECT_EQ(sky->refCount, sky_own);
  EXPECT_EQ(On("Mesh_GetTexture", pair_).Ints({0, MAP_DI, 0}).Run(), "handle:0");
  // The material gives back the last one when it goes.
  On("Mesh_SetTexture", pair_).Ints({0, MAP_DI, 0}).Handle(sky->handle).Run();
  pair_.Free();
  EXPECT_EQ(sky->refCount, sky_own);
}

TEST_F(MeshNatives, BoxPosedByAKinematicOnlyOfTheMeshsBones) {
  QEN_Mesh rig;
  Load(rig, s3files::RigFixture().at("rig.msh"));
  const auto kin = [](size_t bones, float lift) {
    s3files::KinModel k;
    k.last = 1;
    for (size_t b = 0; b < bones; ++b) {
      s3files::KinBone bone;
      bone.name = b ? "tail" : "spine";
      bone.keys.resize(2);
      bone.keys[1].pos[2] = lift;
      k.bones.push_back(bone);
    }
    return s3files::WriteKin(k);
  };
  QEN_Kinematic lift, odd;
  const s3files::Bytes one = kin(1, 10), two = kin(2, 10);
  ASSERT_TRUE(lift.LoadKINImage(one.data(), one.size()));
  ASSERT_TRUE(odd.LoadKINImage(two.data(), two.size()));
  On("Mesh_CalculateBBox", rig).Handle(lift.GetHandle()).Float(1).Run();
  EXPECT_NEAR(rig.boxMin.z, 9.5f, 1e-4f);
  EXPECT_NEAR(rig.boxMax.z, 10.5f, 1e-4f);
  On("Mesh_CalculateBBox", rig).Handle(odd.GetHandle()).Float(1).Run();
  EXPECT_EQ(g_mesh_reports, std::vector<std::string>{"Mesh_CalculateBBox: the kinematic has 2 bones, the mesh 1"});
  EXPECT_NEAR(rig.boxMin.z, 9.5f, 1e-4f) << "the box is left as it was";
  rig.Free();
}

}  // namespace
