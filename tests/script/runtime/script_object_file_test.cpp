// The compiled class file: a hand-built class with every member kind is saved
// and loaded back to the same structure; calls find their functions by id;
// damaged files are refused and leave nothing filed.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "foundation/containers/resource_system.h"
#include "script/runtime/native_library.h"
#include "script/runtime/qen_script_expression.h"
#include "script/runtime/qen_script_sentence.h"
#include "tests/script/runtime/script_class_builders.h"
#include "tests/script/runtime/script_runtime_test_support.h"
#include "tests/support/test_support.h"

namespace {

using st::Define;
using st::IntProperty;
using st::MakeFunction;

QEN_ScriptValue* Print(QEN_Array*, QEN_ScriptContext*) { return nullptr; }

QEN_ScriptExpressionNOP* Leaf(int n) {
  auto* leaf = new QEN_ScriptExpressionNOP();
  auto* value = new QEN_ScriptValue();
  value->SetInt(n);
  leaf->SetValue(value);
  return leaf;
}

QEN_ScriptSentenceCall* CallTo(QEN_ScriptObjectFunction* function, uint32_t extra_flags = 0) {
  auto* call = new QEN_ScriptSentenceCall();
  call->name = function->name;
  call->flags = SCRIPT_CALL_SCRIPT_FUNCTION | extra_flags;
  call->target = function;
  return call;
}

QEN_ScriptSentenceCall* NativeCall(const char* name) {
  auto* call = new QEN_ScriptSentenceCall();
  call->name = name;
  call->arguments = new QEN_ScriptList();
  call->arguments->Push(Leaf(1));
  return call;
}

// A local of a body, owned by the class's locals list.
QEN_ScriptObjectProperty* AddLocal(QEN_ScriptObject& owner, QEN_ScriptObjectBody& body, const char* name,
                                   uint16_t index) {
  QEN_ScriptObjectProperty* local = IntProperty(name, 0, index);
  owner.AddLocal(local);
  body.AddLocal(local);
  return local;
}

class ScriptClassFileTest : public st::ScriptTest {
 protected:
  void SetUp() override {
    st::ScriptTest::SetUp();
    auto* library = new NativeLibrary(&script_);
    ASSERT_TRUE(script_.AddLibrary(library));
    library->RegisterFunction(QEN_String("Print"), Print, 0, -1, QEN_ScriptType(TYPE_VOID, QEN_String()), 0);
    sprite_ = library->RegisterClass(QEN_String("Sprite"), 77, QEN_String());
    filed_before_ = ResourceSystem::Count(kScriptClassResourceCategory);
  }
  void TearDown() override {
    // Every class a test loaded went with its holder.
    EXPECT_EQ(ResourceSystem::Count(kScriptClassResourceCategory), filed_before_);
    st::ScriptTest::TearDown();
  }

  // A class with every kind of member.
  QEN_ScriptObject* BuildPlayer() {
    auto* player = new QEN_ScriptObject(&script_);
    player->SetName(QEN_String("Player"));
    player->SetResourceName(QEN_String("scripts/Player.pi"));
    player->SetSourceFile(QEN_String("scripts/Player.pi"));
    player->SetNativeBase(sprite_);
    player->SetClassId(5);
    player->SetPackage(QEN_String("pkg"));
    player->source_end = 999;
    player->first_line = 1;
    player->reserved = 0x1234;
    player->max_locals = 3;
    player->next_property_index = 4;
    player->next_constant_value = 2;

    QEN_ScriptObjectProperty* hp = IntProperty("hp", 10, 0);
    hp->SetAnnotation(QEN_String("health"));
    hp->SetInitialiser(Leaf(10));
    player->AddProperty(hp);
    auto* title = new QEN_ScriptObjectProperty(QEN_String("title"));
    title->SetString(QEN_String("hero"));
    title->SetPropertyIndex(1);
    auto* accessors = new ScriptPropertyAccessors();
    accessors->getter.name = "Print";
    accessors->setter.script_function = 1;
    accessors->setter.name = "SetTitle";
    title->SetAccessors(accessors);
    player->AddProperty(title);
    player->AddConstant(IntProperty("MAX", 99));
    player->AddGlobal(IntProperty("counter", 7, 2));
    EXPECT_TRUE(player->BindExternal(IntProperty("score", 5)));

    // Base class with a function the player overrides and a state it calls.
    auto* actor = new QEN_ScriptObject(&script_);
    actor->SetName(QEN_String("Actor"));
    actor->AddProperty(IntProperty("x", 3, 0));
    base_move_ = MakeFunction(&script_, "Move", 1);
    Define(*actor, base_move_);
    auto* idle = new QEN_ScriptObjectState(&script_);
    idle->name = "Idle";
    idle->sentences.Push(new QEN_ScriptSentence(SCRIPT_SENTENCE_NOP));
    actor->AddState(idle);
    player->AddBaseClass(actor);

    auto* weapon = new QEN_ScriptObject(&script_);
    weapon->SetName(QEN_String("Weapon"));
    weapon->AddProperty(IntProperty("ammo", 30, 0));
    Define(*weapon, MakeFunction(&script_, "Fire", 0));
    player->AddInnerClass(weapon);

    auto* move = MakeFunction(&script_, "Move", 1);
    move->sentences.Push(CallTo(base_move_, SCRIPT_CALL_DIRECT));  // the base version, bound as it is
    EXPECT_TRUE(Define(*player, move));
    Define(*player, MakeFunction(&script_, "SetTitle", 1));

    auto* sum = MakeFunction(&script_, "Sum", 2, 1);
    sum->flags = SCRIPT_FUNCTION_REPLACEABLE | 0x81;
    sum->annotation = "adds";
    sum->return_type = QEN_ScriptType(TYPE_INT, QEN_String());
    sum->GetArgument(0)->by_reference = 1;
    sum->GetArgument(1)->type = QEN_ScriptType(TYPE_LIST, TYPE_FLOAT, QEN_String());
    sum->GetArgument(1)->default_value = new QEN_ScriptValue();
    sum->GetArgument(1)->default_value->SetInt(1);
    AddLocal(*player, *sum, "__#hiddenvar#__Sum", 0x8000);
    auto* ret = new QEN_ScriptSentenceReturn();
    auto* add = new QEN_ScriptExpressionOP(SCRIPT_OP_ADD);
    add->SetLeft(Leaf(1));
    add->SetRight(Leaf(2));
    ret->expression = add;
    sum->sentences.Push(CallTo(move));
    sum->sentences.Push(NativeCall("Print"));
    sum->sentences.Push(ret);
    Define(*player, sum);

    // Two ids whose low 32 bits are the same.
    auto* low = MakeFunction(&script_, "Low", 0);
    low->function_id = 0x100000005LL;
    Define(*player, low);
    auto* high = MakeFunction(&script_, "High", 0);
    high->function_id = 0x200000005LL;
    Define(*player, high);

    auto* run = new QEN_ScriptObjectState(&script_);
    run->name = "Run";
    QEN_ScriptObjectProperty* t = AddLocal(*player, *run, "t", 0x8001);
    auto* assign = new QEN_ScriptSentenceAssignation(SCRIPT_SENTENCE_ASSIGNATION_NORMAL);
    assign->target = new QEN_ScriptValue();
    assign->target->SetReference(SCRIPT_REF_PROPERTY, QEN_String("t"), nullptr, t);
    assign->expression = Leaf(4);
    run->sentences.Push(assign);
    auto* call_state = new QEN_ScriptSentenceCallState();
    call_state->state = idle;
    run->sentences.Push(call_state);
    run->sentences.Push(CallTo(low));
    run->sentences.Push(CallTo(high));
    player->AddState(run);
    return player;
  }

  std::string SaveToBytes(const QEN_ScriptObject& c) {
    st::SaveClassFile(path_, c);
    return kt::ReadFileText(path_);
  }

  QEN_ScriptObject* LoadBytes(const std::string& bytes) {
    kt::WriteFileText(path_, bytes);
    return st::LoadClassFile(path_, &script_);
  }

  kt::TempDir dir_;
  std::string path_ = dir_.File("Player.pi.obj");
  NativeClass* sprite_ = nullptr;
  QEN_ScriptObjectFunction* base_move_ = nullptr;
  uint32_t filed_before_ = 0;
};

QEN_ScriptSentence* SentenceAt(const QEN_ScriptObjectBody& body, int i) {
  return static_cast<QEN_ScriptSentence*>(body.sentences.Get(i));
}

TEST_F(ScriptClassFileTest, EveryMemberKindSurvivesTheRoundTrip) {
  std::unique_ptr<QEN_ScriptObject> original(BuildPlayer());
  // Loading gives base and inner classes the next serial numbers as ids; the
  // original carries the same ones so that the two files can be compared.
  int32_t counter = script_.GetClassCounter();
  original->GetBase(0)->SetClassId(counter + 4);
  original->GetInner(0)->SetClassId(counter + 7);
  std::string bytes = SaveToBytes(*original);
  ASSERT_EQ(bytes.substr(0, 4), std::string("\x00\xbb\x00\xbb", 4));

  std::unique_ptr<QEN_ScriptObject> loaded(LoadBytes(bytes));
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->GetSerial(), counter + 1);
  EXPECT_EQ(SaveToBytes(*loaded), bytes);

  // Header.
  EXPECT_EQ(loaded->GetName(), QEN_String("Player"));
  EXPECT_EQ(loaded->GetResourceName(), QEN_String("Player"));
  EXPECT_EQ(loaded->GetNativeBase(), sprite_);
  EXPECT_EQ(loaded->GetOwnClassId(), 5);
  EXPECT_EQ(loaded->reserved, 0x1234);
  EXPECT_EQ(loaded->GetPackage(), QEN_String("pkg"));

  // Members and their references.
  QEN_ScriptObjectProperty* hp = loaded->FindProperty(QEN_String("hp"));
  ASSERT_NE(hp, nullptr);
  EXPECT_EQ(hp->GetInt(), 10);
  EXPECT_EQ(hp->GetAnnotation(), QEN_String("health"));
  ASSERT_NE(hp->GetInitialiser(), nullptr);
  ScriptPropertyAccessors* accessors = loaded->FindProperty(QEN_String("title"))->GetAccessors();
  ASSERT_NE(accessors, nullptr);
  EXPECT_EQ(accessors->getter.target, reinterpret_cast<void*>(Print));
  EXPECT_EQ(accessors->setter.target, loaded->FindFunction(QEN_String("SetTitle")));
  EXPECT_EQ(loaded->FindConstant(QEN_String("max"))->GetInt(), 99);
  EXPECT_EQ(loaded->FindGlobal(QEN_String("counter"))->GetInt(), 7);
  QEN_ScriptObjectProperty* score = loaded->FindExternal(QEN_String("score"));
  ASSERT_NE(score, nullptr);
  EXPECT_EQ(score, FindScriptGlobal(QEN_String("pkgscore")));
  EXPECT_EQ(score->GetReferenceCount(), 2);  // the original's and the loaded class's
  EXPECT_EQ(loaded->FindExternal(QEN_String("SCORE")), nullptr);  // externals keep their case

  // Base and inner classes: fresh ids, filed, the outer link set.
  ASSERT_EQ(loaded->GetBaseCount(), 1u);
  ASSERT_EQ(loaded->GetInnerCount(), 1u);
  QEN_ScriptObject* actor = loaded->GetBase(0);
  QEN_ScriptObject* weapon = loaded->GetInner(0);
  EXPECT_EQ(actor->GetOwnClassId(), counter + 4);
  EXPECT_EQ(weapon->GetOwnClassId(), counter + 7);
  EXPECT_TRUE(ResourceSystem::IsResource(actor));
  EXPECT_TRUE(ResourceSystem::IsResource(weapon));
  EXPECT_EQ(weapon->GetOuterClass(), loaded.get());
  EXPECT_EQ(loaded->FindClassByPath(QEN_String("Weapon")), weapon);
  EXPECT_EQ(loaded->GetCallFixupCount(), 0u);

  // The override and its "@" entry were rebuilt by registration.
  QEN_ScriptObjectFunction* move = loaded->FindFunction(QEN_String("Move"), 1);
  QEN_ScriptObjectFunction* actor_move = actor->GetFunctionBody(0);
  ASSERT_NE(move, nullptr);
  EXPECT_EQ(move->owner_class, loaded.get());
  EXPECT_EQ(actor->FindFunction(QEN_String("Move"), 1), move);
  EXPECT_EQ(loaded->GetFunctionTable().Find(QEN_String("@Move")), actor_move);

  // Calls resolved by id, natives by name, locals and states by name.
  QEN_ScriptObjectFunction* sum = loaded->FindFunction(QEN_String("Sum"), 2);
  ASSERT_NE(sum, nullptr);
  EXPECT_EQ(sum->result_local, 0);
  EXPECT_EQ(sum->min_args, 1);
  EXPECT_EQ(sum->GetArgument(0)->by_reference, 1);
  // Calls write back only for functions that count by-reference parameters.
  EXPECT_EQ(sum->by_reference_count, 1);
  EXPECT_EQ(sum->GetArgument(1)->default_value->GetInt(), 1);
  EXPECT_EQ(static_cast<QEN_ScriptSentenceCall*>(SentenceAt(*sum, 0))->target, move);
  EXPECT_EQ(static_cast<QEN_ScriptSentenceCall*>(SentenceAt(*sum, 1))->target, reinterpret_cast<void*>(Print));
  EXPECT_EQ(static_cast<QEN_ScriptSentenceCall*>(SentenceAt(*move, 0))->target, actor_move);
  QEN_ScriptObjectState* run = loaded->GetStateByName(QEN_String("run"));
  ASSERT_NE(run, nullptr);
  auto* assign = static_cast<QEN_ScriptSentenceAssignation*>(SentenceAt(*run, 0));
  EXPECT_EQ(assign->target->GetReferencedProperty(), run->FindLocal(QEN_String("t")));
  EXPECT_EQ(static_cast<QEN_ScriptSentenceCallState*>(SentenceAt(*run, 1))->state,
            actor->GetStateByName(QEN_String("Idle")));
  // Ids that differ only above bit 31 still reach their own functions.
  EXPECT_EQ(static_cast<QEN_ScriptSentenceCall*>(SentenceAt(*run, 2))->target,
            loaded->FindFunction(QEN_String("Low")));
  EXPECT_EQ(static_cast<QEN_ScriptSentenceCall*>(SentenceAt(*run, 3))->target,
            loaded->FindFunction(QEN_String("High")));
  EXPECT_EQ(loaded->GetLocalCount(), 2u);

  // The externals drop their references with the class that has a package.
  loaded.reset();
  EXPECT_EQ(score->GetReferenceCount(), 1);
  original.reset();
  EXPECT_EQ(FindScriptGlobal(QEN_String("pkgscore")), nullptr);
}

TEST_F(ScriptClassFileTest, AnEmptyClassAndTheIndexBase) {
  std::unique_ptr<QEN_ScriptObject> empty(new QEN_ScriptObject(&script_));
  int32_t counter = script_.GetClassCounter();
  std::unique_ptr<QEN_ScriptObject> loaded(LoadBytes(SaveToBytes(*empty)));
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->GetSerial(), counter + 1);
  EXPECT_EQ(loaded->GetNativeBase(), nullptr);
  EXPECT_EQ(loaded->GetNumProperties(true, true), 0);
  EXPECT_EQ(loaded->GetFunctionBodyCount() + loaded->GetStateCount() + loaded->GetBaseCount(), 0u);

  // Properties, constants and globals move by the index base; locals do not.
  std::unique_ptr<QEN_ScriptObject> player(BuildPlayer());
  std::string bytes = SaveToBytes(*player);
  script_.SetPropertyIndexBase(10);
  std::unique_ptr<QEN_ScriptObject> shifted(LoadBytes(bytes));
  script_.SetPropertyIndexBase(0);
  ASSERT_NE(shifted, nullptr);
  EXPECT_EQ(shifted->FindProperty(QEN_String("title"))->GetPropertyIndex(), 11);
  EXPECT_EQ(shifted->FindGlobal(QEN_String("counter"))->GetPropertyIndex(), 12);
  EXPECT_EQ(shifted->next_property_index, 14);
  EXPECT_EQ(shifted->FindLocal(QEN_String("t"))->GetPropertyIndex(), 0x8001);
}

TEST_F(ScriptClassFileTest, EveryTruncationIsRefusedAndNothingStaysFiled) {
  std::unique_ptr<QEN_ScriptObject> player(BuildPlayer());
  std::string bytes = SaveToBytes(*player);
  kt::LogCapture log;
  for (size_t n = 4; n < bytes.size(); ++n) {
    QEN_ScriptObject* loaded = LoadBytes(bytes.substr(0, n));
    EXPECT_EQ(loaded, nullptr) << n;
    delete loaded;
    ASSERT_EQ(ResourceSystem::Count(kScriptClassResourceCategory), filed_before_) << n;
  }
  EXPECT_FALSE(log.lines().empty());
  EXPECT_EQ(FindScriptGlobal(QEN_String("pkgscore"))->GetReferenceCount(), 1);
}

TEST_F(ScriptClassFileTest, UnknownNativesAndKindsAndDeepClassesAreRefused) {
  std::unique_ptr<QEN_ScriptObject> c(new QEN_ScriptObject(&script_));
  auto* f = MakeFunction(&script_, "f", 0);
  f->sentences.Push(NativeCall("Missing"));
  Define(*c, f);
  {
    kt::LogCapture log;
    EXPECT_EQ(LoadBytes(SaveToBytes(*c)), nullptr);
    EXPECT_TRUE(log.Contains("Compiled class -> native function <Missing> is not registered!"));
  }

  // A sentence kind byte no class has.
  f->sentences.Free(DeleteSentenceCallback);
  f->sentences.Push(new QEN_ScriptSentence(SCRIPT_SENTENCE_NOP));
  std::string bytes = SaveToBytes(*c);
  std::string nop = {char(SCRIPT_SENTENCE_NOP), 0};
  size_t at = bytes.rfind(nop);
  ASSERT_NE(at, std::string::npos);
  bytes[at] = 48;
  {
    kt::LogCapture log;
    EXPECT_EQ(LoadBytes(bytes), nullptr);
    EXPECT_TRUE(log.Contains("Compiled class -> no sentence of kind 48!"));
  }

  // Base classes nested past any real program.
  QEN_ScriptObject* chain = new QEN_ScriptObject(&script_);
  for (int i = 0; i < 80; ++i) {
    auto* derived = new QEN_ScriptObject(&script_);
    derived->AddBaseClass(chain);
    chain = derived;
  }
  std::unique_ptr<QEN_ScriptObject> deep(chain);
  kt::LogCapture log;
  EXPECT_EQ(LoadBytes(SaveToBytes(*deep)), nullptr);
  EXPECT_TRUE(log.Contains("Compiled class -> classes nested too deeply!"));
  EXPECT_EQ(script_.ClassLoadDepth(), 0);
}

}  // namespace
