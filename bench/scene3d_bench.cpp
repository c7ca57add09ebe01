// The kinematic step of N animated actors per frame: each actor plays a
// looping 30-bone kinematic and cross-fades to a second one and back every
// 60 frames, as a crowd of walking and running characters would. One
// iteration is one frame of every actor's KinManager::Move (pose, blend and
// bone matrices); "actor_steps" counts actors moved per second. The second
// case also skins each actor's 600 vertices (about 1,000 triangles, two bones
// a vertex) on the CPU, as the fixed-function path does before drawing.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "foundation/containers/resource_system.h"
#include "scene3d/kin_manager.h"
#include "scene3d/qen_actor.h"
#include "scene3d/qen_kinematic.h"
#include "scene3d/qen_mesh.h"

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

}  // namespace

int main(int argc, char** argv) {
  ResourceSystem::Init();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
