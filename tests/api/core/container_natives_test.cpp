// What the container natives do where a script cannot look: handles of the
// wrong kind, where deleted items go, what the shutdown frees, the shared
// character test and nested fill, and the size caps.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cctype>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "api/core/array_natives.h"
#include "api/core/maths_natives.h"
#include "api/core/script_value_routines.h"
#include "api/core/native_registrars.h"
#include "api/core/script_containers.h"
#include "script/runtime/native_library.h"
#include "script/runtime/qen_script.h"
#include "script/runtime/qen_script_context.h"
#include "script/runtime/qen_script_list.h"
#include "script/runtime/qen_script_value.h"
#include "script/runtime/script_host.h"
#include "script/runtime/script_list_helpers.h"
#include "script/runtime/script_types.h"

namespace {

std::vector<std::string> g_errors;

void RecordError(QEN_ScriptContext*, const char* text, bool warning) {
  if (!warning) g_errors.push_back(text);
}

class ContainerNatives : public testing::Test {
 protected:
  void SetUp() override {
    script_.Init();
    script_.SetValueCounting(true);
    context_.SetScript(&script_);
    library_ = new NativeLibrary(&script_);
    RegisterArrayNatives(library_);
    RegisterArrayKeyNatives(library_);
    RegisterDictionaryNatives(library_);
    RegisterBufferNatives(library_);
    SetScriptErrorReporter(RecordError);
    g_errors.clear();
    context_.PushTemporaries();
  }
  void TearDown() override {
    FreeScriptContainers();
    context_.PopTemporaries();
    SetScriptErrorReporter(nullptr);
    delete library_;
    script_.Release();
  }

  QEN_ScriptValue* Temp() {
    QEN_ScriptValue* v = context_.NewValue();
    context_.RegisterTemp(v);
    return v;
  }
  QEN_ScriptValue* Int(int32_t n) {
    QEN_ScriptValue* v = Temp();
    v->SetInt(n);
    return v;
  }
  QEN_ScriptValue* Text(const char* text) {
    QEN_ScriptValue* v = Temp();
    v->SetString(QEN_String(text));
    return v;
  }
  QEN_ScriptValue* Handle(EngineHandle handle) {
    QEN_ScriptValue* v = Temp();
    v->SetPointer(nullptr, handle, QEN_String());
    return v;
  }
  // Calls a native as the interpreter does; the result becomes a temporary.
  QEN_ScriptValue* Call(const char* name, std::initializer_list<QEN_ScriptValue*> arguments) {
    QEN_Array list(0, 8);
    for (QEN_ScriptValue* v : arguments) list.Push(v);
    NativeFunction* native = library_->FindFunction(QEN_String(name), static_cast<int32_t>(list.GetCount()));
    EXPECT_NE(native, nullptr) << name;
    if (!native) return nullptr;
    QEN_ScriptValue* result = native->GetCallback()(&list, &context_);
    if (result) context_.RegisterTemp(result);
    return result;
  }
  EngineHandle New(const char* name) { return Call(name, {})->GetPointerHandle(); }

  QEN_Script script_;
  QEN_ScriptContext context_;
  NativeLibrary* library_ = nullptr;
};

int IsDigit(int c) { return c >= '0' && c <= '9'; }
int IsLetter(int c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace

TEST_F(ContainerNatives, HandlesOfAnotherKindAreRefused) {
  EngineHandle array = New("Array_New");
  EngineHandle keyed = New("ArrayKey_New");
  EngineHandle dictionary = New("Dictionary_New");
  EngineHandle buffer = New("Buffer_New");
  Call("Array_InsertItem", {Handle(array), Int(0), Int(5)});
  struct Case {
    const char* native;
    std::vector<QEN_ScriptValue*> arguments;
    const char* error;
    int32_t result;  // the neutral result, or -99 for a void native
  };
  const Case cases[] = {
      {"Array_GetItemCount", {Handle(keyed)}, "Array is Bad Pointer", 0},
      {"Array_FindItem", {Handle(buffer), Int(5)}, "Array is Bad Pointer", -1},
      {"Array_InsertItem", {Int(12345), Int(0), Int(1)}, "Array is Bad Pointer", -99},
      {"ArrayKey_GetItem", {Handle(array), Int(0)}, "ArrayKey is Bad Pointer", 0},
      {"Dictionary_GetItemCount", {Handle(array)}, "Dictionary is Bad Pointer", 0},
      {"Dictionary_InsertItem", {Handle(keyed), Text("k"), Int(1)}, "Dictionary is Bad Pointer", -99},
      {"Buffer_Len", {Handle(dictionary)}, "Buffer is Bad Pointer", 0},
      {"Buffer_GetInt", {Int(7), Int(0)}, "Buffer is Bad Pointer", 0},
      {"Buffer_Delete", {Handle(array)}, "Buffer is Bad Pointer", -99},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.native);
    g_errors.clear();
    QEN_Array list(0, 8);
    for (QEN_ScriptValue* v : c.arguments) list.Push(v);
    QEN_ScriptValue* result = library_->FindFunction(QEN_String(c.native), static_cast<int32_t>(list.GetCount()))
                                  ->GetCallback()(&list, &context_);
    if (result) context_.RegisterTemp(result);
    ASSERT_EQ(g_errors.size(), 1u);
    EXPECT_EQ(g_errors[0], c.error);
    if (c.result == -99) {
      EXPECT_EQ(result, nullptr);
    } else {
      ASSERT_NE(result, nullptr);
      EXPECT_EQ(result->GetInt(), c.result);
    }
  }
  // Nothing was written through the wrong handles.
  g_errors.clear();
  EXPECT_EQ(Call("Array_GetItemCount", {Handle(array)})->GetInt(), 1);
  EXPECT_EQ(Call("Dictionary_GetItemCount", {Handle(dictionary)})->GetInt(), 0);
  EXPECT_EQ(ScriptContainerCount(), 4u);
  EXPECT_TRUE(g_errors.empty());
}

TEST_F(ContainerNatives, DeletedArrayItemsLiveUntilTheCallersStepEnds) {
  EngineHandle array = New("Array_New");
  Call("Array_InsertItem", {Handle(array), Int(-1), Text("first")});
  Call("Array_InsertItem", {Handle(array), Int(-1), Text("second")});
  QEN_ScriptValue* item = static_cast<QEN_ScriptValue*>(FindScriptArray(array)->Get(1));
  QEN_ScriptValue* handle = Handle(array);
  context_.PushTemporaries();
  int32_t live = script_.GetLiveValues();
  Call("Array_Delete", {handle});
  EXPECT_EQ(FindScriptArray(array), nullptr);
  EXPECT_EQ(script_.GetLiveValues(), live);  // handed over, not yet released
  EXPECT_TRUE(item->IsQueued());
  QEN_String text;
  EXPECT_EQ(item->GetString(text), QEN_String("second"));
  context_.PopTemporaries();
  EXPECT_EQ(script_.GetLiveValues(), live - 2);
  // The handle never resolves again.
  g_errors.clear();
  EXPECT_EQ(Call("Array_GetItemCount", {Handle(array)})->GetInt(), 0);
  ASSERT_EQ(g_errors.size(), 1u);
  EXPECT_EQ(g_errors[0], "Array is Bad Pointer");
}

// Only containers a script made and has not deleted are found by handle: a
// deleted one's handle, and a container of the right kind made by other
// code, are refused, while the live ones around them stay found.
TEST_F(ContainerNatives, FindsOnlyListedLiveContainers) {
  EngineHandle array = New("Array_New");
  EngineHandle keyed = Call("ArrayKey_New", {Int(2)})->GetPointerHandle();
  EngineHandle dictionary = New("Dictionary_New");
  EngineHandle old_array = New("Array_New");
  EngineHandle old_keyed = Call("ArrayKey_New", {Int(1)})->GetPointerHandle();
  EngineHandle old_dictionary = New("Dictionary_New");
  Call("Array_Delete", {Handle(old_array)});
  Call("ArrayKey_Delete", {Handle(old_keyed)});
  Call("Dictionary_Delete", {Handle(old_dictionary)});
  // Made again after the deletes: may reuse the freed memory.
  EngineHandle array2 = New("Array_New");
  EngineHandle dictionary2 = New("Dictionary_New");
  ScriptDictionary unlisted_dictionary;
  QEN_ArrayClass unlisted_array;
  struct Case {
    const char* what;
    EngineHandle handle;
    bool array, keyed, dictionary;
  };
  const Case cases[] = {
      {"array", array, true, false, false},
      {"keyed", keyed, false, true, false},
      {"dictionary", dictionary, false, false, true},
      {"array made again", array2, true, false, false},
      {"dictionary made again", dictionary2, false, false, true},
      {"deleted array", old_array, false, false, false},
      {"deleted keyed", old_keyed, false, false, false},
      {"deleted dictionary", old_dictionary, false, false, false},
      {"unlisted dictionary", unlisted_dictionary.GetHandle(), false, false, false},
      {"unlisted array", unlisted_array.GetHandle(), false, false, false},
      {"no handle", 0, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(FindScriptArray(c.handle) != nullptr, c.array);
    EXPECT_EQ(FindScriptArrayKey(c.handle) != nullptr, c.keyed);
    EXPECT_EQ(FindScriptDictionary(c.handle) != nullptr, c.dictionary);
  }
  EXPECT_NE(unlisted_dictionary.GetHandle(), 0u);
  EXPECT_NE(unlisted_array.GetHandle(), 0u);
  // Deleting through a handle that is not listed changes nothing.
  Call("Dictionary_Delete", {Handle(unlisted_dictionary.GetHandle())});
  EXPECT_EQ(ScriptContainerCount(), 5u);
  FreeScriptContainers();
  EXPECT_EQ(FindScriptArray(array), nullptr);
  EXPECT_EQ(FindScriptDictionary(dictionary2), nullptr);
}

// Calls that go from one container to another of its kind and back, with
// deletes in between: each handle reaches its own container's item while it
// lives, and nothing once its container is gone (even right after it was the
// one last used, and after a new one was made in its place).
TEST_F(ContainerNatives, CallsSwitchingBetweenHandlesOfAKind) {
  struct Kind {
    const char* name;
    const char* make;
    const char* remove;
    std::function<void(EngineHandle, int)> put;
    std::function<QEN_ScriptValue*(EngineHandle)> read;
    std::function<bool(EngineHandle)> found;
  };
  const Kind kinds[] = {
      {"Dictionary", "Dictionary_New", "Dictionary_Delete",
       [this](EngineHandle h, int n) {
         Call("Dictionary_InsertItem", {Handle(h), Text("which"), Int(n)});
       },
       [this](EngineHandle h) { return Call("Dictionary_GetItem", {Handle(h), Text("which")}); },
       [](EngineHandle h) { return FindScriptDictionary(h) != nullptr; }},
      {"Array", "Array_New", "Array_Delete",
       [this](EngineHandle h, int n) {
         Call("Array_InsertItem", {Handle(h), Int(-1), Int(n)});
       },
       [this](EngineHandle h) { return Call("Array_GetItem", {Handle(h), Int(0)}); },
       [](EngineHandle h) { return FindScriptArray(h) != nullptr; }},
      {"ArrayKey", "ArrayKey_New", "ArrayKey_Delete",
       [this](EngineHandle h, int n) {
         Call("ArrayKey_InsertItem", {Handle(h), Int(7), Int(n)});
       },
       [this](EngineHandle h) { return Call("ArrayKey_GetItem", {Handle(h), Int(7)}); },
       [](EngineHandle h) { return FindScriptArrayKey(h) != nullptr; }},
  };
  struct Step {
    const char* what;
    int which;     // index into the handles
    bool remove;   // delete it instead of reading it
    int expected;  // the item read; -1 when the handle names nothing
  };
  const Step steps[] = {
      {"first", 0, false, 10},           {"second", 1, false, 11},
      {"first again", 0, false, 10},     {"first twice", 0, false, 10},
      {"delete the second", 1, true, 0}, {"second deleted", 1, false, -1},
      {"first after", 0, false, 10},     {"third", 2, false, 12},
      {"delete the third", 2, true, 0},  {"third right after", 2, false, -1},
      {"a fourth", 3, false, 13},        {"second still gone", 1, false, -1},
      {"fourth again", 3, false, 13},    {"third still gone", 2, false, -1},
      {"first at the end", 0, false, 10},
  };
  for (const Kind& kind : kinds) {
    SCOPED_TRACE(kind.name);
    EngineHandle handles[4] = {New(kind.make), New(kind.make), New(kind.make), 0};
    for (int i = 0; i < 3; ++i) kind.put(handles[i], 10 + i);
    for (const Step& step : steps) {
      SCOPED_TRACE(step.what);
      if (step.which == 3 && !handles[3]) {
        handles[3] = New(kind.make);
        kind.put(handles[3], 13);
      }
      const EngineHandle handle = handles[step.which];
      if (step.remove) {
        Call(kind.remove, {Handle(handle)});
        continue;
      }
      g_errors.clear();
      QEN_ScriptValue* item = kind.read(handle);
      if (step.expected < 0) {
        EXPECT_FALSE(kind.found(handle));
        EXPECT_FALSE(g_errors.empty());
      } else {
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->GetInt(), step.expected);
        EXPECT_TRUE(kind.found(handle));
        EXPECT_TRUE(g_errors.empty());
      }
    }
  }
  EXPECT_EQ(ScriptContainerCount(), 6u);
}

TEST_F(ContainerNatives, ShutdownFreesWhatScriptsLeftWithTheirValues) {
  script_.FlushGarbage();
  int32_t live = script_.GetLiveValues();
  EngineHandle array = New("Array_New");
  Call("Array_InsertItem", {Handle(array), Int(-1), Text("kept")});
  EngineHandle keyed = Call("ArrayKey_New", {Int(3)})->GetPointerHandle();
  EngineHandle dictionary = New("Dictionary_New");
  Call("Dictionary_InsertItem", {Handle(dictionary), Text("k"), Int(1)});
  Call("Buffer_New", {Int(64)});
  EXPECT_EQ(ScriptContainerCount(), 4u);
  // Stored: one array item, three prefilled entries, one dictionary value.
  context_.PopTemporaries();
  context_.PushTemporaries();
  EXPECT_EQ(script_.GetLiveValues(), live + 5);
  FreeScriptContainers();
  script_.FlushGarbage();
  EXPECT_EQ(ScriptContainerCount(), 0u);
  EXPECT_EQ(script_.GetLiveValues(), live);
  EXPECT_EQ(FindScriptArrayKey(keyed), nullptr);
}

TEST_F(ContainerNatives, CharacterTestOverEveryKindOfValue) {
  QEN_ScriptValue* pair = Temp();
  QEN_ScriptList* items = ScriptList_MakeValue(pair);
  ScriptList_AddString(QEN_String("12"), items, &context_);
  ScriptList_AddString(QEN_String("34"), items, &context_);
  QEN_ScriptValue* mixed = Temp();
  QEN_ScriptList* more = ScriptList_MakeValue(mixed);
  ScriptList_AddString(QEN_String("12"), more, &context_);
  ScriptList_AddString(QEN_String("3x"), more, &context_);
  QEN_ScriptValue* digits = Call("Buffer_New", {Text("123")});
  Call("Buffer_ReSize", {digits, Int(3)});  // without the zero byte
  QEN_ScriptValue* buffer = Temp();
  buffer->SetBuffer(static_cast<Buffer*>(HandleLookup(digits->GetPointerHandle(), Buffer::kTypeMask)));
  QEN_ScriptValue* wide = Temp();
  wide->SetString(QEN_String(u"\u0131\u0132"));  // tested by their low bytes, "12"
  struct Case {
    QEN_ScriptValue* value;
    int (*predicate)(int);
    bool expected;
  };
  const Case cases[] = {
      {Text("2024"), IsDigit, true},  {Text(""), IsDigit, true},     {pair, IsDigit, true},
      {mixed, IsDigit, false},        {Text("12a"), IsDigit, false}, {Int(7), IsDigit, false},
      {Int('5'), IsDigit, true},      {buffer, IsDigit, true},       {Text("abcXYZ"), IsLetter, true},
      {Text("ab1"), IsLetter, false}, {wide, IsDigit, true},         {wide, IsLetter, false},
  };
  for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i)
    EXPECT_EQ(ScriptValue_TestChars(*cases[i].value, cases[i].predicate), cases[i].expected) << "case " << i;
}

TEST_F(ContainerNatives, NestedFillMakesTheLastLevelTheValues) {
  QEN_ScriptValue* dimensions = Temp();
  QEN_ScriptList* sizes = ScriptList_MakeValue(dimensions);
  ScriptList_AddInt(2, sizes, &context_);
  ScriptList_AddInt(3, sizes, &context_);
  QEN_ScriptValue* fill = Temp();
  fill->SetFloat(1.5f);
  QEN_ScriptValue* result = Temp();
  QEN_ScriptList* outer = ScriptList_MakeValue(result);
  ScriptList_FillDimensions(&context_, outer, 2, *sizes, 1, fill);
  ASSERT_EQ(outer->GetCount(), 2u);
  for (uint32_t i = 0; i < 2; ++i) {
    QEN_ScriptList* inner = outer->GetValue(i)->GetList();
    ASSERT_NE(inner, nullptr);
    ASSERT_EQ(inner->GetCount(), 3u);
    for (uint32_t k = 0; k < 3; ++k) {
      EXPECT_EQ(inner->GetValue(k)->GetType(), TYPE_FLOAT);
      EXPECT_EQ(inner->GetFloat(k), 1.5f);
    }
  }
  // Without a fill value the last level holds integer 0; a zero size holds nothing.
  QEN_ScriptValue* plain = Temp();
  QEN_ScriptList* zeros = ScriptList_MakeValue(plain);
  ScriptList_FillDimensions(&context_, zeros, 2, *sizes, 1, nullptr);
  EXPECT_EQ(zeros->GetValue(1)->GetList()->GetValue(2)->GetType(), TYPE_INT);
  QEN_ScriptValue* none = Temp();
  QEN_ScriptList* empty = ScriptList_MakeValue(none);
  ScriptList_FillDimensions(&context_, empty, 0, *sizes, 1, nullptr);
  EXPECT_EQ(empty->GetCount(), 0u);
  // dim past the runtime's item cap makes nothing at all.
  QEN_ScriptValue* huge_sizes = Temp();
  QEN_ScriptList* huge = ScriptList_MakeValue(huge_sizes);
  ScriptList_AddInt(4096, huge, &context_);
  ScriptList_AddInt(4096, huge, &context_);
  QEN_Array arguments(0, 8);
  arguments.Push(huge_sizes);
  QEN_ScriptValue* made = maths_natives::dim(&arguments, &context_);
  ASSERT_NE(made, nullptr);
  context_.RegisterTemp(made);
  ASSERT_NE(made->GetList(), nullptr);
  EXPECT_EQ(made->GetList()->GetCount(), 0u);
}

TEST_F(ContainerNatives, SizesBeyondTheCapAllocateNothing) {
  QEN_ScriptValue* made = Call("Buffer_New", {Int(0x7FFFFFFF)});
  EXPECT_EQ(made->GetType(), TYPE_POINTER);
  EXPECT_EQ(made->GetPointerHandle(), 0u);
  QEN_ScriptValue* small = Call("Buffer_New", {Text("data")});
  EXPECT_EQ(Call("Buffer_UnCompress", {small, Int(0x7FFFFFFF)})->GetInt(), 0);
  QEN_ScriptValue* packed = Call("Buffer_Compress", {small, Int(0x20000)});
  Call("Buffer_SetUInt", {packed, Int(4), Int(-1)});  // claims 4 GiB unpacked
  EXPECT_EQ(Call("Buffer_UnCompress", {packed, Int(0x7FFFFFFF), Int(0x20000)})->GetInt(), 0);
  Call("Buffer_ReSize", {small, Int(0x7FFFFFFF)});
  EXPECT_EQ(Call("Buffer_Len", {small})->GetInt(), 5);
  EXPECT_EQ(Call("Array_GetItemCount", {Call("Array_New", {Int(0x7FFFFFFF)})})->GetInt(), 0);
  EXPECT_EQ(ScriptContainerCount(), 3u);  // the two buffers and the array; no unpacked buffer stayed
  EXPECT_TRUE(g_errors.empty());
}

namespace {

std::vector<std::string> g_traces;

void RecordTrace(QEN_ScriptContext*, const char* label, void* object, bool add) {
  g_traces.push_back(add ? std::string(label) : "-" + std::to_string(HandleOf(object)));
}

}  // namespace

TEST_F(ContainerNatives, LeakTraceRecordsArraysDictionariesAndBuffers) {
  g_traces.clear();
  SetScriptContainerTrace(RecordTrace);
  EngineHandle array = Call("Array_New", {Int(2)})->GetPointerHandle();
  New("ArrayKey_New");
  EngineHandle dictionary = New("Dictionary_New");
  QEN_ScriptValue* buffer = Call("Buffer_New", {Int(16)});
  EngineHandle buffer_handle = buffer->GetPointerHandle();
  Call("Buffer_Compress", {buffer, Int(0)});
  Call("Array_Delete", {Handle(array)});
  Call("Dictionary_Delete", {Handle(dictionary)});
  Call("Buffer_Delete", {buffer});
  SetScriptContainerTrace(nullptr);
  const std::vector<std::string> expected = {
      "ARRAY",
      "Dictionary",
      "Buffer::16",
      "Buffer::" + std::to_string(compressBound(16)),
      "-" + std::to_string(array),
      "-" + std::to_string(dictionary),
      "-" + std::to_string(buffer_handle),
  };
  EXPECT_EQ(g_traces, expected);
}

// Lookup as Dictionary_IsKey's fast form asks it: the index inline when it
// settles the key, else Lookup. *inline_answer tells which answered.
QEN_HashEntry* LookupAsNew(ScriptDictionary& dictionary, const QEN_String& key, bool* inline_answer = nullptr) {
  QEN_HashEntry* found = nullptr;
  const bool settled = dictionary.LookupIndexed(key, &found);
  if (inline_answer) *inline_answer = settled;
  return settled ? found : dictionary.Lookup(key);
}

// A dictionary's key index against the bucket walk it stands in for, through
// every change the table can see: inserts that grow the index, removals,
// clears, entries put first, and changes of rule that leave entries in the
// buckets of their old sums (reachable or not) and make equal keys of
// entries that were distinct.
TEST(DictionaryIndex, LookupFindsWhatTheBucketWalkFinds) {
  ScriptDictionary dictionary;
  std::vector<std::string> keys;
  for (int i = 0; i < 300; ++i) {
    std::string key = "Item" + std::to_string(i * 7);
    keys.push_back(key);
    std::string upper = key;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    keys.push_back(upper);
  }
  keys.push_back("");
  keys.push_back("absent");
  uint32_t seed = 12345;
  auto next = [&seed](uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % n;
  };
  int stored = 0;
  int inline_hits = 0;
  int inline_misses = 0;
  auto check = [&](int round) {
    for (const std::string& key : keys) {
      QEN_String text(key.c_str());
      ASSERT_EQ(dictionary.Lookup(text), dictionary.FindEntry(text)) << "round " << round << " key " << key;
      // The inline probe, from a table whose entry last found is another key's.
      dictionary.Lookup(QEN_String(keys[0].c_str()));
      bool settled = false;
      QEN_HashEntry* found = LookupAsNew(dictionary, text, &settled);
      ASSERT_EQ(found, dictionary.FindEntry(text)) << "round " << round << " key " << key << " asked as new";
      if (settled && found) {
        ++inline_hits;
        // What it found is the entry last found, for the calls that follow.
        ASSERT_EQ(dictionary.LastFound(text), found) << "round " << round << " key " << key;
      }
      if (settled && !found) ++inline_misses;
    }
  };
  for (int round = 0; round < 400; ++round) {
    const uint32_t what = next(100);
    if (what < 70) {
      // Mostly new keys: the index grows past several sizes.
      const std::string& key = keys[next(static_cast<uint32_t>(keys.size() - 2))];
      dictionary.Insert(QEN_String(key.c_str()), &stored);
    } else if (what < 80 && dictionary.GetCount() > 0) {
      dictionary.RemoveEntry(dictionary.GetEntryAt(next(dictionary.GetCount())));
    } else if (what < 85) {
      dictionary.AddFirst(QEN_String(keys[next(static_cast<uint32_t>(keys.size() - 2))].c_str()), &stored);
    } else if (what < 95) {
      dictionary.SetCaseSensitive(!dictionary.IsCaseSensitive());
    } else if (what < 97) {
      dictionary.Clear();
    }
    check(round);
    if (testing::Test::HasFatalFailure()) return;
  }
  EXPECT_GT(dictionary.GetCount(), 16u);
  EXPECT_GT(inline_hits, 1000);
  EXPECT_GT(inline_misses, 100);
}

// The key a change touched, asked as new before anything else looks a key
// up: an entry removed, one added (past the size the index was built for
// too), one put first, the rule changed, the table cleared and refilled.
TEST(DictionaryIndex, AKeyAskedAsNewRightAfterAChangeSeesIt) {
  ScriptDictionary dictionary;
  int stored = 0;
  for (int i = 0; i < 40; ++i) dictionary.Insert(QEN_String(("key" + std::to_string(i)).c_str()), &stored);
  // The first lookup builds the index; from then on it answers inline.
  ASSERT_NE(dictionary.Lookup(QEN_String("key0")), nullptr);
  bool inline_answer = false;
  ASSERT_NE(LookupAsNew(dictionary, QEN_String("key1"), &inline_answer), nullptr);
  ASSERT_TRUE(inline_answer);
  for (int round = 0; round < 200; ++round) {
    SCOPED_TRACE(testing::Message() << "round " << round);
    const std::string name = "key" + std::to_string(round % 60);
    const QEN_String key(name.c_str());
    std::string upper = name;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    switch (round % 5) {
      case 0:
        if (QEN_HashEntry* entry = dictionary.FindEntry(key)) dictionary.RemoveEntry(entry);
        break;
      case 1:
        dictionary.Insert(key, &stored);
        dictionary.Insert(QEN_String(("more" + std::to_string(round)).c_str()), &stored);
        break;
      case 2:
        dictionary.AddFirst(QEN_String(upper.c_str()), &stored);
        break;
      case 3:
        dictionary.SetCaseSensitive(!dictionary.IsCaseSensitive());
        break;
      default:
        if (round % 25 == 24) {
          dictionary.Clear();
          for (int i = 0; i < 20; ++i) dictionary.Insert(QEN_String(("key" + std::to_string(i)).c_str()), &stored);
        }
        break;
    }
    ASSERT_EQ(LookupAsNew(dictionary, key), dictionary.FindEntry(key));
    ASSERT_EQ(LookupAsNew(dictionary, QEN_String(upper.c_str())), dictionary.FindEntry(upper.c_str()));
  }
}

// A key holding a zero byte stands for its text before the zero, as the
// bucket walk reads it: every key length from 1 to 24 bytes (short ones
// measured one way, long ones a word at a time), the zero at every place
// in it or nowhere, in a table big enough to look keys up by its index.
TEST(DictionaryIndex, KeysWithAZeroByteFindTheTextBeforeIt) {
  ScriptDictionary dictionary;
  int stored = 0;
  const char* lower = "abcdefghijklmnopqrstuvwxyz";
  for (int n = 1; n <= 24; ++n) dictionary.Insert(QEN_String(std::string(lower, n).c_str()), &stored);
  ASSERT_GT(dictionary.GetCount(), 16u);
  for (int length = 1; length <= 24; ++length) {
    for (int zero = 0; zero <= length; ++zero) {
      QEN_String key;
      char* buffer = key.Allocate(length + 1);
      ASSERT_NE(buffer, nullptr);
      std::memcpy(buffer, "ABCDEFGHIJKLMNOPQRSTUVWXYZ", static_cast<size_t>(length));
      if (zero < length) buffer[zero] = '\0';
      buffer[length] = '\0';
      key.SetLength(length);
      QEN_HashEntry* found = dictionary.Lookup(key);
      EXPECT_EQ(found, dictionary.FindEntry(key.GetText())) << length << " bytes, zero at " << zero;
      ASSERT_NE(dictionary.Lookup(QEN_String("a")), nullptr);
      EXPECT_EQ(LookupAsNew(dictionary, key), found) << length << " bytes, zero at " << zero << " asked as new";
      const int before = zero < length ? zero : length;
      if (before == 0) {
        EXPECT_EQ(found, nullptr) << length << " bytes, zero at " << zero;
      } else {
        ASSERT_NE(found, nullptr) << length << " bytes, zero at " << zero;
        EXPECT_EQ(found->key.GetLength(), before) << length << " bytes, zero at " << zero;
      }
    }
  }
}

// One key variable whose text is written over in its own buffer between
// lookups, as a loop's variable takes each key of a list: to keys of the same
// length and others (short ones, and 9 to 17 bytes differing from the one
// before in a single byte), another case, a zero byte inside, the wide form,
// the empty text. The table changes between lookups too (an entry removed, one
// added at either end of its bucket, the rule changed, everything cleared
// and put back), in a table walked by buckets and in one indexed: each
// lookup, and the one right after it that meets the entry it found, finds
// what the bucket walk finds.
TEST(DictionaryIndex, TheEntryLastFoundAnswersOnlyForItsOwnText) {
  struct Text {
    std::string bytes;
    bool wide;
  };
  const std::vector<Text> texts = {
      {"unit12", false},  {"unit13", false},  {"UNIT13", false}, {"unit31", false},           {"unit1", false},
      {"unit", false},    {"u", false},       {"", false},       {std::string("unit12\0x", 8), false},
      {"unit12", true},   {"Unit12", false},  {"unit120", false}, {"unit12", false},
      // Keys of 9 to 17 bytes, each followed by ones of its length that differ
      // only at the start, in the middle or at the end, or only in case.
      {"unit12_long", false}, {"vnit12_long", false}, {"unit12_lonh", false}, {"unit13_long", false},
      {"UNIT12_LONG", false}, {"unit12_long", false}, {"unit12_longer_16", false}, {"unit12_longer_17", false},
      {"unit12_lpnger_16", false}, {"unit12_longer_1", false}, {"unit12_longer_167", false},
      {"unit12_longer_168", false}, {"unit12_longer_16", false}, {"entity499", false}, {"entity498", false},
      {"fntity499", false}, {"entity499", false}};
  for (int size : {6, 40}) {
    for (bool exact : {false, true}) {
      SCOPED_TRACE(testing::Message() << size << (exact ? " exact" : " any case"));
      ScriptDictionary dictionary;
      dictionary.SetCaseSensitive(exact);
      int stored = 0;
      const auto fill = [&] {
        for (int i = 0; i < size; ++i) dictionary.Insert(QEN_String(("unit" + std::to_string(10 + i)).c_str()), &stored);
        dictionary.Insert(QEN_String("unit"), &stored);
        dictionary.Insert(QEN_String("u"), &stored);
        for (const char* longer : {"unit12_long", "unit13_long", "unit12_longer_16", "unit12_longer_167", "entity499",
                                   "entity498"})
          dictionary.Insert(QEN_String(longer), &stored);
      };
      fill();
      QEN_String key("unit12");
      const auto write = [&key](const Text& text) {
        if (text.wide) {
          std::u16string units(text.bytes.begin(), text.bytes.end());
          key = QEN_String(units.c_str());
          return;
        }
        const int length = static_cast<int>(text.bytes.size());
        if (!key.IsWide() && key.GetLength() == length && length > 0) {
          std::memcpy(key.GetText(), text.bytes.data(), text.bytes.size());  // over the same bytes
          return;
        }
        QEN_String made;
        char* buffer = made.Allocate(length + 1);
        std::memcpy(buffer, text.bytes.data(), text.bytes.size());
        buffer[length] = '\0';
        made.SetLength(length);
        key = made;
      };
      for (int round = 0; round < 6; ++round) {
        for (size_t t = 0; t < texts.size(); ++t) {
          write(texts[t]);
          SCOPED_TRACE(testing::Message() << "round " << round << " text " << t);
          // The entry last found alone, as the fast forms ask it first.
          if (QEN_HashEntry* last = dictionary.LastFound(key)) {
            ASSERT_EQ(last, dictionary.FindEntry(key.GetText()));
          }
          // Every other text as IsKey asks it: the index first.
          QEN_HashEntry* found = t % 2 ? LookupAsNew(dictionary, key) : dictionary.Lookup(key);
          ASSERT_EQ(found, dictionary.FindEntry(key.GetText()));
          ASSERT_EQ(dictionary.Lookup(key), found);
          ASSERT_EQ(LookupAsNew(dictionary, key), found);
          switch ((round + t) % 6) {
            case 0:
              break;
            case 1:
              if (found) dictionary.RemoveEntry(found);
              break;
            case 2:
              if (key.GetLength() > 0) dictionary.Insert(key, &stored);
              break;
            case 3:
              dictionary.SetCaseSensitive(!dictionary.IsCaseSensitive());
              break;
            case 4:
              dictionary.AddFirst(QEN_String("UNIT12"), &stored);
              break;
            default:
              dictionary.Clear();
              fill();
              break;
          }
          ASSERT_EQ(dictionary.Lookup(key), dictionary.FindEntry(key.GetText()));
        }
      }
    }
  }
}

// Keys next to the one last found and to each other: for every length from
// 1 to 24 bytes, one byte changed at each place, either by its case bit (the
// same key ignoring case when the byte is a letter, else another key whose
// index sum may be the same) or to another letter. Asked right after the
// stored key (so the last-found entry is tried first) and cold, in either
// rule, each finds what the bucket walk finds.
TEST(DictionaryIndex, NearbyKeysFindOnlyTheirOwnEntry) {
  for (bool exact : {false, true}) {
    ScriptDictionary dictionary;
    dictionary.SetCaseSensitive(exact);
    int stored = 0;
    const std::string base = "k[0@a_z{1}x`Q9m]Z~2w^y|3";
    std::vector<std::string> keys;
    for (size_t n = 1; n <= base.size(); ++n) {
      const std::string key = base.substr(0, n);
      dictionary.Insert(QEN_String(key.c_str()), &stored);
      keys.push_back(key);
    }
    // Neighbours stored too: a lookup has to tell them from the key itself.
    for (size_t n = 1; n <= base.size(); n += 5) {
      std::string neighbour = base.substr(0, n);
      neighbour[n - 1] = static_cast<char>(neighbour[n - 1] ^ 0x20);
      dictionary.Insert(QEN_String(neighbour.c_str()), &stored);
    }
    ASSERT_GT(dictionary.GetCount(), 16u);
    for (const std::string& key : keys) {
      for (size_t at = 0; at < key.size(); ++at) {
        for (char change : {'\x20', '\x01'}) {
          std::string near = key;
          near[at] = static_cast<char>(near[at] ^ change);
          if (near[at] == '\0') continue;
          const QEN_String stored_key(key.c_str());
          const QEN_String near_key(near.c_str());
          ASSERT_NE(dictionary.Lookup(stored_key), nullptr) << key;
          // The fast forms ask the entry last found alone first.
          if (QEN_HashEntry* last = dictionary.LastFound(near_key)) {
            EXPECT_EQ(last, dictionary.FindEntry(near_key)) << key << " vs " << near << " last found";
          }
          QEN_HashEntry* warm = dictionary.Lookup(near_key);
          EXPECT_EQ(warm, dictionary.FindEntry(near_key)) << (exact ? "exact " : "") << key << " vs " << near;
          ASSERT_NE(dictionary.Lookup(QEN_String("k")), nullptr);
          EXPECT_EQ(dictionary.Lookup(near_key), warm) << key << " vs " << near << " cold";
          ASSERT_NE(dictionary.Lookup(QEN_String("k")), nullptr);
          EXPECT_EQ(LookupAsNew(dictionary, near_key), warm) << key << " vs " << near << " asked as new";
          const bool letter = std::isalpha(static_cast<unsigned char>(key[at])) != 0;
          if (!exact && change == '\x20' && letter) {
            EXPECT_EQ(warm, dictionary.Lookup(stored_key)) << key << " vs " << near;
          } else if (warm) {
            EXPECT_EQ(std::string(warm->key.GetText()), near) << key << " vs " << near;
          }
        }
      }
    }
  }
}
