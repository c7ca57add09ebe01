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
#include "scene3d/qen_mesh.h"
#include "scene3d/qen_scene.h"
#include "tests/render/render_test_fixture.h"
#include "tests/scene3d/model_file_writer.h"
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
  render.shaderFolder = QEN_String(folder.c_str());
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
