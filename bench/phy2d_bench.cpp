// Box2D bodies stepped per second: dynamic boxes and circles dropped into a
// walled pile on an edge chain and stepped while they settle, once through
// Phy2DSceneManager::Step and once by calling b2World::Step directly on the
// same kind of world, so the layer's own cost shows as the difference.
// "body_steps" is bodies × steps per second of work; "steps" is world steps
// per second.
#include <benchmark/benchmark.h>
#include <box2d/box2d.h>

#include <memory>
#include <vector>

#include "sprites2d/phy2d_body.h"
#include "sprites2d/phy2d_scene.h"
#include "sprites2d/phy2d_scene_manager.h"
#include "sprites2d/phy2d_shape.h"

namespace {

constexpr int kStepsPerRun = 300;  // five seconds of 1/60 s steps
constexpr float kStep = 1.0f / 60.0f;

// A U-shaped edge chain 40 wide and 60 high, then the bodies in a grid above
// its floor, boxes and circles alternating.
std::unique_ptr<Phy2DSceneManager> MakePile(int bodies) {
  auto manager = std::make_unique<Phy2DSceneManager>();
  manager->SetStepMode(2);
  manager->SetFixedStep(kStep);
  Phy2DScene* scene = manager->MainScene();
  const Vec2 walls[4] = {Vec2(-20, -60), Vec2(-20, 0), Vec2(20, 0), Vec2(20, -60)};
  scene->CreateEdgeBody(walls, 4, 0);
  const int columns = 36;
  for (int i = 0; i < bodies; ++i) {
    const float x = -17.5f + static_cast<float>(i % columns) + 0.1f * static_cast<float>((i / columns) % 3);
    const float y = -1.0f - 1.1f * static_cast<float>(i / columns);
    Phy2DShape* shape;
    if (i % 2 == 0) {
      auto* box = new Phy2DShapeRect();
      box->Set(0, 0, 0.8f, 0.8f);
      shape = box;
    } else {
      auto* circle = new Phy2DShapeCircle();
      circle->Set(0, 0, 0.4f);
      shape = circle;
    }
    Phy2DBody* body = scene->CreateBody(&shape, 1, 0, 0, 2);
    body->SetPosition(x, y);
  }
  return manager;
}

void SetCounters(benchmark::State& state, int bodies) {
  const double steps = static_cast<double>(state.iterations()) * kStepsPerRun;
  state.counters["steps"] = benchmark::Counter(steps, benchmark::Counter::kIsRate);
  state.counters["body_steps"] = benchmark::Counter(steps * bodies, benchmark::Counter::kIsRate);
}

void Phy2DManagerStep(benchmark::State& state) {
  const int bodies = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    auto manager = MakePile(bodies);
    state.ResumeTiming();
    for (int i = 0; i < kStepsPerRun; ++i) manager->Step(1.0f);
    benchmark::DoNotOptimize(manager->MainScene()->Bodies().Get(bodies)->GetPosition());
    state.PauseTiming();
    manager.reset();
    state.ResumeTiming();
  }
  SetCounters(state, bodies);
}
BENCHMARK(Phy2DManagerStep)->Arg(100)->Arg(500)->Arg(1000)->Unit(benchmark::kMillisecond);

void Box2DWorldStep(benchmark::State& state) {
  const int bodies = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    auto manager = MakePile(bodies);
    b2World* world = manager->MainScene()->World();
    state.ResumeTiming();
    for (int i = 0; i < kStepsPerRun; ++i) world->Step(kStep, 10, 8);
    benchmark::DoNotOptimize(world->GetBodyList()->GetPosition());
    state.PauseTiming();
    manager.reset();
    state.ResumeTiming();
  }
  SetCounters(state, bodies);
}
BENCHMARK(Box2DWorldStep)->Arg(100)->Arg(500)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
