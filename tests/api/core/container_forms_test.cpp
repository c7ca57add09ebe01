// A container's XML and byte forms against instances of real compiled
// classes: groups and open list elements in the XML, the width of every type
// in the byte form, values read back into a second instance, and walks that
// stop at the end of the data instead of passing it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "api/core/container_text.h"
#include "foundation/containers/buffer.h"
#include "script/runtime/qen_script.h"
#include "script/runtime/qen_script_context.h"
#include "script/runtime/qen_script_object.h"
#include "script/runtime/qen_script_object_property.h"
#include "script/runtime/qen_script_value.h"
#include "script/runtime/script_host.h"
#include "tests/api/core/started_class_test.h"
#include "tests/support/test_support.h"

namespace {

class ContainerForms : public StartedClassTest {
 protected:
  QEN_ScriptContext* Start(const std::string& text) { return StartClass(text, "forms.pi"); }
};

std::string Xml(const QEN_ScriptObject* c, QEN_ScriptContext* context) {
  QEN_String out;
  ContainerToXMLString(c, context, out);
  return out.CStr();
}

TEST_F(ContainerForms, XmlGroupsTakeTheirPrefixOffAndListsStayOpenUntilTheirEnd) {
  QEN_ScriptContext* c = Start(
      "class Save { properties:\n"
      " title : string = \"a<b & c\";\n"
      " hero_b : int = 1; hero_hp : string = \"9\"; hero_e : int = 0;\n"
      " kept_b : int = 2; kept_hp : int = 4; kept_e : int = 0;\n"
      " door : list = [[\"x\", \"5\"]]; door_e : int = 0;\n"
      " lone : list = [[\"q\", \"1\\\"2\"]];\n"
      " ratio : float = 0.5f;\n"
      "}");
  ASSERT_NE(c, nullptr) << Error();
  EXPECT_EQ(Xml(LastClass(), c),
            "<?xml version=\"1.0\"?>\r\n"
            "\t<Save>\r\n"
            "\t\t<title>a&lt;b &amp; c</title>\r\n"
            "\t\t<hero>\r\n"
            "\t\t\t<hp>9</hp>\r\n"
            "\t\t</hero>\r\n"
            "\t\t<kept>\r\n"
            "\t\t\t<kept_hp>4</kept_hp>\r\n"
            "\t\t</kept>\r\n"
            "\t\t<door x=\"5\" >\r\n"
            "\t\t</door>\r\n"
            "\t\t<lone q=\"1&quot;2\" />\r\n"
            "\t</Save>\r\n");
}

TEST_F(ContainerForms, XmlReadBackGivesTheSameTexts) {
  QEN_ScriptContext* c = Start("class Doc { properties: note : string = \"<i>\\\\ \\\"q\\\" &amp;\"; }");
  ASSERT_NE(c, nullptr) << Error();
  QEN_String class_text, error_text;
  int error_id = 0;
  ASSERT_TRUE(XmlToContainerText(Xml(LastClass(), c).c_str(), class_text, error_id, error_text));
  QEN_ScriptContext* back = Start(class_text.CStr());
  ASSERT_NE(back, nullptr) << Error() << "\n" << class_text.CStr();
  QEN_String a, b;
  c->FindProperty(QEN_String("note"))->GetString(a);
  back->FindProperty(QEN_String("note"))->GetString(b);
  EXPECT_STREQ(a.CStr(), b.CStr());
  EXPECT_FALSE(XmlToContainerText("<a><b></a>", class_text, error_id, error_text));
  EXPECT_NE(error_id, 0);
}

struct Width {
  const char* declaration;
  const char* zero;  // the same type holding another value
  uint32_t bytes;
};

const Width kWidths[] = {
    {"bool = true", "bool = false", 1},
    {"ubyte = 200", "ubyte = 0", 1},
    {"byte = -3", "byte = 0", 1},
    {"ushort = 60000", "ushort = 0", 2},
    {"short = -2", "short = 0", 2},
    {"uint = 4000000000", "uint = 0", 4},
    {"int = -7", "int = 0", 4},
    {"ulong = 9L", "ulong = 0L", 8},
    {"long = -5000000000L", "long = 0L", 8},
    {"float = 1.5f", "float = 0.0f", 4},
    {"double = 0.25", "double = 0.0", 8},
    {"string = \"abc\"", "string = \"zz\"", 4},
};

TEST_F(ContainerForms, ByteFormHoldsEachTypeAtItsWidthAndReadsBackEqual) {
  std::string source = "class Bytes { properties:\n", blank = source;
  uint32_t total = 0;
  for (size_t i = 0; i < std::size(kWidths); ++i) {
    source += " p" + std::to_string(i) + " : " + kWidths[i].declaration + ";\n";
    blank += " p" + std::to_string(i) + " : " + kWidths[i].zero + ";\n";
    total += kWidths[i].bytes;
  }
  QEN_ScriptContext* c = Start(source + "}");
  ASSERT_NE(c, nullptr) << Error();
  EXPECT_EQ(ContainerSizeOf(c), total);

  Buffer buffer;
  buffer.Resize(total + 3);
  EXPECT_EQ(ContainerToBuffer(c, buffer, 3), total + 3);
  // Little-endian: the ushort 60000 follows bool, ubyte and byte.
  EXPECT_EQ(buffer.GetData()[6] | buffer.GetData()[7] << 8, 60000);

  QEN_ScriptContext* d = Start(blank + "}");
  ASSERT_NE(d, nullptr) << Error();
  ContainerFromBuffer(d, buffer, 3);
  for (uint32_t i = 1; i < c->GetPropertyCount(); ++i) {
    EXPECT_EQ(c->GetPropertyAt(i)->GetType(), d->GetPropertyAt(i)->GetType()) << i;
    EXPECT_TRUE(c->ValuesEqual(c->GetPropertyAt(i), d->GetPropertyAt(i))) << i;
  }
}

TEST_F(ContainerForms, WalksStopAtTheEndOfTheData) {
  QEN_ScriptContext* c = Start("class Cut { properties: n : int = 258; s : string = \"hello\"; d : double = 2.0; }");
  ASSERT_NE(c, nullptr) << Error();
  const uint32_t sizes[] = {0, 3, 4, 9, 10, 17, 18};
  for (uint32_t size : sizes) {
    Buffer buffer;
    buffer.Resize(size);
    const uint32_t end = ContainerToBuffer(c, buffer, 0);
    EXPECT_EQ(end, size < 18 ? size : 18u) << size;
  }
  // An offset past the end writes nothing.
  Buffer small;
  small.Resize(4);
  EXPECT_EQ(ContainerToBuffer(c, small, 9), 4u);

  // A text without its terminator before the end is not read; what came
  // before it is.
  Buffer cut;
  cut.Resize(7);
  std::memcpy(cut.GetData(), "\x07\x00\x00\x00xyz", 7);
  ContainerFromBuffer(c, cut, 0);
  QEN_String s;
  EXPECT_EQ(c->FindProperty(QEN_String("n"))->GetInt(), 7);
  EXPECT_STREQ(c->FindProperty(QEN_String("s"))->GetString(s).CStr(), "hello");
  ContainerFromBuffer(c, cut, 100);
  EXPECT_EQ(c->FindProperty(QEN_String("n"))->GetInt(), 7);
}

TEST_F(ContainerForms, DeletedPropertiesLeaveEveryForm) {
  QEN_ScriptContext* c = Start("class Del { properties: a : int = 1; b : string = \"x\"; }");
  ASSERT_NE(c, nullptr) << Error();
  ASSERT_TRUE(c->DelProperty(QEN_String("a")));
  ASSERT_EQ(ContainerProperties(c).size(), 1u);
  QEN_String text;
  ContainerToString(LastClass(), c, text);
  EXPECT_STREQ(text.CStr(), "class Del\n{\nproperties:\n\tb : string = \"x\";\n}\n");
  EXPECT_EQ(ContainerSizeOf(c), 2u);
}

}  // namespace
