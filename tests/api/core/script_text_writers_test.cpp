// The script text writers against the real compiler: what they write must
// compile back to the same types and values, strings included whatever they
// hold, and XML read as assignments must give the document's texts back.
#include "api/core/script_text_writers.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <string>
#include <vector>

#include "api/core/container_text.h"
#include "foundation/containers/buffer.h"
#include "foundation/containers/qen_hash_table.h"
#include "script/runtime/qen_script.h"
#include "script/runtime/qen_script_context.h"
#include "script/runtime/qen_script_object.h"
#include "script/runtime/qen_script_object_property.h"
#include "script/runtime/qen_script_value.h"
#include "script/runtime/script_host.h"
#include "script/runtime/script_types.h"
#include "tests/api/core/started_class_test.h"
#include "tests/support/test_support.h"

namespace {

class ScriptTextWriters : public StartedClassTest {
 protected:
  // Null when the class does not compile.
  QEN_ScriptContext* Start(const std::string& text) { return StartClass(text, "unit.pi", "Idle"); }

  static std::string Written(const QEN_ScriptValue& value, QEN_ScriptContext* context) {
    QEN_String text;
    FormatScriptValue(text, value, context);
    return text.CStr();
  }
  static std::string Text(const QEN_ScriptValue* value) {
    QEN_String out;
    return value ? value->GetString(out).CStr() : "<missing>";
  }
};

struct Literal {
  const char* name;
  const char* declaration;  // type and initial value in source
  const char* written;      // exact text, or null when only the round trip counts
};

const Literal kLiterals[] = {
    {"yes", "bool = true", "true"},
    {"ub", "ubyte = 200", "200"},
    {"sb", "byte = -5", "-5"},
    {"us", "ushort = 65535", "65535"},
    {"ss", "short = -300", "-300"},
    {"ui", "uint = 4000000000", "-294967296"},
    {"ul", "ulong = 5L", "5L"},
    {"si", "int = -123456", "-123456"},
    {"sl", "long = -5000000000L", "-5000000000L"},
    {"fl", "float = 0.25f", "0.250000f"},
    {"db", "double = 0.25", "0.250000"},
    {"st", "string = \"plain\"", "\"plain\""},
    {"quoted", "string = \"say \\\"hi\\\"\"", "\"say \\\"hi\\\"\""},
    {"slashes", "string = \"a\\\\b\\\\\"", "\"a\\\\b\\\\\""},
    {"lines", "string = \"one\\r\\ntwo\\nthree\"", "\"one\\r\\ntwo\\nthree\""},
    {"wide", "string = \"\\u0101 \\\"w\\\"\"", "\"\\u0101 \\\"w\\\"\""},
    {"empty", "list = []", "[]"},
    {"mixed", "list = [1, 2.5f, \"x\\\"y\", [true, 0.5]]", "[1, 2.500000f, \"x\\\"y\", [true, 0.500000f]]"},
};

// Each value is written, the texts go into a second class with the same
// names and types, and that class must hold equal values.
TEST_F(ScriptTextWriters, WrittenValuesCompileBackEqual) {
  std::string source = "class Values { properties:\n";
  for (const Literal& l : kLiterals) source += std::string(" ") + l.name + " : " + l.declaration + ";\n";
  source += " state \"Idle\" { nop; } }";
  QEN_ScriptContext* original = Start(source);
  ASSERT_NE(original, nullptr) << Error() << "\n" << source;

  std::string copy = "class Copy { properties:\n";
  for (const Literal& l : kLiterals) {
    QEN_ScriptObjectProperty* p = original->FindProperty(QEN_String(l.name));
    ASSERT_NE(p, nullptr) << l.name;
    std::string written = Written(*p, original);
    if (l.written) {
      EXPECT_EQ(written, l.written) << l.name;
    }
    copy += std::string(" ") + l.name + " : " + TypeName(p->GetType()) + " = " + written + ";\n";
  }
  copy += " state \"Idle\" { nop; } }";
  QEN_ScriptContext* back = Start(copy);
  ASSERT_NE(back, nullptr) << Error() << "\n" << copy;
  for (const Literal& l : kLiterals) {
    QEN_ScriptObjectProperty* a = original->FindProperty(QEN_String(l.name));
    QEN_ScriptObjectProperty* b = back->FindProperty(QEN_String(l.name));
    ASSERT_NE(b, nullptr) << l.name;
    EXPECT_EQ(a->GetType(), b->GetType()) << l.name;
    EXPECT_EQ(Written(*a, original), Written(*b, back)) << l.name;
    EXPECT_TRUE(original->ValuesEqual(a, b)) << l.name;
  }
}

TEST_F(ScriptTextWriters, BuffersPointersAndTypesWithoutLiterals) {
  QEN_ScriptContext* context = Start("class V { properties: n : int = 0; state \"Idle\" { nop; } }");
  ASSERT_NE(context, nullptr) << Error();
  QEN_ScriptValue buffer;
  buffer.SetBufferSize(2);
  buffer.GetBuffer()->GetData()[0] = 0x01;
  buffer.GetBuffer()->GetData()[1] = 0xff;
  EXPECT_EQ(Written(buffer, context), "{0x01, 0xff}");
  buffer.SetBufferSize(0);
  EXPECT_EQ(Written(buffer, context), "{}");

  QEN_ScriptValue pointer;
  pointer.SetPointer(nullptr, 0, QEN_String());
  EXPECT_EQ(Written(pointer, context), "null");
  pointer.SetPointer(nullptr, 7, QEN_String());
  EXPECT_EQ(Written(pointer, context), "pointer");

  QEN_ScriptValue nothing;
  EXPECT_EQ(Written(nothing, context), "");
  nothing.SetObject(QEN_String("V"), 1);
  EXPECT_EQ(Written(nothing, context), "");

  const struct {
    int type;
    const char* name;
  } names[] = {{1, "bool"},    {2, "ubyte"},    {3, "byte"},     {4, "ushort"},    {5, "short"},
               {6, "uint"},    {7, "int"},      {8, "ulong"},    {9, "long"},      {10, "float"},
               {11, "double"}, {12, "pointer"}, {13, "string"},  {14, "list"},     {15, "buffer"},
               {16, "list"},   {30, ""},        {0, "@unknonw"}, {17, "@unknonw"}, {31, "@unknonw"}};
  for (const auto& n : names) EXPECT_STREQ(TypeName(n.type), n.name) << n.type;
}

// Outside text must stay one string literal: a closing quote in it must not
// end the literal and let the rest run as code.
TEST_F(ScriptTextWriters, StringsCannotBreakOutOfTheirLiteral) {
  const char* hostile[] = {"\"; hacked = 1; x = \"", "end\\", "\\\"", "a\rb\nc\r\nd", "tab\there"};
  std::string source = "class Out { properties: hacked : int = 0;\n";
  for (size_t i = 0; i < std::size(hostile); ++i) {
    QEN_String literal;
    AppendScriptStringLiteral(literal, QEN_String(hostile[i]));
    source += " s" + std::to_string(i) + " : string = " + literal.CStr() + ";\n";
  }
  source += " state \"Idle\" { nop; } }";
  QEN_ScriptContext* context = Start(source);
  ASSERT_NE(context, nullptr) << Error() << "\n" << source;
  EXPECT_EQ(context->FindProperty(QEN_String("hacked"))->GetInt(), 0);
  for (size_t i = 0; i < std::size(hostile); ++i)
    EXPECT_EQ(Text(context->FindProperty(QEN_String(("s" + std::to_string(i)).c_str()))), hostile[i]) << i;
}

TEST_F(ScriptTextWriters, AttributesAreWrittenAsXmlThatReadsBack) {
  QEN_ScriptContext* context = Start(
      "class A { properties: a : list = [[\"id\", 7], [\"label\", \"a \\\"b\\\" <c> & d\\r\\ne\"]];\n"
      " n : int = 3; state \"Idle\" { nop; } }");
  ASSERT_NE(context, nullptr) << Error();
  QEN_String attributes;
  FormatScriptAttributes(attributes, *context->FindProperty(QEN_String("a")), context);
  QEN_String other;
  FormatScriptAttributes(other, *context->FindProperty(QEN_String("n")), context);
  EXPECT_EQ(std::string(other.CStr()), "");

  std::string xml = std::string("<e ") + attributes.CStr() + "/>";
  tinyxml2::XMLDocument document;
  ASSERT_EQ(document.Parse(xml.c_str()), tinyxml2::XML_SUCCESS) << xml;
  const tinyxml2::XMLElement* e = document.FirstChildElement("e");
  ASSERT_NE(e, nullptr);
  EXPECT_STREQ(e->Attribute("id"), "7");
  EXPECT_STREQ(e->Attribute("label"), "a \"b\" <c> & d\r\ne");
}

// Reads a document the way containers do: its lines as the properties of a
// class named after the root.
class XmlRead : public ScriptTextWriters {
 protected:
  std::string Lines(const char* xml, std::string* root = nullptr) {
    tinyxml2::XMLDocument document;
    EXPECT_EQ(document.Parse(xml), tinyxml2::XML_SUCCESS);
    QEN_String text;
    QEN_String root_name;
    QEN_HashTable counters;
    int depth = -1;
    XmlToScript(text, document.FirstChildElement(), root_name, depth, counters);
    if (root) *root = root_name.CStr();
    return text.CStr();
  }
  QEN_ScriptContext* Load(const std::string& root, const std::string& lines) {
    return Start("class " + root + "\r\n { \r\n \tproperties:\r\n" + lines + "\r\n state \"Idle\" { nop; } }\r\n");
  }
};

TEST_F(XmlRead, BlocksAreOpenedClosedAndNumbered) {
  std::string root;
  std::string lines = Lines(
      "<game><title>T</title><level><name>one</name></level><level><name>two</name></level>"
      "<pos x=\"1\" y=\"2\"/></game>",
      &root);
  EXPECT_EQ(root, "game");
  EXPECT_EQ(lines,
            "\ttitle = \"T\";"
            "\tlevel_b = 1;\r\n\tlevel_name = \"one\";\tlevel_e = 0;\r\n"
            "\tlevel1_b = 1;\r\n\tlevel1_name = \"two\";\tlevel1_e = 0;\r\n"
            "\tpos = [[\"x\", \"1\"], [\"y\", \"2\"]];\r\n");
  QEN_ScriptContext* context = Load(root, lines);
  ASSERT_NE(context, nullptr) << Error() << "\n" << lines;
  EXPECT_EQ(Text(context->FindProperty(QEN_String("level_name"))), "one");
  EXPECT_EQ(Text(context->FindProperty(QEN_String("level1_name"))), "two");
  EXPECT_EQ(context->FindProperty(QEN_String("level1_e"))->GetInt(), 0);
}

// A document written by another program, holding texts that are script
// syntax, must load as the same texts and run nothing.
TEST_F(XmlRead, OutsideDocumentTextsLoadBackUnchanged) {
  kt::TempDir dir;
  std::string path = dir.File("doc.xml");
  std::string script =
      "import sys, xml.etree.ElementTree as E\n"
      "r = E.Element('doc')\n"
      "E.SubElement(r, 'name').text = '\"; hacked = 1; x = \"'\n"
      "E.SubElement(r, 'path').text = 'C:\\\\dir\\\\'\n"
      "E.SubElement(r, 'note').text = 'two\\nlines'\n"
      "E.SubElement(r, 'tag', {'k': 'a\"b\\\\'})\n"
      "E.ElementTree(r).write(sys.argv[1], encoding='utf-8', xml_declaration=True)\n";
  kt::WriteFileText(dir.File("write.py"), script);
  ASSERT_EQ(kt::RunCommand("python3 '" + dir.File("write.py") + "' '" + path + "'"), 0);
  std::string xml = kt::ReadFileText(path);
  std::string root;
  std::string lines = Lines(xml.c_str(), &root);
  QEN_ScriptContext* context = Load(root, " hacked = 0;\r\n" + lines);
  ASSERT_NE(context, nullptr) << Error() << "\n" << lines;
  EXPECT_EQ(context->FindProperty(QEN_String("hacked"))->GetInt(), 0);
  EXPECT_EQ(Text(context->FindProperty(QEN_String("name"))), "\"; hacked = 1; x = \"");
  EXPECT_EQ(Text(context->FindProperty(QEN_String("path"))), "C:\\dir\\");
  EXPECT_EQ(Text(context->FindProperty(QEN_String("note"))), "two\nlines");
  QEN_ScriptObjectProperty* tag = context->FindProperty(QEN_String("tag"));
  ASSERT_NE(tag, nullptr);
  EXPECT_EQ(Written(*tag, context), "[[\"k\", \"a\\\"b\\\\\"]]");
}

TEST_F(ScriptTextWriters, ContainerTextDeclaresEachPropertyAgain) {
  QEN_ScriptContext* one = Start("class One { properties: x : int = 5; }");
  ASSERT_NE(one, nullptr) << Error();
  QEN_String text;
  EXPECT_TRUE(ContainerToString(classes_.back(), one, text));
  EXPECT_EQ(std::string(text.CStr()), "class One\n{\nproperties:\n\tx : int = 5;\n}\n");
}

// The text of a container compiles to a class with the same names, types and
// values in the same order, whatever its strings hold.
TEST_F(ScriptTextWriters, ContainerTextRoundTrips) {
  QEN_ScriptContext* bag = Start(
      "class Bag { properties: n : ubyte = 7; big : long = 9000000000L; f : float = 1.5f;"
      " s : string = \"q\\\"\\\\\\r\\n\"; l : list = [n, \"two\", [0.5f]]; on : bool = false;"
      " function Sum() : int { t = 1; return t + n; } }");
  ASSERT_NE(bag, nullptr) << Error();
  QEN_ScriptObject* bag_class = classes_.back();
  QEN_String text;
  ContainerToString(bag_class, bag, text);
  QEN_ScriptContext* back = Start(text.CStr());
  ASSERT_NE(back, nullptr) << Error() << "\n" << text.CStr();
  ASSERT_EQ(back->GetPropertyCount(), bag->GetPropertyCount()) << text.CStr();
  for (uint32_t i = 1; i < bag->GetPropertyCount(); ++i) {
    QEN_ScriptObjectProperty* a = bag->GetPropertyAt(i);
    QEN_ScriptObjectProperty* b = back->GetPropertyAt(i);
    EXPECT_EQ(std::string(a->GetName().CStr()), b->GetName().CStr()) << i;
    EXPECT_EQ(a->GetType(), b->GetType()) << a->GetName().CStr();
    EXPECT_EQ(Written(*a, bag), Written(*b, back)) << a->GetName().CStr();
  }
  EXPECT_EQ(Text(back->FindProperty(QEN_String("s"))), "q\"\\\r\n");
}

}  // namespace
