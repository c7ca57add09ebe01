// Script objects and their masters on a headless running game: an object
// forgets a master that is destroyed, and one made by the master's own
// script is deleted with it (its destructor runs) and released by the
// next release pass.
#include "app/objects/game_script_objects.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/core/engine.h"
#include "app/core/game_app.h"
#include "foundation/core/handle_table.h"
#include "platform/clock.h"
#include "platform/fs.h"
#include "script/runtime/qen_script_object.h"
#include "script/runtime/qen_script_object_property.h"
#include "script/runtime/qen_script_value.h"
#include "tests/app/headless_folder.h"
#include "tests/support/test_support.h"

namespace {

class ScriptObjectsTest : public testing::Test {
 protected:
  void SetUp() override {
    saved_ = kt::EnterHeadlessFolder(dir_);
    kt::WriteFileText(dir_.File("main.pi"), "class Main {\n  state \"Initial\" { }\n}\n");
    kt::WriteFileText(dir_.File("thing.pi"),
                      "class Thing {\n  properties:\n    n : int = 0;\n"
                      "  function _operator_delete() { n = 1; }\n}\n");
  }
  void TearDown() override {
    if (Engine_GetGame()) Engine_End();
    kt::LeaveHeadlessFolder(saved_);
  }
  GameApp* Start() {
    VUDOduzoz_Init();
    std::vector<const char*> args = {"kolven", "-run", "main.pi", "-noSound", "-extUpdate"};
    Engine_Start(nullptr, static_cast<int>(args.size()), args.data());
    return dynamic_cast<GameApp*>(Engine_GetGame());
  }
  // A top-level master service, current from now on.
  ScriptGameService* Master(GameApp* game, bool with_context) {
    auto* master = new ScriptGameService(&game->ServiceTree(), nullptr);
    master->name = QEN_String("m");
    if (with_context) {
      auto* context = new MainScriptContext();
      context->SetScript(game->GetScript());
      context->Init(nullptr, nullptr, master);
      master->context = context;
    }
    game->AddService(master);
    game->MakeMaster(master);
    game->SetCurrentService(master);
    return master;
  }

  kt::TempDir dir_;
  std::string saved_;
};

TEST_F(ScriptObjectsTest, AnObjectForgetsItsDestroyedMaster) {
  GameApp* game = Start();
  ASSERT_NE(game, nullptr);
  ScriptGameService* master = Master(game, false);
  GameScriptObjects& objects = game->ScriptObjects();
  auto* object = static_cast<GameService*>(objects.LoadClassObject(QEN_String("thing.pi"), nullptr));
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(object->master, master);
  EXPECT_TRUE(master->LinkedObjects().empty());  // not made by the master's script
  game->SetCurrentService(nullptr);
  game->DestroyService(master);
  EXPECT_EQ(object->master, nullptr);
  // Nothing reaches the freed master any more.
  EXPECT_TRUE(objects.DeleteClassObject(object, false));
  EXPECT_EQ(objects.CountClassObjects(), 0u);
}

TEST_F(ScriptObjectsTest, AnObjectOfTheMastersScriptGoesWithTheMaster) {
  GameApp* game = Start();
  ASSERT_NE(game, nullptr);
  ScriptGameService* master = Master(game, true);
  GameScriptObjects& objects = game->ScriptObjects();
  void* object = objects.LoadClassObject(QEN_String("thing.pi"), master->context);
  ASSERT_NE(object, nullptr);
  const EngineHandle handle = HandleOf(object);
  ASSERT_NE(handle, 0u);
  ASSERT_EQ(master->LinkedObjects().size(), 1u);
  QEN_ScriptContext* instance = objects.ClassContext(object);

  game->SetCurrentService(nullptr);
  game->DestroyService(master);
  EXPECT_TRUE(objects.IsClassObjectDeleted(object));
  EXPECT_EQ(instance->FindProperty(QEN_String("n"))->GetInt(), 1);  // the destructor ran
  EXPECT_EQ(objects.CountClassObjects(), 0u);
  EXPECT_EQ(game->Objects().CountDeletedClasses(), 1u);
  EXPECT_EQ(HandleLookup(handle, kScriptClassObjectMask), object);  // readable until the release

  game->ReleasePendingObjects();
  EXPECT_EQ(game->Objects().CountDeletedClasses(), 0u);
  EXPECT_EQ(HandleLookup(handle, kScriptClassObjectMask), nullptr);
}

// A service keeps its kind in one byte: the handle of each kind carries
// exactly the mask it always had, a class object's with every bit of the
// scripted service's and the plain service's.
TEST_F(ScriptObjectsTest, EachKindOfServiceHasItsHandleMask) {
  GameApp* game = Start();
  ASSERT_NE(game, nullptr);
  auto* plain = new GameService(&game->ServiceTree(), nullptr);
  ScriptGameService* scripted = Master(game, false);
  void* object = game->ScriptObjects().LoadClassObject(QEN_String("thing.pi"), nullptr);
  ASSERT_NE(object, nullptr);
  const struct {
    const char* kind;
    const void* service;
    uint64_t mask;
  } cases[] = {
      {"plain", plain, kServiceTypeMask},
      {"scripted", scripted, kScriptServiceTypeMask},
      {"class object", object, kScriptServiceTypeMask | kScriptClassObjectMask},
  };
  for (const auto& c : cases) {
    const EngineHandle handle = HandleOf(c.service);
    ASSERT_NE(handle, 0u) << c.kind;
    EXPECT_EQ(HandleTypeMask(handle), c.mask) << c.kind;
    EXPECT_EQ(static_cast<const GameService*>(c.service)->TypeMask(), c.mask) << c.kind;
  }
  EXPECT_TRUE(game->ScriptObjects().DeleteClassObject(object, false));
  delete plain;
}

TEST_F(ScriptObjectsTest, TheFinalStepDestroysListedObjectsAndContainers) {
  GameApp* game = Start();
  ASSERT_NE(game, nullptr);
  GameScriptObjects& objects = game->ScriptObjects();
  void* object = objects.LoadClassObject(QEN_String("thing.pi"), nullptr);
  Container* container = objects.NewContainer(QEN_String(), nullptr);
  ASSERT_NE(object, nullptr);
  ASSERT_NE(container, nullptr);
  const EngineHandle object_handle = HandleOf(object), container_handle = container->handle;
  game->FreeObjectLists();
  EXPECT_EQ(objects.CountClassObjects(), 0u);
  EXPECT_EQ(objects.CountContainers(), 0u);
  EXPECT_EQ(HandleLookup(object_handle, 0), nullptr);
  EXPECT_EQ(HandleLookup(container_handle, 0), nullptr);
}

// The class's own "this" names the container that Container_New made from the
// class file, and no longer names it once that container is gone; loaded,
// empty and second containers leave it as it is.
TEST_F(ScriptObjectsTest, TheContainerClassThisNamesTheNewContainer) {
  kt::WriteFileText(dir_.File("box.pi"), "class Box {\n  properties:\n    n : int = 1;\n}\n");
  GameApp* game = Start();
  ASSERT_NE(game, nullptr);
  GameScriptObjects& objects = game->ScriptObjects();
  Container* first = objects.NewContainer(QEN_String("box"), nullptr);
  ASSERT_NE(first, nullptr);
  auto class_this = [](Container* c) { return c->script_class->FindProperty(QEN_String("this")); };
  ASSERT_NE(class_this(first), nullptr);
  EXPECT_EQ(class_this(first)->GetPointer(), first->handle);
  EXPECT_EQ(HandleLookup(class_this(first)->GetPointer(), kContainerTypeMask), first);
  // The instance's own "this" is the instance, as before.
  EXPECT_EQ(first->context->FindProperty(QEN_String("this"))->GetPointerContext(), first->context);

  Container* loaded = objects.LoadContainer(QEN_String("box"), nullptr);
  ASSERT_NE(loaded, nullptr);
  ASSERT_EQ(loaded->script_class, first->script_class);
  EXPECT_EQ(class_this(first)->GetPointer(), first->handle);
  Container* empty = objects.NewContainer(QEN_String(), nullptr);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(class_this(first)->GetPointer(), first->handle);

  Container* second = objects.NewContainer(QEN_String("box"), nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(class_this(second)->GetPointer(), second->handle);
  objects.DeleteContainer(first);  // names the second one: left alone
  EXPECT_EQ(class_this(second)->GetPointer(), second->handle);
  const EngineHandle gone = second->handle;
  objects.DeleteContainer(second);
  EXPECT_EQ(class_this(loaded)->GetPointer(), 0u);
  EXPECT_EQ(HandleLookup(gone, kContainerTypeMask), nullptr);
  objects.DeleteContainer(loaded);
  objects.DeleteContainer(empty);
}

TEST_F(ScriptObjectsTest, ClassLoadNamesItsPointerAfterThePathWithoutPi) {
  plat::MakeDir(dir_.File("objects"));
  kt::WriteFileText(dir_.File("objects/thing.pi"), "class Thing {\n  properties:\n    n : int = 4;\n}\n");
  GameApp* game = Start();
  ASSERT_NE(game, nullptr);
  QEN_ScriptContext* main = game->MainContext();
  ASSERT_NE(main, nullptr);
  QEN_Array arguments(0, 8);
  QEN_ScriptValue* path = main->NewValue();
  path->SetString(QEN_String("objects/thing.pi"));
  arguments.Push(path);
  QEN_ScriptValue* result = game->RunScriptFunction(QEN_String("Class_Load"), &arguments, main);
  ASSERT_NE(result, nullptr);
  QEN_String name;
  EXPECT_STREQ(result->GetPointerClass(name).CStr(), "objects/thing");
  // The pointer's owner is the object's instance; its handle the object.
  void* object = HandleLookup(result->GetPointerHandle(), kScriptClassObjectMask);
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(result->GetPointerContext(), game->ScriptObjects().ClassContext(object));
  EXPECT_EQ(result->GetPointerContext()->FindProperty(QEN_String("n"))->GetInt(), 4);
  for (QEN_ScriptValue* v : {path, result}) ReleaseScriptValue(v);
}

}  // namespace

// Instances hold the number of their class's table of bound functions: a
// table replaced after the functions changed stays with the class, so an
// instance bound before still reads it.
TEST_F(ScriptObjectsTest, AnObjectBoundBeforeAFunctionChangeStillReadsItsTable) {
  kt::WriteFileText(dir_.File("mover.pi"), "class Mover {\n  function Move() { }\n  function Draw() { }\n}\n");
  GameApp* game = Start();
  ASSERT_NE(game, nullptr);
  GameScriptObjects& objects = game->ScriptObjects();
  auto* first = static_cast<ScriptGameService*>(objects.LoadClassObject(QEN_String("mover.pi"), nullptr));
  ASSERT_NE(first, nullptr);
  QEN_ScriptObjectFunction* move = first->Function(ScriptServiceFunctions::kMove);
  ASSERT_NE(move, nullptr);
  EXPECT_EQ(first->Function(ScriptServiceFunctions::kStop), nullptr);

  NoteScriptFunctionSetChange();  // the next binding makes a new table
  auto* second = static_cast<ScriptGameService*>(objects.LoadClassObject(QEN_String("mover.pi"), nullptr));
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->Function(ScriptServiceFunctions::kMove), move);
  NoteScriptFunctionSetChange();
  auto* third = static_cast<ScriptGameService*>(objects.LoadClassObject(QEN_String("mover.pi"), nullptr));
  ASSERT_NE(third, nullptr);

  // The older tables are still there (the sanitizer sees a read of a freed one).
  EXPECT_EQ(first->Function(ScriptServiceFunctions::kMove), move);
  EXPECT_NE(first->Function(ScriptServiceFunctions::kDraw), nullptr);
  EXPECT_EQ(second->Function(ScriptServiceFunctions::kDraw), first->Function(ScriptServiceFunctions::kDraw));
  EXPECT_TRUE(first->HasMove());
  first->DropFunction(ScriptServiceFunctions::kMove);
  EXPECT_FALSE(first->HasMove());
  EXPECT_TRUE(second->HasMove());
  for (ScriptGameService* o : {first, second, third}) EXPECT_TRUE(objects.DeleteClassObject(o, true));
  game->ReleasePendingObjects();
  EXPECT_EQ(objects.CountClassObjects(), 0u);
}

// The dropped functions and the number of the table share one word: each
// slot dropped alone, on instances bound to tables of rising numbers, goes
// alone, leaves the other instances alone and comes back with a new binding.
TEST_F(ScriptObjectsTest, EachFunctionDroppedAloneLeavesTheRestBound) {
  kt::WriteFileText(dir_.File("full.pi"),
                    "class Full {\n  function Move() { }\n  function Draw() { }\n  function Start() { }\n"
                    "  function Stop() { }\n  function Pause() { }\n  function Resume() { }\n"
                    "  function Final() { }\n  function OnParentContextEnter() { }\n"
                    "  function OnParentContextLeave() { }\n}\n");
  GameApp* game = Start();
  ASSERT_NE(game, nullptr);
  GameScriptObjects& objects = game->ScriptObjects();
  auto* first = static_cast<ScriptGameService*>(objects.LoadClassObject(QEN_String("full.pi"), nullptr));
  ASSERT_NE(first, nullptr);
  QEN_ScriptObjectFunction* bound[ScriptServiceFunctions::kCount];
  for (int i = 0; i < ScriptServiceFunctions::kCount; ++i) {
    bound[i] = first->Function(static_cast<ScriptServiceFunctions::Slot>(i));
    ASSERT_NE(bound[i], nullptr) << i;
  }
  std::vector<ScriptGameService*> made{first};
  for (int dropped = 0; dropped < ScriptServiceFunctions::kCount; ++dropped) {
    NoteScriptFunctionSetChange();  // each instance gets a table of its own
    auto* o = static_cast<ScriptGameService*>(objects.LoadClassObject(QEN_String("full.pi"), nullptr));
    ASSERT_NE(o, nullptr);
    made.push_back(o);
    o->DropFunction(static_cast<ScriptServiceFunctions::Slot>(dropped));
    for (int i = 0; i < ScriptServiceFunctions::kCount; ++i) {
      const auto slot = static_cast<ScriptServiceFunctions::Slot>(i);
      EXPECT_EQ(o->Function(slot), i == dropped ? nullptr : bound[i]) << dropped << " " << i;
      EXPECT_EQ(first->Function(slot), bound[i]) << dropped << " " << i;
    }
    EXPECT_EQ(o->HasMove(), dropped != ScriptServiceFunctions::kMove);
    o->BindScriptFunctions();
    EXPECT_EQ(o->Function(static_cast<ScriptServiceFunctions::Slot>(dropped)), bound[dropped]) << dropped;
  }
  for (ScriptGameService* o : made) EXPECT_TRUE(objects.DeleteClassObject(o, false));
  game->ReleasePendingObjects();
}

// A scripted service gives back its class's reference when destroyed, once
// however often it is destroyed, after its context is gone; it is unbound
// from then on, while another instance of the class keeps its functions.
TEST_F(ScriptObjectsTest, ADestroyedServiceReleasesItsClassOnceAndIsUnbound) {
  kt::WriteFileText(dir_.File("mover.pi"), "class Mover <Service> {\n  function Move() { }\n}\n");
  GameApp* game = Start();
  ASSERT_NE(game, nullptr);
  ScriptGameService* kept = game->RunService(QEN_String("kept"), QEN_String("mover.pi"), nullptr, nullptr, nullptr);
  ScriptGameService* gone = game->RunService(QEN_String("gone"), QEN_String("mover.pi"), nullptr, nullptr, nullptr);
  ASSERT_NE(kept, nullptr);
  ASSERT_NE(gone, nullptr);
  QEN_ScriptObject* script_class = gone->ScriptClass();
  ASSERT_NE(script_class, nullptr);
  EXPECT_EQ(kept->ScriptClass(), script_class);
  EXPECT_TRUE(gone->HasMove());
  const int32_t references = script_class->refCount;

  gone->Destroy();
  EXPECT_EQ(script_class->refCount, references - 1);
  EXPECT_EQ(gone->ScriptClass(), nullptr);
  EXPECT_EQ(gone->context, nullptr);
  EXPECT_FALSE(gone->HasMove());
  EXPECT_EQ(gone->Function(ScriptServiceFunctions::kMove), nullptr);
  game->DestroyService(gone);  // destroyed again, and freed
  EXPECT_EQ(script_class->refCount, references - 1);
  EXPECT_TRUE(kept->HasMove());
  EXPECT_EQ(kept->ScriptClass(), script_class);
}
