#include "foundation/containers/json_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

std::string Print(const JSONReader& reader) {
  QEN_String out;
  reader.ToString(out);
  return out.CStr();
}

TEST(JSONReader, ReadsAndPrintsTheTree) {
  JSONReader reader;
  ASSERT_NE(reader.Parse("{\"a\": 1, \"b\": [true, null, \"x\"], \"c\": {\"d\": -2.5}}"), nullptr);
  EXPECT_EQ(Print(reader), "{ \"a\" : 1.000000, \"b\" : [ true, null, \"x\" ], \"c\" : { \"d\" : -2.500000 } }");
  JSONObject* root = reader.GetRoot();
  ASSERT_EQ(root->GetCount(), 3u);
  QEN_String key;
  ASSERT_TRUE(root->GetKeyAt(1, key));
  EXPECT_STREQ(key.CStr(), "b");
  EXPECT_FALSE(root->GetKeyAt(3, key));
  JSONValue* b = root->Find("b");
  ASSERT_NE(b, nullptr);
  ASSERT_EQ(b->GetType(), JSON_ARRAY);
  EXPECT_EQ(b->GetArray()->GetCount(), 3u);
  EXPECT_EQ(b->GetArray()->GetAt(1)->GetType(), JSON_NULL);
  EXPECT_EQ(root->Find("B"), nullptr);  // names are exact
}

// The script language's lexical forms: bare and numeric names, keywords in any
// case, comments, raw and char literals, hex numbers, "-" before any token.
TEST(JSONReader, ScriptLexicalForms) {
  struct Case {
    const char* text;
    const char* printed;
  } cases[] = {
      {"{\"n\": 1, flag: TRUE}", "{ \"n\" : 1.000000, \"flag\" : true }"},
      {"{12: False, x: NULL}", "{ \"12\" : false, \"x\" : null }"},
      {"{a: 16777217}", "{ \"a\" : 16777216.000000 }"},
      {"{a: 0x10, b: .5, c: 1e3, d: 2.5e-1, e: 1E+2}",
       "{ \"a\" : 16.000000, \"b\" : 0.500000, \"c\" : 1000.000000, \"d\" : 0.250000, \"e\" : 100.000000 }"},
      {"{a: - \"12\", b: -\"no\"}", "{ \"a\" : -12.000000, \"b\" : -0.000000 }"},
      {"{ // line\n a /* block */ : @@raw \"q\"@@ }", "{ \"a\" : \"raw \\\"q\\\"\" }"},
      {"{}", "{  }"},
      {"{a: [], b: [1,], c: {},}", "{ \"a\" : [  ], \"b\" : [ 1.000000 ], \"c\" : {  } }"},
      {"{[1, 2]}", "{ \"@root@\" : [ 1.000000, 2.000000 ] }"},
      {"{a: 1} trailing ] ignored", "{ \"a\" : 1.000000 }"},
      {"{\"e\": \"\\t\\\\\\/\\u00e9\\u0041\\0\"}",
       "{ \"e\" : \"\\t\\\\/\xe9"
       "A\" }"},
  };
  for (const Case& c : cases) {
    JSONReader reader;
    EXPECT_NE(reader.Parse(c.text), nullptr) << c.text << ": " << reader.GetErrorMessage().CStr();
    EXPECT_EQ(Print(reader), c.printed) << c.text;
  }
}

TEST(JSONReader, ErrorsGiveMessageLineAndColumn) {
  struct Case {
    const char* text;
    const char* message;
    int line, column;
  } cases[] = {
      {"[1, 2]", "Token { not found", 1, 2},
      {"{\"a\" 1}", "Token : not found", 1, 7},
      {"{\"a\": 1 \"b\": 2}", "Token } not found", 1, 12},
      {"{\"a\": [1 2]}", "Token ] not found", 1, 11},
      {"{\"a\":\n  {\"b\" 2}}", "Token : not found", 2, 9},
      {"{\"a\": }", "Value Token unexpected <}>", 1, 8},
      {"{\"a\": what}", "Value Token unexpected <what>", 1, 11},
      {"{\"a\": 5L}", "Value Token unexpected <5>", 1, 9},
      {"{\"a\": \"open", "Value Token unexpected <open>", 1, 13},
      {"", "Token { not found", 1, 2},
  };
  for (const Case& c : cases) {
    JSONReader reader;
    EXPECT_EQ(reader.Parse(c.text), nullptr) << c.text;
    EXPECT_EQ(reader.GetRoot(), nullptr);
    EXPECT_STREQ(reader.GetErrorMessage().CStr(), c.message) << c.text;
    EXPECT_EQ(reader.GetErrorLine(), c.line) << c.text;
    EXPECT_EQ(reader.GetErrorColumn(), c.column) << c.text;
  }
}

TEST(JSONReader, DuplicateNamesKeepOrderAndTheFirstIsFound) {
  JSONReader reader;
  ASSERT_NE(reader.Parse("{a: 1, b: 2, a: 3}"), nullptr);
  EXPECT_EQ(Print(reader), "{ \"a\" : 1.000000, \"b\" : 2.000000, \"a\" : 3.000000 }");
  EXPECT_EQ(reader.GetRoot()->Find("a")->GetNumber(), 1.0f);
  QEN_String key;
  ASSERT_TRUE(reader.GetRoot()->GetKeyAt(2, key));
  EXPECT_STREQ(key.CStr(), "a");
}

// Printed texts read back equal, quotes, backslashes, control characters and
// UTF-16 units included.
TEST(JSONReader, PrintedTextReadsBackEqual) {
  JSONReader first;
  ASSERT_NE(first.Parse("{\"k\\\"ey\": \"a\\\"b\\\\c\\nd\\u0001\\u20ac\", x: [\"\\\\\"]}"), nullptr);
  std::string printed = Print(first);
  JSONReader second;
  ASSERT_NE(second.Parse(printed.c_str()), nullptr) << printed;
  EXPECT_EQ(Print(second), printed);
  QEN_String key;
  ASSERT_TRUE(second.GetRoot()->GetKeyAt(0, key));
  EXPECT_STREQ(key.CStr(), "k\"ey");
  const QEN_String& text = second.GetRoot()->Find("k\"ey")->Text();
  ASSERT_TRUE(text.IsWide());
  std::u16string expected = u"a\"b\\c\nd\x01\x20ac";
  EXPECT_EQ(std::u16string(text.WCStr()), expected);
}

// Texts of any shape end in a result or an error, deep nesting included.
TEST(JSONReader, HostileShapesEndInAnError) {
  std::string deep(100000, '[');
  deep = "{" + deep;
  std::string deep_objects;
  for (int i = 0; i < 5000; ++i) deep_objects += "{a:";
  const std::string cases[] = {deep,  deep_objects,      "{a:-", "{a:'", "{a:@@", "{\"\\u12", "{a:0x",
                               "{/*", "{#include \"x\"}"};
  for (const std::string& text : cases) {
    JSONReader reader;
    EXPECT_EQ(reader.Parse(text.c_str()), nullptr) << text.substr(0, 20);
    EXPECT_FALSE(reader.GetErrorMessage().IsEmpty()) << text.substr(0, 20);
  }
  // The deepest nesting allowed still reads.
  std::string allowed =
      "{a:" + std::string(JSONReader::kMaxDepth - 1, '[') + std::string(JSONReader::kMaxDepth - 1, ']') + "}";
  JSONReader reader;
  EXPECT_NE(reader.Parse(allowed.c_str()), nullptr) << reader.GetErrorMessage().CStr();
}

// Readers on several threads at once each keep their own scanning state.
TEST(JSONReader, ReadersOnThreadsDoNotShareState) {
  std::vector<std::thread> threads;
  std::vector<std::string> results(4);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t, &results] {
      std::string text = "{";
      for (int i = 0; i < 2000; ++i) text += "k" + std::to_string(i) + ": " + std::to_string(t) + ",";
      text += "}";
      for (int round = 0; round < 5; ++round) {
        JSONReader reader;
        if (!reader.Parse(text.c_str()) || reader.GetRoot()->GetCount() != 2000 ||
            reader.GetRoot()->GetAt(1999)->GetNumber() != static_cast<float>(t))
          return;
      }
      results[t] = "ok";
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (const std::string& r : results) EXPECT_EQ(r, "ok");
}

TEST(JSONReader, ObjectHandlesResolveUntilTheTreeIsFreed) {
  EngineHandle handle;
  {
    JSONReader reader;
    ASSERT_NE(reader.Parse("{a: {b: 1}}"), nullptr);
    JSONObject* inner = reader.GetRoot()->Find("a")->GetObject();
    handle = inner->GetHandle();
    EXPECT_EQ(JSONObject::FromHandle(handle), inner);
    EXPECT_EQ(inner->GetParent(), reader.GetRoot());
    EXPECT_TRUE(reader.GetRoot()->IsRoot());
    EXPECT_EQ(HandleLookup(reader.GetHandle(), JSONReader::kTypeMask), &reader);
  }
  EXPECT_EQ(JSONObject::FromHandle(handle), nullptr);
}

}  // namespace

namespace {

// What the printer writes is JSON that jq reads to the same values.
TEST(JSONReader, PrintedTextParsesWithJq) {
  JSONReader reader;
  ASSERT_NE(reader.Parse("{\"q\\\"\": \"a\\\"b\\\\c\\n\\u0001\\u20ac\", n: [-1.5, 2, true, null, {}], e: {}}"),
            nullptr);
  std::string printed = Print(reader);
  std::string path = ::testing::TempDir() + "kolven-json-jq.json";
  {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(printed.data(), 1, printed.size(), f);
    std::fclose(f);
  }
  std::string command = "jq -c . " + path + " 2>&1";
  std::FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char chunk[256];
  while (size_t n = std::fread(chunk, 1, sizeof chunk, pipe)) output.append(chunk, n);
  int status = pclose(pipe);
  std::remove(path.c_str());
  EXPECT_EQ(status, 0) << output;
  EXPECT_EQ(output, "{\"q\\\"\":\"a\\\"b\\\\c\\n\\u0001€\",\"n\":[-1.5,2,true,null,{}],\"e\":{}}\n") << printed;
}

}  // namespace

namespace {

// n records {"id": i, "name": "r<i>", "tags": ["t", i]} in a top-level array.
std::string Records(int n) {
  std::string text = "{\"list\": [";
  for (int i = 0; i < n; ++i)
    text += (i ? ", " : "") + std::string("{\"id\": ") + std::to_string(i) + ", \"name\": \"r" + std::to_string(i) +
            "\", \"tags\": [\"t\", " + std::to_string(i) + "]}";
  return text + "]}";
}

// A parse shares one name among members spelled alike and cuts its nodes from
// blocks; every part must still live and die on its own.
TEST(JSONReader, PartsOfALargeTreeLiveAndDieOnTheirOwn) {
  JSONReader reader;
  // More records than one block holds, and a list longer than a block.
  const int n = 9000;
  ASSERT_NE(reader.Parse(Records(n).c_str()), nullptr);
  JSONArray* list = reader.GetRoot()->Find("list")->GetArray();
  ASSERT_EQ(list->GetCount(), uint32_t(n));
  // Dropping records frees their names' share; the others keep theirs.
  for (int i = 0; i < n; i += 2) list->GetAt(uint32_t(i))->SetNull();
  for (int i : {1, 4001, n - 1}) {
    JSONObject* record = list->GetAt(uint32_t(i))->GetObject();
    ASSERT_NE(record, nullptr) << i;
    QEN_String key;
    ASSERT_TRUE(record->GetKeyAt(1, key));
    EXPECT_STREQ(key.CStr(), "name");
    EXPECT_STREQ(record->Find("name")->Text().CStr(), ("r" + std::to_string(i)).c_str());
    EXPECT_EQ(record->Find("tags")->GetArray()->GetAt(1)->GetNumber(), float(i));
  }
  // Values made apart join parsed containers, which then grow past their exact size.
  JSONObject* record = list->GetAt(1)->GetObject();
  for (int k = 0; k < 20; ++k) {
    JSONValue* extra = JSONValue::New(nullptr);
    ASSERT_NE(extra, nullptr);
    extra->SetNumber(float(k));
    ASSERT_TRUE(record->Add(QEN_String(("x" + std::to_string(k)).c_str()), extra));
  }
  EXPECT_EQ(record->GetCount(), 23u);
  EXPECT_EQ(record->Find("x19")->GetNumber(), 19.0f);
  EXPECT_STREQ(record->Find("name")->Text().CStr(), "r1");
  JSONValue* item = JSONValue::New(nullptr);
  item->SetString(QEN_String("added"));
  ASSERT_TRUE(list->Add(item));
  EXPECT_EQ(list->GetCount(), uint32_t(n + 1));
  EXPECT_STREQ(list->GetAt(uint32_t(n))->Text().CStr(), "added");
  // A second parse replaces the tree; the sanitizers see every block go.
  ASSERT_NE(reader.Parse("{\"a\": [1, {\"b\": 2}]}"), nullptr);
  EXPECT_EQ(reader.GetRoot()->Find("a")->GetArray()->GetAt(1)->GetObject()->Find("b")->GetNumber(), 2.0f);
}

TEST(JSONReader, AFailedParseFreesWhatItBuilt) {
  const std::string good = Records(3000);
  // Cut the text at many places: each ends in an error and leaves nothing behind.
  for (size_t cut : {size_t(10), good.size() / 3, good.size() / 2, good.size() - 3}) {
    JSONReader reader;
    EXPECT_EQ(reader.Parse(good.substr(0, cut).c_str()), nullptr) << cut;
    EXPECT_FALSE(reader.GetErrorMessage().IsEmpty()) << cut;
  }
  JSONReader reader;
  EXPECT_EQ(reader.Parse((good.substr(0, good.size() - 2) + ", }]}").c_str()), nullptr);
  EXPECT_STREQ(reader.GetErrorMessage().CStr(), "Value Token unexpected <}>");
}

}  // namespace
