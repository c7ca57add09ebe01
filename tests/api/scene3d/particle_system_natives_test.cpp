// The ParticleSystem class on a real particle-system object of a scene: its
// record (the SceneObj copies, then six own methods and three properties),
// the emission centre read and written without moving the object, particles
// emitted around the centre of the moment, and handles of other objects.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "scene3d/particle_manager.h"
#include "scene3d/scene.h"
#include "scene3d/scene_particle_system.h"
#include "script/runtime/native_library.h"
#include "script/runtime/qen_script.h"
#include "script/runtime/script_host.h"
#include "script/runtime/script_types.h"
#include "tests/render/render_test_fixture.h"
#include "tests/support/native_call.h"

void RegisterSceneObjNatives(NativeLibrary* library);
void RegisterParticleSystemNatives(NativeLibrary* library);

namespace {

std::array<float, 3> XYZ(const Vec3& v) { return {v.x, v.y, v.z}; }
std::array<float, 3> XYZ(float x, float y, float z) { return {x, y, z}; }

std::vector<std::string> g_emitter_reports;
void CollectEmitterReports(QEN_ScriptContext*, const char* text, bool) { g_emitter_reports.push_back(text); }

// A class method called as a compiled call finds it: by name and count.
class EmitterCall : public kt::NativeArgs<EmitterCall> {
 public:
  EmitterCall(NativeLibrary* library, EngineHandle object) : library_(library) { Handle(object); }
  std::string Run(const char* name, std::initializer_list<float> values = {}) {
    for (float f : values) Float(f);
    NativeFunction* f = library_->FindFunction(QEN_String(name), static_cast<int32_t>(1 + values.size()));
    if (!f) return "missing";
    return kt::DescribeResult(Invoke(f->GetCallback()));
  }

 private:
  NativeLibrary* library_;
};

class ParticleSystemNatives : public rtest::RenderFixture {
 protected:
  void SetUp() override {
    RenderFixture::SetUp();
    g_emitter_reports.clear();
    SetScriptErrorReporter(CollectEmitterReports);
    RegisterSceneObjNatives(&library_);
    RegisterParticleSystemNatives(&library_);
    scene_ = std::make_unique<Scene>(Vec3(100, 100, 100));
    scene_->Init(QEN_String("sparks"), QEN_String(""), nullptr, &render, nullptr, nullptr);
    system_ = new SceneParticleSystem(scene_.get());
    system_->name_ = QEN_String("fountain");
    system_->position_ = Vec3(1, 2, 3);
    system_->centre_ = Vec3(1, 2, 3);
    scene_->AttachObject(system_);
    plain_ = new QEN_SceneObj(scene_.get());
    scene_->AttachObject(plain_);
  }
  void TearDown() override {
    scene_.reset();
    render.ReleaseAllResources();
    SetScriptErrorReporter(nullptr);
  }
  std::string Run(const char* name, std::initializer_list<float> values = {}) {
    return EmitterCall(&library_, system_->GetHandle()).Run(name, values);
  }
  // The centres of the particles in the system's group, in emission order.
  std::vector<Vec3> Centres() {
    std::vector<Vec3> out;
    for (ParticleGroup* g : scene_->GetParticleManager()->Groups(system_->priority_))
      for (Particle* p : g->particles) out.push_back(p->centre);
    return out;
  }

  QEN_Script script_;
  NativeLibrary library_{&script_};
  std::unique_ptr<Scene> scene_;
  SceneParticleSystem* system_ = nullptr;
  QEN_SceneObj* plain_ = nullptr;
};

TEST_F(ParticleSystemNatives, ClassHasTheCopiesThenSixMethodsAndThreeProperties) {
  NativeClass* system = library_.FindClass(QEN_String("ParticleSystem"));
  NativeClass* base = library_.FindClass(QEN_String("SceneObj"));
  ASSERT_NE(system, nullptr);
  ASSERT_NE(base, nullptr);
  EXPECT_EQ(system->GetClassId(), 3);
  EXPECT_TRUE(system->GetDescription().IsEmpty());
  ASSERT_EQ(system->GetBaseCount(), 1u);
  EXPECT_EQ(system->GetBase(0), base);
  const uint32_t copies = base->GetMethodCount();
  ASSERT_EQ(system->GetMethodCount(), copies + 6);
  for (uint32_t i = 0; i < copies; ++i) EXPECT_EQ(system->GetMethod(i)->callback, base->GetMethod(i)->callback);
  const char* own[] = {"SetCenterX", "GetCenterX", "SetCenterY", "GetCenterY", "SetCenterZ", "GetCenterZ"};
  for (uint32_t i = 0; i < 6; ++i) {
    const NativeMethod* m = system->GetMethod(copies + i);
    SCOPED_TRACE(own[i]);
    EXPECT_EQ(std::string(m->name.CStr()), own[i]);
    const bool setter = i % 2 == 0;
    EXPECT_EQ(m->min_args, setter ? 2u : 1u);
    EXPECT_EQ(m->max_args, m->min_args);
    EXPECT_EQ(m->return_type.type_code, setter ? TYPE_VOID : TYPE_FLOAT);
  }
  ASSERT_EQ(system->GetPropertyCount(), 3u);
  for (uint32_t i = 0; i < 3; ++i) {
    const std::string axis(1, static_cast<char>('X' + i));
    EXPECT_EQ(std::string(system->GetProperty(i)->name.CStr()), "center" + axis);
    EXPECT_EQ(std::string(system->GetProperty(i)->setter.CStr()), "SetCenter" + axis);
    EXPECT_EQ(std::string(system->GetProperty(i)->getter.CStr()), "GetCenter" + axis);
  }
  // The copies answer under the class's name with the object's behaviour.
  EXPECT_EQ(Run("ParticleSystem_GetPosX"), "float:1.000000");
}

TEST_F(ParticleSystemNatives, CentreAxesAreSetAndReadWithoutMovingTheObject) {
  const char* axes[] = {"X", "Y", "Z"};
  const float values[] = {5.0f, -2.5f, 40.0f};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(axes[i]);
    const std::string set = std::string("ParticleSystem_SetCenter") + axes[i];
    const std::string get = std::string("ParticleSystem_GetCenter") + axes[i];
    EXPECT_EQ(Run(set.c_str(), {values[i]}), "none");
    EXPECT_EQ(Run(get.c_str()), "float:" + std::to_string(values[i]));
  }
  EXPECT_EQ(XYZ(system_->centre_), XYZ(5.0f, -2.5f, 40.0f));
  EXPECT_EQ(XYZ(system_->position_), XYZ(1, 2, 3));
  EXPECT_EQ(Run("ParticleSystem_GetPosZ"), "float:3.000000");
  EXPECT_TRUE(g_emitter_reports.empty());
}

TEST_F(ParticleSystemNatives, NewParticlesStartAtTheNewCentreAndTheEarlierStay) {
  system_->emission_count_ = 2;
  system_->life_min_ = system_->life_max_ = 100;
  system_->Move();
  Run("ParticleSystem_SetCenterY", {7.0f});
  system_->Move();
  const std::vector<Vec3> centres = Centres();
  ASSERT_EQ(centres.size(), 4u);
  EXPECT_EQ(XYZ(centres[0]), XYZ(1, 2, 3));
  EXPECT_EQ(XYZ(centres[1]), XYZ(1, 2, 3));
  EXPECT_EQ(XYZ(centres[2]), XYZ(1, 7, 3));
  EXPECT_EQ(XYZ(centres[3]), XYZ(1, 7, 3));
}

TEST_F(ParticleSystemNatives, AnotherObjectIsABadPointerAndStaysAsItWas) {
  const std::array<float, 3> before = XYZ(plain_->position_);
  EXPECT_EQ(EmitterCall(&library_, plain_->GetHandle()).Run("ParticleSystem_SetCenterX", {9.0f}), "none");
  EXPECT_EQ(EmitterCall(&library_, plain_->GetHandle()).Run("ParticleSystem_GetCenterX"), "float:0.000000");
  EXPECT_EQ(g_emitter_reports,
            (std::vector<std::string>{"ParticleSystem is Bad Pointer", "ParticleSystem is Bad Pointer"}));
  EXPECT_EQ(XYZ(plain_->position_), before);
}

}  // namespace
