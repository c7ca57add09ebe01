// The NetSocket registrar's argument bounds and result types, its constants,
// and the address texts NetSocket_GetIPs lists.
#include "api/net/netsocket_natives.h"

#include <gtest/gtest.h>

#include "api/core/native_registrars.h"
#include "platform/net_socket.h"
#include "script/runtime/native_library.h"
#include "script/runtime/qen_script.h"
#include "script/runtime/qen_script_object_property.h"
#include "script/runtime/script_types.h"

namespace {

class NetSocketRegistrar : public testing::Test {
 protected:
  void SetUp() override {
    script_.Init();
    library_ = new NativeLibrary(&script_);
    RegisterNetSocketNatives(library_);
  }
  void TearDown() override {
    delete library_;
    script_.Release();
  }
  QEN_Script script_;
  NativeLibrary* library_ = nullptr;
};

}  // namespace

TEST_F(NetSocketRegistrar, EachNativeTakesExactlyItsArgumentCounts) {
  struct Case {
    const char* name;
    int32_t min_args, max_args, type;
  };
  const Case cases[] = {
      {"NetSocket_New", 1, 2, TYPE_POINTER},
      {"NetSocket_Delete", 1, 1, TYPE_BOOL},
      {"NetSocket_Listen", 4, 4, TYPE_INT},
      {"NetSocket_Connect", 3, 4, TYPE_INT},
      {"NetSocket_Send", 2, 3, TYPE_INT},
      {"NetSocket_Recv", 2, 3, TYPE_INT},
      {"NetSocket_GetErrorMessage", 1, 1, TYPE_STRING},
      {"NetSocket_GetIPs", 1, 2, TYPE_LIST_VALUES},
      {"NetSocket_SetRecvMode", 2, 2, TYPE_VOID},
      {"NetSocket_SetRecvID", 2, 2, TYPE_VOID},
      {"NetSocket_SetNoDelay", 2, 2, TYPE_VOID},
      {"NetSocket_SetNonBlocking", 2, 2, TYPE_VOID},
      {"NetSocket_SyncRecv", 2, 5, TYPE_INT},
      {"NetSocket_SyncSend", 2, 4, TYPE_INT},
  };
  EXPECT_EQ(library_->GetFunctions().GetCount(), std::size(cases));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QEN_String name(c.name);
    for (int32_t count = c.min_args; count <= c.max_args; ++count) {
      NativeFunction* f = library_->FindFunction(name, count);
      ASSERT_NE(f, nullptr) << count;
      EXPECT_EQ(f->return_type.type_code, c.type);
    }
    EXPECT_EQ(library_->FindFunction(name, c.min_args - 1), nullptr);
    EXPECT_EQ(library_->FindFunction(name, c.max_args + 1), nullptr);
  }
}

TEST_F(NetSocketRegistrar, ConstantsHaveTheirValues) {
  struct Case {
    const char* name;
    int32_t value;
  };
  const Case cases[] = {
      {"RECVMODE_NORMAL", 0},       {"RECVMODE_DYNAMIC", 1},     {"RECVMODE_STATIC", 2},
      {"SOCKET_TYPE_TCP", 0},       {"SOCKET_TYPE_UDP", 1},      {"SOCKET_TYPE_BLUETOOTH", 2},
      {"SOCKET_TYPE_TCP_IPV6", 3},  {"SOCKET_TYPE_UDP_IPV6", 4},
  };
  EXPECT_EQ(library_->GetConstants().GetCount(), std::size(cases));
  for (const Case& c : cases) {
    QEN_ScriptObjectProperty* constant = library_->FindConstant(QEN_String(c.name));
    ASSERT_NE(constant, nullptr) << c.name;
    EXPECT_EQ(constant->GetInt(), c.value) << c.name;
  }
}

// IPv6 addresses are standard text, never the four signed words of the bytes.
TEST(NetSocketAddressText, IPv4DottedAndIPv6Standard) {
  struct Case {
    const char* address;
    bool ipv6;
    const char* text;
  };
  const Case cases[] = {
      {"127.0.0.1", false, "127.0.0.1"},
      {"255.254.0.10", false, "255.254.0.10"},
      {"::1", true, "::1"},
      {"0:0:0:0:0:0:0:1", true, "::1"},
      {"fe80::ffff:1", true, "fe80::ffff:1"},
      {"2001:DB8:0:0:8:800:200C:417A", true, "2001:db8::8:800:200c:417a"},
      {"ff02:0:0:1:0:0:0:2", true, "ff02:0:0:1::2"},
      {"::ffff:192.0.2.128", true, "::ffff:192.0.2.128"},
  };
  for (const Case& c : cases) {
    uint8_t bytes[16] = {};
    ASSERT_TRUE(plat::ParseNumericAddress(c.address, c.ipv6, bytes)) << c.address;
    EXPECT_STREQ(NetSocketAddressText(bytes, c.ipv6).CStr(), c.text) << c.address;
  }
}
