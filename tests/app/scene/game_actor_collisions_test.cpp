// The game's actor collision check over a scene built in memory: objects
// whose collision dummies overlap report to the actor (or, for the actor's
// children, to the object they meet) by the other object's class, the object
// reported last is the hit, and the collide flag and the group masks decide
// what is tested at all. Also the scene's way to the check through its host.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "app/core/game_app.h"
#include "app/scene/game_scene_host.h"
#include "app/scene/game_scene_objects.h"
#include "foundation/maths/bounding_box.h"
#include "scene3d/qen_mesh.h"
#include "scene3d/qen_scene.h"
#include "scene3d/qen_scene_obj.h"
#include "tests/scene3d/scene_test_support.h"
#include "tests/support/test_support.h"

namespace {

struct CollisionContact {
  QEN_SceneObj* receiver;
  QEN_SceneObj* other;
  bool actor_kind;  // ActorCollision, else SceneCollision
  Vec3 point;
  QEN_MeshDummy* own_volume;
  QEN_MeshDummy* other_volume;
};

// A scene object that writes down every collision it is told of.
class ContactRecorder : public QEN_SceneObj {
 public:
  ContactRecorder(QEN_Scene* scene, std::vector<CollisionContact>* log) : QEN_SceneObj(scene), log_(log) {}
  void OnActorCollision(QEN_SceneObj* other, const Vec3& point, QEN_MeshDummy* dummy,
                        QEN_MeshDummy* other_dummy) override {
    log_->push_back({this, other, true, point, dummy, other_dummy});
  }
  void OnSceneCollision(QEN_SceneObj* other, const Vec3& point, QEN_MeshDummy* dummy,
                        QEN_MeshDummy* other_dummy) override {
    log_->push_back({this, other, false, point, dummy, other_dummy});
  }

 private:
  std::vector<CollisionContact>* log_;
};

class ActorCollisionTest : public testing::Test {
 protected:
  // 1000 x 1000 from the origin, 100-unit collision cells, 200-unit static cells.
  ActorCollisionTest() : scene_(Vec3(100, 100, 100)) {
    scene_.grid_cell_size_ = Vec3(200, 200, 0);
    kt::LogCapture quiet;
    scene_.SetSize(Vec3(0, 0, -500), Vec3(1000, 1000, 500));
  }

  // A colliding object of the class with a box of half size 10 (z from 0 to 20) and one
  // collision dummy of that box whose mask is `volume_mask`.
  ContactRecorder* Object(const Vec3& at, int32_t volume_mask = -1, QEN_SceneObj* parent = nullptr,
                          int32_t class_id = 0) {
    auto* object = new ContactRecorder(&scene_, &contacts_);
    object->class_id_ = class_id;  // before it is filed by class
    scene_.AttachObject(object);
    auto* mesh = s3test::NewMesh("box", 0, Vec3(-10, -10, 0), Vec3(10, 10, 20));
    auto* dummy = new QEN_MeshDummy();
    dummy->collision = volume_mask;
    GetBoxCorners(Vec3(-10, -10, 0), Vec3(10, 10, 20), dummy->corners);
    mesh->dummies.push_back(dummy);
    meshes_.emplace_back(mesh);
    s3test::GiveLods(*object, 1, mesh);
    object->SetBBox(Vec3(-10, -10, 0), Vec3(10, 10, 20));
    object->SetPosition(at);
    object->SetCollide(true);
    if (parent) parent->AddChild(object, nullptr);
    object->UpdateWorldMatrix(false);
    return object;
  }
  ContactRecorder* Static(const Vec3& at, int32_t class_id = 0, QEN_SceneObj* parent = nullptr) {
    ContactRecorder* object = Object(at, -1, parent, class_id);
    scene_.AddStatic(object);
    return object;
  }

  std::vector<CollisionContact> contacts_;
  std::vector<std::unique_ptr<QEN_Mesh>> meshes_;
  QEN_Scene scene_;
  GameSceneObjects game_;
};

TEST_F(ActorCollisionTest, ContactsGoToTheActorByTheOthersClassAndTheLastOneIsTheHit) {
  ContactRecorder* actor = Object(Vec3(100, 100, 0));
  // Offset in every axis: boxes that share face planes only touch.
  ContactRecorder* wall = Static(Vec3(115, 103, 2), 0);
  ContactRecorder* guard = Static(Vec3(103, 115, 3), 9);
  Static(Vec3(400, 400, 0), 9);  // far away

  QEN_SceneObj* last = nullptr;
  EXPECT_TRUE(game_.CheckActorCollisions(actor, &last));
  ASSERT_EQ(contacts_.size(), 2u);
  for (const CollisionContact& c : contacts_) {
    EXPECT_EQ(c.receiver, actor);
    EXPECT_EQ(c.own_volume, actor->dummy_pointers_[0]);
    if (c.other == wall) {
      EXPECT_FALSE(c.actor_kind) << "class 0: a scene collision";
      EXPECT_TRUE(c.point.x == scene_.hit_.point.x && c.point.y == scene_.hit_.point.y &&
                  c.point.z == scene_.hit_.point.z)
          << "with the scene's kept point";
      EXPECT_EQ(c.other_volume, wall->dummy_pointers_[0]);
    } else {
      EXPECT_EQ(c.other, guard);
      EXPECT_TRUE(c.actor_kind) << "a classed object: an actor collision";
      EXPECT_TRUE(PointInAABB(c.point, Vec3(93, 105, 3), Vec3(110, 110, 20))) << "the contact lies in both boxes";
    }
  }
  EXPECT_EQ(last, contacts_.back().other) << "the last object reported, not the first";
  EXPECT_EQ(game_.LastHitObject(), last);
}

TEST_F(ActorCollisionTest, CollideFlagOffChangesNothing) {
  ContactRecorder* actor = Object(Vec3(100, 100, 0));
  ContactRecorder* wall = Static(Vec3(110, 104, 2));
  QEN_SceneObj* last = nullptr;
  ASSERT_TRUE(game_.CheckActorCollisions(actor, &last));
  contacts_.clear();

  actor->SetCollide(false);
  QEN_SceneObj* kept = actor;
  EXPECT_FALSE(game_.CheckActorCollisions(actor, &kept));
  EXPECT_EQ(kept, actor) << "the actor's last collision object is not written";
  EXPECT_EQ(game_.LastHitObject(), wall) << "nor the last-hit slot";
  EXPECT_TRUE(contacts_.empty());

  // With it on again and nothing near, the slot is cleared.
  actor->SetCollide(true);
  actor->SetPosition(Vec3(700, 700, 0));
  actor->UpdateWorldMatrix(false);
  EXPECT_FALSE(game_.CheckActorCollisions(actor, &kept));
  EXPECT_EQ(kept, nullptr);
  EXPECT_EQ(game_.LastHitObject(), nullptr);
  EXPECT_FALSE(game_.CheckActorCollisions(nullptr, &kept));
}

TEST_F(ActorCollisionTest, TheActorsOwnChildIsNoCandidateButMeetsOthers) {
  ContactRecorder* actor = Object(Vec3(100, 100, 0));
  ContactRecorder* shield = Static(Vec3(5, 0, 0), 9, actor);  // overlaps the actor
  QEN_SceneObj* last = nullptr;
  EXPECT_FALSE(game_.CheckActorCollisions(actor, &last));
  EXPECT_TRUE(contacts_.empty());

  // A post the shield touches (the actor does not): the post hears of the
  // shield, and the shield is the hit.
  ContactRecorder* post = Static(Vec3(122, 103, 2), 0);
  EXPECT_TRUE(game_.CheckActorCollisions(actor, &last));
  ASSERT_EQ(contacts_.size(), 1u);
  EXPECT_EQ(contacts_[0].receiver, post);
  EXPECT_EQ(contacts_[0].other, shield);
  EXPECT_TRUE(contacts_[0].actor_kind) << "the shield has a class";
  EXPECT_EQ(last, shield);
}

TEST_F(ActorCollisionTest, GroupMasksChooseWhatIsTestedAndTheScenesMaskIsKept) {
  struct Case {
    int32_t actor_groups, actor_volume, other_groups, other_volume;
    bool hit;
  } cases[] = {
      {-1, -1, -1, -1, true}, {1, -1, -1, 2, false},  // the other's volume is not of the actor's groups
      {1, -1, -1, 1, true},   {-1, 4, 2, -1, false},  // the actor's volume does not collide with the other's groups
      {-1, 4, 6, -1, true},
  };
  int n = 0;
  for (const Case& c : cases) {
    const float x = 100.0f + 200.0f * (n % 4), y = 100.0f + 200.0f * (n / 4);
    ++n;
    ContactRecorder* actor = Object(Vec3(x, y, 0), c.actor_volume);
    actor->collide_flags_ = c.actor_groups;
    ContactRecorder* other = Object(Vec3(x + 10, y + 3, 2), c.other_volume);
    other->collide_flags_ = c.other_groups;
    scene_.AddStatic(other);
    scene_.floor_query_mask_ = 5;
    contacts_.clear();
    QEN_SceneObj* last = nullptr;
    EXPECT_EQ(game_.CheckActorCollisions(actor, &last), c.hit) << "case " << n;
    EXPECT_EQ(contacts_.size(), c.hit ? 1u : 0u) << "case " << n;
    EXPECT_EQ(scene_.floor_query_mask_, 5) << "the scene's queries keep their mask";
  }
}

TEST(ActorCollisionSeam, TheScenesHostRunsTheGamesCheck) {
  GameApp game;
  GameSceneHost host(game.LinksOfSceneHost());
  QEN_Scene scene(Vec3(100, 100, 100));
  scene.Init(QEN_String("s"), QEN_String(), nullptr, nullptr, nullptr, &host);
  std::vector<CollisionContact> contacts;
  auto* actor = new ContactRecorder(&scene, &contacts);
  scene.AttachObject(actor);
  actor->SetCollide(true);
  QEN_SceneObj* last = actor;
  EXPECT_FALSE(scene.GetHost()->CheckActorCollisions(actor, &last));
  EXPECT_EQ(last, nullptr) << "the game ran the check: nothing near, nothing hit";

  s3test::TestHost bare;
  last = actor;
  EXPECT_FALSE(bare.CheckActorCollisions(actor, &last));
  EXPECT_EQ(last, actor) << "a host without the game checks nothing";
}

}  // namespace
