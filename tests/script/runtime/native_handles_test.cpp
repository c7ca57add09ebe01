// Handle checks: a script-visible handle resolves through the engine-wide
// table to a live object of the expected kind, or is refused with the report.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/containers/buffer.h"
#include "foundation/files/file.h"
#include "script/runtime/native_handles.h"
#include "tests/script/runtime/script_runtime_test_support.h"
#include "tests/support/test_support.h"

namespace {

struct Report {
  QEN_ScriptContext* context;
  std::string text;
  bool warning;
};
std::vector<Report> g_reports;

void Collect(QEN_ScriptContext* context, const char* text, bool warning) {
  g_reports.push_back({context, text, warning});
}

class NativeHandlesTest : public st::ScriptTest {
 protected:
  void SetUp() override {
    st::ScriptTest::SetUp();
    g_reports.clear();
  }
};

constexpr uint32_t kBufferLow = static_cast<uint32_t>(Buffer::kTypeMask);
constexpr uint32_t kFileLow = static_cast<uint32_t>(File::kTypeMask);

TEST_F(NativeHandlesTest, OnlyLiveObjectsOfTheKindPass) {
  auto* buffer = new Buffer(2);
  File file;
  EngineHandle buffer_handle = buffer->GetHandle();
  struct Case {
    const char* name;
    EngineHandle handle;
    uint32_t low, high;
    bool valid;
  } cases[] = {
      {"buffer as buffer", buffer_handle, kBufferLow, 0, true},
      {"buffer with no kind asked", buffer_handle, 0, 0, true},
      {"file as buffer", file.GetHandle(), kBufferLow, 0, false},
      {"buffer as file", buffer_handle, kFileLow, 0, false},
      {"buffer with a high bit asked", buffer_handle, kBufferLow, 0x800, false},
      {"null handle", 0, 0, 0, false},
      {"made-up number", 0x12345, 0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Native_IsValidObject(c.handle, c.low, c.high), c.valid);
    EXPECT_EQ(Native_HasTypeMask(c.handle, c.low, c.high), c.valid);
  }
  delete buffer;
  // A freed object's handle never resolves again.
  EXPECT_FALSE(Native_IsValidObject(buffer_handle, kBufferLow, 0));
  auto* reused = new Buffer(1);
  EXPECT_NE(reused->GetHandle(), buffer_handle);
  EXPECT_FALSE(Native_IsValidObject(buffer_handle, kBufferLow, 0));
  delete reused;
}

TEST_F(NativeHandlesTest, BadHandlesAreReportedToTheCallingContext) {
  SetScriptErrorReporter(Collect);
  QEN_ScriptContext context;
  Buffer buffer(1);
  File file;
  EXPECT_EQ(Native_GetObjectAs<Buffer>(&context, buffer.GetHandle(), Buffer::kTypeMask, "Buffer"), &buffer);
  EXPECT_TRUE(g_reports.empty());
  EXPECT_EQ(Native_GetObject(&context, file.GetHandle(), Buffer::kTypeMask, "Buffer"), nullptr);
  EXPECT_EQ(Native_GetObject(&context, 0, File::kTypeMask, "File"), nullptr);
  ASSERT_EQ(g_reports.size(), 2u);
  EXPECT_EQ(g_reports[0].text, "Buffer is Bad Pointer");
  EXPECT_EQ(g_reports[0].context, &context);
  EXPECT_FALSE(g_reports[0].warning);
  EXPECT_EQ(g_reports[1].text, "File is Bad Pointer");
}

TEST_F(NativeHandlesTest, WithoutAReporterTheTextGoesToTheLog) {
  kt::LogCapture log;
  Native_ReportBadPointer(nullptr, "Sprite");
  EXPECT_TRUE(log.Contains("Sprite is Bad Pointer"));
  ReportScriptWarning(nullptr, "%s %d");  // outside text is never a format
  EXPECT_TRUE(log.Contains("%s %d"));
}

}  // namespace
