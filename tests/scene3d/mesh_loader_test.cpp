// The mesh loader thread: newest queued mesh first, the same loaded event for
// synchronous and queued loads, and a free that cancels a queued load and
// hears nothing of it. A sink that holds the loader inside its first event
// makes the order deterministic without any waiting on time.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "foundation/containers/qen_array.h"
#include "platform/gfx/scene_programs.h"
#include "scene3d/model_constants.h"
#include "scene3d/qen_mesh.h"
#include "scene3d/qen_scene.h"
#include "tests/render/render_test_fixture.h"
#include "tests/scene3d/model_file_writer.h"
#include "tests/scene3d/scene_golden.h"
#include "tests/support/test_support.h"

using namespace s3files;

namespace {

class GateSink : public MeshEventSink {
 public:
  void PostDeferredEvent(int32_t kind, void* object) override {
    std::unique_lock<std::mutex> lock(m_);
    posted_.push_back({kind, object});
    if (holdFirst_ && posted_.size() == 1) {
      cv_.notify_all();
      cv_.wait(lock, [&] { return released_; });
    }
    cv_.notify_all();
  }
  void CancelDeferredEvents(int32_t kind, void* object) override {
    std::lock_guard<std::mutex> lock(m_);
    cancelled_.push_back(object);
  }
  struct Listener {
    int32_t kind;
    MeshEventListener callback;
    void* object;
    QEN_Array arguments;
  };
  void RegisterDeferredListener(int32_t kind, MeshEventListener callback, void* object,
                                const QEN_Array* arguments) override {
    std::lock_guard<std::mutex> lock(m_);
    listeners_.push_back({kind, callback, object, arguments ? QEN_Array(*arguments) : QEN_Array()});
  }
  // Calls the listeners of one object as the game's dispatch would.
  void Dispatch(int32_t kind, void* object) {
    for (Listener& l : listeners_)
      if (l.kind == kind && l.object == object) l.callback(object, &l.arguments);
  }
  const std::vector<Listener>& Listeners() const { return listeners_; }
  void HoldFirst() { holdFirst_ = true; }
  void WaitFor(size_t n) {
    std::unique_lock<std::mutex> lock(m_);
    cv_.wait(lock, [&] { return posted_.size() >= n; });
  }
  void Release() {
    std::lock_guard<std::mutex> lock(m_);
    released_ = true;
    cv_.notify_all();
  }
  std::vector<std::pair<int32_t, void*>> Posted() {
    std::lock_guard<std::mutex> lock(m_);
    return posted_;
  }
  std::vector<void*> Cancelled() {
    std::lock_guard<std::mutex> lock(m_);
    return cancelled_;
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  bool holdFirst_ = false, released_ = false;
  std::vector<std::pair<int32_t, void*>> posted_;
  std::vector<void*> cancelled_;
  std::vector<Listener> listeners_;
};

class LoaderTest : public rtest::RenderFixture {
 protected:
  void SetUp() override {
    RenderFixture::SetUp();
    folder = dir.path() + "/";
    MshModel m;
    m.materials = {MshMaterial{}};
    m.vertices.resize(3);
    m.faces = {{0, 1, 2, 1}};
    m.groups = {{1, {0, 1, 2}, {0, 1, 2}}};
    const Bytes b = WriteMsh(m);
    for (const char* name : {"gate.msh", "a.msh", "b.msh", "c.msh"})
      kt::WriteFileText(dir.File(name), std::string(b.begin(), b.end()));
    MeshLoader_SetEventSink(&sink);
  }
  void TearDown() override {
    MeshLoader_SetEventSink(nullptr);
    render.ReleaseAllResources();
  }
  bool Load(QEN_Mesh& mesh, const char* name, bool synchronous) {
    return mesh.LoadMSH(QEN_String(folder.c_str()), QEN_String(name), QEN_String(""), &render, synchronous);
  }
  // "glow.msh", whose one material names the pixel shader "glow", and a
  // "glow.fx" the renderer can make.
  void WriteGlowMeshAndShader() {
    MshModel m;
    m.materials = {MshMaterial{}};
    m.materials[0].shader = "glow";
    m.vertices.resize(3);
    m.groups = {{1, {0, 1, 2}, {0, 1, 2}}};
    const Bytes b = WriteMsh(m);
    kt::WriteFileText(dir.File("glow.msh"), std::string(b.begin(), b.end()));
    const std::vector<uint8_t> code = gfx::SceneShaderCode(*gfx::FindSceneShader("ps_model"));
    kt::WriteFileText(dir.File("glow.fx"), std::string(code.begin(), code.end()));
    render.Options().shaderFolder = QEN_String(folder.c_str());
  }
  // Waits, without any clock, until the mesh's busy flag falls.
  static void UntilIdle(QEN_Mesh& mesh) {
    while (mesh.IsBusy()) std::this_thread::yield();
  }
  kt::TempDir dir;
  std::string folder;
  GateSink sink;
};

TEST_F(LoaderTest, NewestQueuedLoadsFirst) {
  QEN_Mesh gate, a, b, c;
  sink.HoldFirst();
  ASSERT_TRUE(Load(gate, "gate.msh", false));
  sink.WaitFor(1);  // the loader is now held inside the gate's event
  for (auto [mesh, name] : {std::pair{&a, "a.msh"}, {&b, "b.msh"}, {&c, "c.msh"}}) {
    ASSERT_TRUE(Load(*mesh, name, false));
    EXPECT_TRUE(mesh->IsBusy());
    EXPECT_FALSE(mesh->IsLoaded());
  }
  sink.Release();
  sink.WaitFor(4);
  for (QEN_Mesh* m : {&gate, &a, &b, &c}) UntilIdle(*m);
  const auto posted = sink.Posted();
  ASSERT_EQ(posted.size(), 4u);
  const void* order[4] = {&gate, &c, &b, &a};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(posted[i].first, kMeshLoadedEvent);
    EXPECT_EQ(posted[i].second, order[i]) << i;
  }
  EXPECT_TRUE(a.IsLoaded());
  EXPECT_EQ(a.faces.size(), 1u);
}

TEST_F(LoaderTest, SynchronousLoadPostsTheSameEvent) {
  QEN_Mesh mesh;
  ASSERT_TRUE(Load(mesh, "a.msh", true));
  EXPECT_TRUE(mesh.IsLoaded());
  EXPECT_FALSE(mesh.IsBusy());
  const auto posted = sink.Posted();
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].first, kMeshLoadedEvent);
  EXPECT_EQ(posted[0].second, &mesh);
}

TEST_F(LoaderTest, QueuedFileThatFailsReturnsTrueAndNeverLoads) {
  kt::WriteFileText(dir.File("bad.msh"), "not a mesh at all, not a mesh at all, not a mesh");
  QEN_Mesh mesh;
  kt::LogCapture log;
  EXPECT_TRUE(Load(mesh, "bad.msh", false));
  UntilIdle(mesh);
  EXPECT_FALSE(mesh.IsLoaded());
  EXPECT_TRUE(sink.Posted().empty());
}

TEST_F(LoaderTest, FreeingAQueuedMeshCancelsAndPostsNothing) {
  QEN_Mesh gate, a;
  sink.HoldFirst();
  ASSERT_TRUE(Load(gate, "gate.msh", false));
  sink.WaitFor(1);
  ASSERT_TRUE(Load(a, "a.msh", false));
  std::thread freer([&] { a.Free(); });
  while (!a.IsCancelled()) std::this_thread::yield();
  sink.Release();
  freer.join();
  UntilIdle(gate);
  EXPECT_FALSE(a.IsLoaded());
  EXPECT_FALSE(a.IsBusy());
  EXPECT_TRUE(a.groups.empty());
  const auto posted = sink.Posted();
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].second, &gate);
  const auto cancelled = sink.Cancelled();
  EXPECT_NE(std::find(cancelled.begin(), cancelled.end(), &a), cancelled.end()) << "listeners withdrawn";
}

// Holds the parse of one mesh, at its first record, until that mesh is
// cancelled.
std::atomic<QEN_Mesh*> heldMesh{nullptr};
std::atomic<bool> parseReached{false};
void HoldParse(QEN_Mesh* mesh) {
  if (mesh != heldMesh.load()) return;
  parseReached = true;
  while (!mesh->IsCancelled()) std::this_thread::yield();
}

TEST_F(LoaderTest, FreeingAMeshWhileItParsesCancelsWaitsAndPostsNothing) {
  QEN_Mesh a;
  heldMesh = &a;
  parseReached = false;
  MeshLoader_SetParseHook(HoldParse);
  ASSERT_TRUE(Load(a, "a.msh", false));
  while (!parseReached) std::this_thread::yield();
  EXPECT_TRUE(a.IsBusy());
  a.Free();  // returns only once the loader has dropped the mesh
  MeshLoader_SetParseHook(nullptr);
  heldMesh = nullptr;
  EXPECT_FALSE(a.IsBusy());
  EXPECT_FALSE(a.IsLoaded());
  EXPECT_TRUE(a.groups.empty());
  EXPECT_TRUE(a.materials.empty());
  EXPECT_TRUE(sink.Posted().empty());
  // The mesh loads again afterwards: the cancel did not stick.
  ASSERT_TRUE(Load(a, "a.msh", true));
  EXPECT_TRUE(a.IsLoaded());
}

// The scene's listener compiles "<name>.fx" for a first material that names
// a pixel shader and leaves other meshes alone; a shader that cannot be made
// leaves the material without one.
TEST_F(LoaderTest, SceneListenerAsksForTheFirstMaterialsPixelShader) {
  MshModel m;
  m.materials = {MshMaterial{}, MshMaterial{}};
  m.materials[0].shader = "glow";
  m.materials[1].shader = "second";  // only the first material counts
  m.vertices.resize(3);
  m.groups = {{1, {0, 1, 2}, {0, 1, 2}}};
  Bytes b = WriteMsh(m);
  kt::WriteFileText(dir.File("glow.msh"), std::string(b.begin(), b.end()));
  render.Options().shaderFolder = QEN_String(folder.c_str());
  QEN_Scene scene(Vec3(100, 100, 100));
  QEN_Array arguments;
  arguments.Push(&scene);

  QEN_Mesh plain, glowing;
  ASSERT_TRUE(Load(plain, "a.msh", true));
  ASSERT_TRUE(Load(glowing, "glow.msh", true));
  kt::LogCapture log;
  QEN_Scene::OnMeshLoaded(&plain, &arguments);
  EXPECT_FALSE(log.Contains("NewPixelShader")) << "no name, no shader asked for";
  QEN_Scene::OnMeshLoaded(&glowing, &arguments);
  EXPECT_TRUE(log.Contains("NewPixelShader::File Can't be opened <" + folder + "glow.fx>"));
  EXPECT_FALSE(log.Contains("second.fx"));
  EXPECT_EQ(glowing.materials[0]->pixelShader, nullptr);
  QEN_Array empty;
  QEN_Scene::OnMeshLoaded(&glowing, &empty);  // no scene in the list: nothing
}

// A shader the renderer can make becomes the first material's, bound to the
// scene's model constants once, also when a second mesh names the same one.
TEST_F(LoaderTest, SceneListenerBindsTheModelConstantsToTheShaderItMakes) {
  WriteGlowMeshAndShader();
  QEN_Scene scene(Vec3(100, 100, 100));
  QEN_Array arguments;
  arguments.Push(&scene);
  QEN_Mesh first, second;
  ASSERT_TRUE(Load(first, "glow.msh", true));
  ASSERT_TRUE(Load(second, "glow.msh", true));
  QEN_Scene::OnMeshLoaded(&first, &arguments);
  QEN_Shader* shader = first.materials[0]->pixelShader;
  ASSERT_NE(shader, nullptr);
  EXPECT_EQ(shader->constantCallback, &ModelPSConstants::Apply);
  EXPECT_EQ(shader->releaseCallback, &ModelPSConstants::Delete);
  void* binder = shader->constantUser;
  ASSERT_NE(binder, nullptr);
  EXPECT_EQ(static_cast<ModelPSConstants*>(binder)->scene, &scene);
  QEN_Scene::OnMeshLoaded(&second, &arguments);
  ASSERT_NE(second.materials[0]->pixelShader, nullptr);
  if (second.materials[0]->pixelShader == shader) {
    EXPECT_EQ(shader->constantUser, binder) << "a shared shader keeps its one binder";
  } else {
    EXPECT_EQ(second.materials[0]->pixelShader->constantCallback, &ModelPSConstants::Apply);
  }
}

// The scene listens for every mesh it reads itself, with the scene as the
// argument; a cached mesh or a failed read adds no listener, and the
// listener, when the game calls it, gives the mesh its shader.
TEST_F(LoaderTest, SceneMeshLoadsRegisterTheSceneListener) {
  WriteGlowMeshAndShader();
  kt::LogCapture quiet;
  QEN_Scene scene(Vec3(100, 100, 100));
  scene.Init(QEN_String("meshes"), QEN_String(folder.c_str()), nullptr, &render, nullptr, nullptr);
  const QEN_String from(folder.c_str());
  QEN_Mesh* mesh = scene.LoadMesh(QEN_String("glow.msh"), true, true, &from, nullptr);
  ASSERT_NE(mesh, nullptr);
  EXPECT_EQ(scene.LoadMesh(QEN_String("glow.msh"), true, true, &from, nullptr), mesh);
  EXPECT_EQ(scene.LoadMesh(QEN_String("missing.msh"), true, true, &from, nullptr), nullptr);
  ASSERT_EQ(sink.Listeners().size(), 1u);
  const auto& l = sink.Listeners()[0];
  EXPECT_EQ(l.kind, kMeshLoadedEvent);
  EXPECT_EQ(l.callback, &QEN_Scene::OnMeshLoaded);
  EXPECT_EQ(l.object, mesh);
  ASSERT_EQ(l.arguments.GetCount(), 1u);
  EXPECT_EQ(l.arguments.Get(0), &scene);
  ASSERT_EQ(sink.Posted().size(), 1u) << "the synchronous load posts its event";
  EXPECT_EQ(mesh->materials[0]->pixelShader, nullptr);
  sink.Dispatch(kMeshLoadedEvent, mesh);
  ASSERT_NE(mesh->materials[0]->pixelShader, nullptr);
  EXPECT_EQ(mesh->materials[0]->pixelShader->constantCallback, &ModelPSConstants::Apply);
}

// Showing the floor loads "floor.msh" and hands it to the floor set-up; its
// first material's sixth diffuse entry takes "floor_alpha.png", which needs
// six entries; without diffuse entries the picture is not even loaded.
TEST_F(LoaderTest, FloorMeshTakesTheAlphaPictureAsItsSixthDiffuseEntry) {
  struct Case {
    size_t entries;
    bool loaded, placed;
  } cases[] = {{6, true, true}, {8, true, true}, {5, true, false}, {0, false, false}};
  const uint32_t kAlpha = 0xff402010;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entries);
    kt::TempDir scene_dir;
    MshModel m;
    m.materials = {MshMaterial{}};
    if (c.entries) m.materials[0].maps = {MapChunk{2, std::vector<MapEntry>(c.entries)}};
    m.vertices.resize(3);
    m.faces = {{0, 1, 2, 1}};
    m.groups = {{1, {0, 1, 2}, {0, 1, 2}}};
    const Bytes b = WriteMsh(m);
    kt::WriteFileText(scene_dir.File("floor.msh"), std::string(b.begin(), b.end()));
    ASSERT_TRUE(s3golden::WritePng(scene_dir.File("floor_alpha.png"), std::vector<uint32_t>(4, kAlpha), 2, 2));
    kt::LogCapture quiet;
    QEN_Scene scene(Vec3(100, 100, 100));
    scene.Init(QEN_String("floor"), QEN_String((scene_dir.path() + "/").c_str()), nullptr, &render, nullptr, nullptr);
    scene.SetFloorVisible(true);
    QEN_Mesh* floor = scene.floor_mesh_;
    ASSERT_NE(floor, nullptr);
    ASSERT_FALSE(floor->materials.empty());
    const std::vector<QEN_MaterialMap>& diffuse = floor->materials[0]->stages[MAP_DI];
    ASSERT_EQ(diffuse.size(), c.entries);
    EXPECT_EQ(scene.TextureCount(), c.loaded ? 1u : 0u);
    for (size_t i = 0; i < diffuse.size(); ++i) {
      if (i == 5 && c.placed) {
        ASSERT_NE(diffuse[i].texture, nullptr);
        EXPECT_EQ(scene.CountTextures(diffuse[i].texture), 1u);
        EXPECT_EQ(diffuse[i].texture->refCount, 2) << "the scene's and the entry's";
      } else {
        EXPECT_EQ(diffuse[i].texture, nullptr) << i;
      }
    }
  }
}

// A mesh queued without a Render is still the loader's until it drops it:
// Free waits for that instead of returning at once.
TEST_F(LoaderTest, FreeWaitsForAQueuedMeshWithoutARender) {
  QEN_Mesh gate, orphan;
  sink.HoldFirst();
  ASSERT_TRUE(Load(gate, "gate.msh", false));
  sink.WaitFor(1);
  ASSERT_TRUE(orphan.LoadMSH(QEN_String(folder.c_str()), QEN_String("a.msh"), QEN_String(""), nullptr, false));
  ASSERT_TRUE(orphan.IsBusy());
  std::atomic<bool> freeReturned{false};
  std::thread releaser([&] {
    while (!orphan.IsCancelled() && !freeReturned) std::this_thread::yield();
    sink.Release();
  });
  orphan.Free();
  freeReturned = true;
  EXPECT_FALSE(orphan.IsBusy()) << "Free returned while the loader still held the mesh";
  releaser.join();
  UntilIdle(orphan);
  UntilIdle(gate);
  EXPECT_FALSE(orphan.IsLoaded());
}

}  // namespace
