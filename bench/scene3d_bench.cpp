// The kinematic step of N animated actors per frame: each actor plays a
// looping 30-bone kinematic and cross-fades to a second one and back every
// 60 frames, as a crowd of walking and running characters would. One
// iteration is one frame of every actor's KinManager::Move (pose, blend and
// bone matrices); "actor_steps" counts actors moved per second. The second
// case also skins each actor's 600 vertices (about 1,000 triangles, two bones
// a vertex) on the CPU, as the fixed-function path does before drawing.
//
// The whole-frame cases: N such actors (a 30-bone mesh of about 1,000
// triangles, looping and cross-fading) and M static meshes of 200 triangles
// on a grid, a camera circling it, and per iteration Scene::Update,
// Scene::Draw and EndFrame at 640 x 480 on the reference device, on the
// fixed-function path (skinned on the CPU) and on the deferred one (skinned
// by "vs_model" into the G-buffer). In the same run each case draws the same
// triangles, pre-skinned and in world space, straight through the device
// with the same camera and light ("peer"), and reports frame / peer as
// "x_peer"; "kin_ms" is what the actors' kinematics (and, fixed-function,
// their skinning) take per frame. The last case reads a 100,000-vertex
// skinned MSH from memory.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/containers/resource_system.h"
#include "render/render.h"
#include "scene3d/camera.h"
#include "scene3d/kin_manager.h"
#include "scene3d/qen_actor.h"
#include "scene3d/qen_kinematic.h"
#include "scene3d/qen_mesh.h"
#include "scene3d/qen_scene_obj.h"
#include "scene3d/scene.h"
#include "scene3d/scene_host.h"

namespace {

constexpr uint32_t kBones = 30;
constexpr uint32_t kFrames = 40;

// A chain of bones whose keys swing by the given amplitude over the frames.
std::unique_ptr<QEN_Kinematic> MakeKinematic(float amplitude) {
  auto kin = std::make_unique<QEN_Kinematic>();
  kin->numBones = kBones;
  kin->firstFrame = 0, kin->lastFrame = kFrames - 1, kin->loopStart = 0;
  kin->bones.resize(kBones);
  for (uint32_t b = 0; b < kBones; ++b) {
    QEN_KinBone& bone = kin->bones[b];
    bone.index = static_cast<int32_t>(b);
    bone.parent = b ? &kin->bones[b - 1] : nullptr;
    for (uint32_t f = 0; f < kFrames; ++f) {
      QEN_KinKey key;
      const float angle = amplitude * std::sin(0.15f * static_cast<float>(f + b));
      key.position = Vec3(0, 0, static_cast<float>(b));
      key.rotation = Quaternion(std::cos(angle / 2), 0, 0, std::sin(angle / 2));
      bone.keys.push_back(key);
    }
  }
  kin->boneMatrices.assign(kBones, Matrix::Identity());
  return kin;
}

struct Crowd {
  QEN_Mesh mesh;
  std::unique_ptr<QEN_Kinematic> walk = MakeKinematic(0.3f), run = MakeKinematic(0.6f);
  std::vector<std::unique_ptr<QEN_Actor>> actors;
  explicit Crowd(int n) {
    mesh.boneOffsets.assign(kBones, Matrix::Identity());
    mesh.blendVertices.resize(600);
    for (size_t v = 0; v < mesh.blendVertices.size(); ++v) {
      QEN_MeshBlendVertex& b = mesh.blendVertices[v];
      b.vertex = static_cast<int32_t>(v);
      b.position = Vec3(static_cast<float>(v % 7), static_cast<float>(v % 5), static_cast<float>(v % kBones));
      b.weightCount = 2;
      b.bones[0] = static_cast<uint8_t>(v % kBones), b.bones[1] = static_cast<uint8_t>((v + 1) % kBones);
      b.weights[0] = 0.75f, b.weights[1] = 0.25f;
    }
    for (int i = 0; i < n; ++i) {
      auto actor = std::make_unique<QEN_Actor>();
      actor->lods_ = new ActorLod[1];
      actor->lod_count_ = 1;
      actor->lods_[0].mesh = &mesh;
      actor->AddKinematic(walk.get());
      actor->AddKinematic(run.get());
      actors.push_back(std::move(actor));
    }
  }
  ~Crowd() {
    for (auto& a : actors) a->lods_[0].mesh = nullptr;
  }
};

void BM_ActorKinematics(benchmark::State& state) {
  Crowd crowd(static_cast<int>(state.range(0)));
  int frame = 0;
  for (auto _ : state) {
    if (frame % 60 == 0) {
      const int to = (frame / 60) % 2;
      for (auto& a : crowd.actors) a->kin_manager_->SetKin(to, KINMODE_LOOP, true, -1);
    }
    for (auto& a : crowd.actors) a->kin_manager_->Move();
    benchmark::DoNotOptimize(crowd.actors.front()->bone_matrices_[kBones - 1]);
    ++frame;
  }
  state.counters["actor_steps"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * static_cast<double>(state.range(0)), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ActorKinematics)->Arg(8)->Arg(32)->Arg(128)->Unit(benchmark::kMicrosecond);

// The actors share one mesh and skin it in turn, as a crowd of one model does.
void BM_ActorKinematicsAndSkinning(benchmark::State& state) {
  Crowd crowd(static_cast<int>(state.range(0)));
  int frame = 0;
  for (auto _ : state) {
    if (frame % 60 == 0) {
      const int to = (frame / 60) % 2;
      for (auto& a : crowd.actors) a->kin_manager_->SetKin(to, KINMODE_LOOP, true, -1);
    }
    for (auto& a : crowd.actors) {
      a->kin_manager_->Move();
      crowd.mesh.SkinVertices(a->bone_matrices_, true);
    }
    benchmark::DoNotOptimize(crowd.mesh.blendVertices.back().skinned);
    ++frame;
  }
  state.counters["actor_steps"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * static_cast<double>(state.range(0)), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ActorKinematicsAndSkinning)->Arg(8)->Arg(32)->Arg(128)->Unit(benchmark::kMicrosecond);

// --- Meshes for the frames, as MSH images read by the engine's own reader

struct BenchVertex {
  float pos[3] = {}, normal[3] = {0, 0, 1};
  std::vector<std::pair<int32_t, float>> weights;  // bone, weight
};

struct BenchModel {
  float diffuse[3] = {1, 1, 1};
  uint32_t bones = 0;
  std::vector<BenchVertex> vertices;
  std::vector<int32_t> indices;  // one face group over every vertex
};

// Version 52, one lit two-sided material, one coordinate set, no faces and
// no dummies; bones named b0, b1 ... at rest.
std::vector<uint8_t> MshImage(const BenchModel& m) {
  std::vector<uint8_t> b;
  auto i32 = [&b](int32_t v) {
    uint8_t raw[4];
    std::memcpy(raw, &v, 4);
    b.insert(b.end(), raw, raw + 4);
  };
  auto f32 = [&b](float v) {
    uint8_t raw[4];
    std::memcpy(raw, &v, 4);
    b.insert(b.end(), raw, raw + 4);
  };
  auto text = [&b](const std::string& t) { b.insert(b.end(), t.c_str(), t.c_str() + t.size() + 1); };
  i32(0), i32(52), i32(0);  // no textures
  i32(1);
  text("mat"), i32(0), i32(100);  // the colour chunk
  const float ambient[4] = {0.2f, 0.2f, 0.2f, 1}, diffuse[4] = {m.diffuse[0], m.diffuse[1], m.diffuse[2], 1},
              black[4] = {0, 0, 0, 1};
  for (const float* c : {ambient, diffuse, black, black})
    for (int k = 0; k < 4; ++k) f32(c[k]);
  f32(0), f32(0), i32(2), i32(1), i32(0);  // shininess, alpha, layer blend, two-sided, second
  text(""), text(""), text(""), i32(0);
  b.push_back(static_cast<uint8_t>(m.bones)), b.push_back(static_cast<uint8_t>(m.bones >> 8));
  b.push_back(0), b.push_back(0);           // vertex flags
  b.push_back(1), b.insert(b.end(), 3, 0);  // one coordinate set
  i32(static_cast<int32_t>(m.vertices.size()));
  for (const BenchVertex& v : m.vertices) {
    for (float f : v.pos) f32(f);
    for (float f : v.normal) f32(f);
    f32(1), f32(1), f32(1), f32(0), f32(0);  // white, (u, v) = 0
    if (!m.bones) continue;
    i32(static_cast<int32_t>(v.weights.size()));
    for (const auto& [bone, w] : v.weights) i32(bone), f32(w);
  }
  i32(0);  // faces
  i32(1), i32(1), i32(static_cast<int32_t>(m.vertices.size()));
  for (size_t v = 0; v < m.vertices.size(); ++v) i32(static_cast<int32_t>(v));
  i32(static_cast<int32_t>(m.indices.size()));
  for (int32_t i : m.indices) i32(i);
  i32(0);  // dummies
  for (uint32_t k = 0; k < m.bones; ++k) i32(0);
  for (uint32_t k = 0; k < m.bones; ++k) {
    text("b" + std::to_string(k));
    for (float f : {0.f, 0.f, 0.f, 0.f, 0.f, 0.f, 1.f, 1.f, 1.f, 1.f}) f32(f);
  }
  return b;
}

// --- Whole frames

constexpr int kFrameW = 640, kFrameH = 480;
constexpr int kRings = 31, kSides = 17;  // 30 x 17 x 2 = 1,020 triangles
constexpr float kStep = 400.0f;          // grid step of the static meshes

class FrameHost : public SceneHost {
 public:
  float GetFrameTime() override { return 1.0f; }
  uint32_t GetTicks() override { return 0; }
  QEN_String GetScriptDirectory() override { return QEN_String(""); }
  QEN_String GetMeshPath() override { return QEN_String(""); }
  QEN_String GetKinematicPath() override { return QEN_String(""); }
  QEN_String GetTexturePath() override { return QEN_String(""); }
  QEN_String GetSoundPath() override { return QEN_String(""); }
  void ForgetWorkerObject(void*) override {}
};

// A tube standing on the z axis, ring r hanging on bones r and r + 1.
BenchModel ActorModel() {
  BenchModel m;
  m.diffuse[0] = 0.9f, m.diffuse[1] = 0.7f, m.diffuse[2] = 0.5f;
  m.bones = kBones;
  for (int r = 0; r < kRings; ++r)
    for (int k = 0; k < kSides; ++k) {
      const float a = 6.2831853f * static_cast<float>(k) / kSides;
      BenchVertex v;
      v.pos[0] = 20.0f * std::cos(a), v.pos[1] = 20.0f * std::sin(a), v.pos[2] = 6.0f * static_cast<float>(r);
      v.normal[0] = std::cos(a), v.normal[1] = std::sin(a), v.normal[2] = 0;
      const int bone = std::min(r, static_cast<int>(kBones) - 1),
                next = std::min(bone + 1, static_cast<int>(kBones) - 1);
      v.weights = {{bone, 0.75f}, {next, 0.25f}};
      m.vertices.push_back(v);
    }
  for (int r = 0; r + 1 < kRings; ++r)
    for (int k = 0; k < kSides; ++k) {
      const int a = r * kSides + k, b = r * kSides + (k + 1) % kSides, c = a + kSides, d = b + kSides;
      m.indices.insert(m.indices.end(), {a, b, d, a, d, c});
    }
  return m;
}

// A 200 x 200 hill of 10 x 10 cells: 200 triangles.
BenchModel StaticModel() {
  BenchModel m;
  m.diffuse[0] = 0.4f, m.diffuse[1] = 0.8f, m.diffuse[2] = 0.4f;
  for (int y = 0; y <= 10; ++y)
    for (int x = 0; x <= 10; ++x) {
      BenchVertex v;
      v.pos[0] = 20.0f * static_cast<float>(x - 5), v.pos[1] = 20.0f * static_cast<float>(y - 5);
      v.pos[2] = 60.0f * std::sin(0.314159f * static_cast<float>(x)) * std::sin(0.314159f * static_cast<float>(y));
      m.vertices.push_back(v);
    }
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x) {
      const int a = y * 11 + x, b = a + 1, c = a + 11, d = c + 1;
      m.indices.insert(m.indices.end(), {a, b, d, a, d, c});
    }
  return m;
}

struct PeerVertex {
  float x, y, z, nx, ny, nz;
  uint32_t colour;
  float u, v;
};
static_assert(sizeof(PeerVertex) == 36);

// One scene at 640 x 480: the actors, the static meshes, a camera and a
// directional light, drawn fixed-function or deferred; and the same
// triangles in world space for the device alone.
gfx::Light Sun() {
  gfx::Light sun;
  sun.type = 3;
  sun.diffuse = {0.9f, 0.9f, 0.8f, 1};
  sun.direction[0] = 0.3f, sun.direction[1] = 0.2f, sun.direction[2] = -1.0f;
  return sun;
}

struct FrameWorld {
  Render render, peer_render;  // the peer has a device of its own
  FrameHost host;
  QEN_Camera camera;
  std::unique_ptr<Scene> scene;
  BenchModel actor_model = ActorModel(), static_model = StaticModel();
  std::unique_ptr<QEN_Mesh> actor_mesh, static_mesh;
  std::unique_ptr<QEN_Kinematic> walk, run;
  std::vector<QEN_SceneObj*> actors, statics;
  std::vector<PeerVertex> peer_vertices;
  std::vector<std::vector<uint16_t>> peer_indices;  // per object
  std::vector<size_t> peer_first;                   // its first vertex
  float extent = 0.0f;
  int frame = 0;
  bool ok = false;

  FrameWorld(int n, int m, bool deferred) {
    for (Render* r : {&render, &peer_render}) {
      r->SetVirtualSize(kFrameW, kFrameH);
      if (!r->InitDefaults(kFrameW, kFrameH, 32, 0, nullptr, 0, false, false)) return;
    }
    if (deferred) render.Options().shaderFolder = QEN_String(KOLVEN_SCENE_SHADERS);
    scene = std::make_unique<Scene>(Vec3(kStep, kStep, 1000));
    scene->Init(QEN_String("bench"), QEN_String(""), nullptr, &render, nullptr, &host);
    scene->SetState(SCENE_STATE_READY);
    scene->initialised_ = 1;
    if (deferred && !scene->SetupDeferred()) return;
    scene->draw_radius_ = scene->move_radius_ = 1e6f;
    scene->SetCamera(&camera);
    scene->SetLighting(true);
    render.SetLighting(true);
    render.SetAmbientColor(0xff303030u);
    render.SetLight(0, Sun());
    render.EnableLight(0);

    auto mesh = [&](const BenchModel& model) {
      auto made = std::make_unique<QEN_Mesh>(&render);
      made->modelLayout = scene->deferred_shader_;  // as the scene's own meshes
      const std::vector<uint8_t> b = MshImage(model);
      if (!made->ParseMSH(b.data(), b.size())) return std::unique_ptr<QEN_Mesh>();
      made->SetLoaded(true);
      return made;
    };
    actor_mesh = mesh(actor_model);
    static_mesh = mesh(static_model);
    walk = MakeKinematic(0.3f);  // the crowd's two kinematics
    run = MakeKinematic(0.6f);
    if (!actor_mesh || !static_mesh) return;

    auto place = [&](QEN_Mesh* with, Vec3 at) {
      auto* object = new QEN_SceneObj(scene.get());
      object->lods_ = new ActorLod[1];
      object->lod_count_ = 1;
      object->lods_[0].mesh = with;
      object->SetVisible(true);
      object->SetClipping(true);
      object->SetLighting(true);
      object->SetPosition(at);
      object->UpdateWorldMatrix(false);
      return object;
    };
    const int side = static_cast<int>(std::lround(std::sqrt(static_cast<double>(m))));
    extent = kStep * static_cast<float>(side);
    const float origin = -0.5f * extent + 0.5f * kStep;
    for (int i = 0; i < m; ++i) {
      QEN_SceneObj* object = place(static_mesh.get(), Vec3(origin + kStep * static_cast<float>(i % side),
                                                           origin + kStep * static_cast<float>(i / side), 0));
      scene->AddStatic(object);
      statics.push_back(object);
    }
    for (int i = 0; i < n; ++i) {
      const float a = 6.2831853f * static_cast<float>(i) / static_cast<float>(n);
      QEN_SceneObj* object =
          place(actor_mesh.get(), Vec3(0.3f * extent * std::cos(a), 0.3f * extent * std::sin(a), 60));
      object->AddKinematic(walk.get());
      object->AddKinematic(run.get());
      object->kin_manager_->SetKin(0, KINMODE_LOOP, false, static_cast<float>(i % kFrames));
      scene->AddDynamic(object, 0.0f, 0, OM_ALWAYS);
      actors.push_back(object);
    }
    camera.fov = 0.9f;
    camera.aspect = static_cast<float>(kFrameW) / kFrameH;
    camera.near_plane = 10.0f;
    camera.far_plane = 100000.0f;
    ok = true;
  }

  ~FrameWorld() {
    for (QEN_SceneObj* object : actors) object->lods_[0].mesh = nullptr;
    for (QEN_SceneObj* object : statics) object->lods_[0].mesh = nullptr;
    scene.reset();
    actor_mesh.reset();
    static_mesh.reset();
    render.ReleaseAllResources();
    peer_render.ReleaseAllResources();
  }

  // The camera's fixed path: once round the grid in 600 frames.
  void PlaceCamera() {
    const float a = 6.2831853f * static_cast<float>(frame % 600) / 600.0f;
    camera.eye = Vec3(0.75f * extent * std::cos(a), 0.75f * extent * std::sin(a), 0.45f * extent);
    camera.target = Vec3(0, 0, 0);
    camera.Update();
    render.SetViewMatrix(camera.GetViewMatrix(), true);
    render.SetProjectionMatrix(camera.GetProjectionMatrix(), true, false);
  }

  void Frame() {
    if (frame % 60 == 0) {
      const int to = (frame / 60) % 2;
      for (QEN_SceneObj* a : actors) a->kin_manager_->SetKin(to, KINMODE_LOOP, true, -1);
    }
    PlaceCamera();
    render.BeginScene();
    render.ClearViewport();
    scene->Update();
    scene->Draw();
    render.EndScene(true, true, true);
    render.EndFrame();
    ++frame;
  }

  // Each object's triangles as drawn this frame: actors skinned by their
  // bone matrices, everything in world space.
  void TakePeerTriangles() {
    peer_vertices.clear();
    peer_indices.clear();
    peer_first.clear();
    auto take = [&](const BenchModel& model, const QEN_SceneObj* object, bool skinned) {
      peer_first.push_back(peer_vertices.size());
      for (const BenchVertex& v : model.vertices) {
        Vec3 p(v.pos[0], v.pos[1], v.pos[2]), n(v.normal[0], v.normal[1], v.normal[2]);
        if (skinned && object->bone_matrices_) {
          Vec3 sp(0, 0, 0), sn(0, 0, 0);
          for (const auto& [bone, weight] : v.weights) {
            Vec3 tp, tn;
            object->bone_matrices_[bone].TransformPoint(&tp, p);
            object->bone_matrices_[bone].TransformNormal(&tn, n);
            sp = Vec3(sp.x + tp.x * weight, sp.y + tp.y * weight, sp.z + tp.z * weight);
            sn = Vec3(sn.x + tn.x * weight, sn.y + tn.y * weight, sn.z + tn.z * weight);
          }
          p = sp, n = sn;
        }
        Vec3 wp, wn;
        object->world.TransformPoint(&wp, p);
        object->world.TransformNormal(&wn, n);
        peer_vertices.push_back({wp.x, wp.y, wp.z, wn.x, wn.y, wn.z, 0xffffffffu, 0, 0});
      }
      std::vector<uint16_t> indices;
      for (int32_t i : model.indices) indices.push_back(static_cast<uint16_t>(i));
      peer_indices.push_back(std::move(indices));
    };
    for (const QEN_SceneObj* a : actors) take(actor_model, a, true);
    for (const QEN_SceneObj* s : statics) take(static_model, s, false);
  }

  // The same triangles, camera and light straight through the device.
  void PeerFrame() {
    gfx::Device& d = *peer_render.Device();
    PlaceCamera();
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    d.SetTransform(gfx::kTsWorld, identity);
    d.SetTransform(gfx::kTsView, &camera.GetViewMatrix().m[0][0]);
    d.SetTransform(gfx::kTsProjection, &camera.GetProjectionMatrix().m[0][0]);
    d.SetVertexShader(nullptr);
    d.SetPixelShader(nullptr);
    d.SetFVF(gfx::kFvfSimple);
    d.SetRenderState(gfx::kRsLighting, 1);
    d.SetRenderState(gfx::kRsAmbient, 0xff303030u);
    d.SetRenderState(gfx::kRsCullMode, gfx::kCullNone);  // the materials are two-sided
    d.SetLight(0, Sun());
    d.LightEnable(0, true);
    d.SetRenderState(gfx::kRsZEnable, 1);
    d.SetRenderState(gfx::kRsZWriteEnable, 1);
    d.SetRenderState(gfx::kRsAlphaBlendEnable, 0);
    d.SetRenderState(gfx::kRsScissorTestEnable, 0);
    d.SetTexture(0, nullptr);
    gfx::Material material;
    material.diffuse = {0.9f, 0.7f, 0.5f, 1};
    material.ambient = {0.2f, 0.2f, 0.2f, 1};
    d.SetMaterial(material);
    d.BeginScene();
    d.Clear(gfx::kClearTarget | gfx::kClearZBuffer, 0xff000000u, 1.0f, 0);
    for (size_t o = 0; o < peer_indices.size(); ++o) {
      const size_t first = peer_first[o];
      const size_t count = (o + 1 < peer_first.size() ? peer_first[o + 1] : peer_vertices.size()) - first;
      d.DrawIndexedPrimitiveUP(gfx::kPrimTriangleList, 0, static_cast<uint32_t>(count),
                               static_cast<uint32_t>(peer_indices[o].size() / 3), peer_indices[o].data(),
                               gfx::kFmtIndex16, &peer_vertices[first], sizeof(PeerVertex));
    }
    d.EndScene();
    d.Present();
    ++frame;
  }

  // The last frame as a binary PPM, to look at.
  static void Dump(Render& from, const std::string& path) {
    std::vector<uint32_t> argb;
    from.Device()->ReadBack(from.Platform().backBuffer.get(), &argb);
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
      std::fprintf(f, "P6 %d %d 255\n", kFrameW, kFrameH);
      for (uint32_t p : argb) {
        const uint8_t rgb[3] = {static_cast<uint8_t>(p >> 16), static_cast<uint8_t>(p >> 8), static_cast<uint8_t>(p)};
        std::fwrite(rgb, 1, 3, f);
      }
      std::fclose(f);
    }
  }

  size_t Triangles() const {
    return actors.size() * actor_model.indices.size() / 3 + statics.size() * static_model.indices.size() / 3;
  }
};

double SecondsOf(const std::function<void()>& work, int times) {
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < times; ++i) work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / times;
}

// range(0) = N actors, range(1) = M static meshes, range(2) = 1 for deferred.
void BM_SceneFrame(benchmark::State& state) {
  const bool deferred = state.range(2) != 0;
  FrameWorld world(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), deferred);
  if (!world.ok) {
    state.SkipWithError("the scene did not set up");
    return;
  }
  world.Frame();  // first poses and boxes
  for (auto _ : state) world.Frame();
  // The actors' own work per frame: kinematics, and the CPU skinning the
  // fixed-function path adds.
  const double kin_seconds = SecondsOf(
      [&] {
        for (QEN_SceneObj* a : world.actors) {
          a->kin_manager_->Move();
          if (!deferred) world.actor_mesh->SkinVertices(a->bone_matrices_, false);
        }
      },
      10);
  world.Frame();
  state.counters["drawn_tris"] = static_cast<double>(world.render.GetLastFramePolygons());
  world.TakePeerTriangles();
  // Frame and peer in turns, the best of each, so a busy machine weighs on
  // both alike.
  double frame_seconds = 1e9, peer_seconds = 1e9;
  for (int round = 0; round < 5; ++round) {
    frame_seconds = std::min(frame_seconds, SecondsOf([&] { world.Frame(); }, 1));
    peer_seconds = std::min(peer_seconds, SecondsOf([&] { world.PeerFrame(); }, 1));
  }
  if (const char* dump = std::getenv("KOLVEN_BENCH_DUMP")) {
    FrameWorld::Dump(world.render, std::string(dump) + (deferred ? "_deferred.ppm" : "_fixed.ppm"));
    FrameWorld::Dump(world.peer_render, std::string(dump) + "_peer.ppm");
  }
  const double triangles = static_cast<double>(world.Triangles());
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["tris_per_s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * triangles, benchmark::Counter::kIsRate);
  state.counters["peer_fps"] = 1.0 / peer_seconds;
  state.counters["x_peer"] = frame_seconds / peer_seconds;
  state.counters["kin_ms"] = kin_seconds * 1000.0;
}
BENCHMARK(BM_SceneFrame)
    ->ArgNames({"N", "M", "deferred"})
    ->ArgsProduct({{8, 32}, {64, 256}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()  // the device rasterises on its own threads
    ->MinTime(2.0);

// Reading a 100,000-vertex skinned MSH from memory: 1,000 rings of 100
// vertices on 30 bones (two weights each), the ring strip between them, in
// either vertex layout.
void BM_ParseSkinnedMsh(benchmark::State& state) {
  constexpr int kRingCount = 1000, kRingSize = 100;
  BenchModel m;
  m.bones = kBones;
  for (int r = 0; r < kRingCount; ++r)
    for (int k = 0; k < kRingSize; ++k) {
      const float a = 6.2831853f * static_cast<float>(k) / kRingSize;
      BenchVertex v;
      v.pos[0] = std::cos(a), v.pos[1] = std::sin(a), v.pos[2] = static_cast<float>(r);
      v.normal[0] = std::cos(a), v.normal[1] = std::sin(a), v.normal[2] = 0;
      const int bone = r * static_cast<int>(kBones) / kRingCount;
      v.weights = {{bone, 0.6f}, {(bone + 1) % static_cast<int>(kBones), 0.4f}};
      m.vertices.push_back(v);
    }
  for (int r = 0; r + 1 < kRingCount; ++r)
    for (int k = 0; k < kRingSize; ++k) {
      const int a = r * kRingSize + k, b = r * kRingSize + (k + 1) % kRingSize;
      m.indices.insert(m.indices.end(), {a, b, b + kRingSize, a, b + kRingSize, a + kRingSize});
    }
  const std::vector<uint8_t> image = MshImage(m);
  Render render;
  if (!render.InitDefaults(64, 64, 32, 0, nullptr, 0, false, false)) {
    state.SkipWithError("no device");
    return;
  }
  for (auto _ : state) {
    QEN_Mesh mesh(&render);
    mesh.modelLayout = static_cast<int32_t>(state.range(0));
    if (!mesh.ParseMSH(image.data(), image.size())) {
      state.SkipWithError("the mesh did not read");
      break;
    }
    benchmark::DoNotOptimize(mesh.blendVertices.data());
  }
  render.ReleaseAllResources();
  state.counters["vertices_per_s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kRingCount * kRingSize, benchmark::Counter::kIsRate);
}
// Argument: 0 the fixed-function layout, 1 the model layout (with tangents).
BENCHMARK(BM_ParseSkinnedMsh)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  ResourceSystem::Init();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
