// Shared objects load only from a path: a bare name never reaches the
// system's search folders, where a library the caller did not mean lives.
#include "platform/shared_library.h"

#include <gtest/gtest.h>

#include <string>

TEST(SharedLibrary, BareNameIsRefusedAndAPathLoads) {
  std::string reason;
  EXPECT_EQ(plat::OpenSharedLibrary("libm.so.6", &reason), nullptr);
  EXPECT_EQ(reason, "not a path");
  EXPECT_EQ(plat::OpenSharedLibrary(nullptr, &reason), nullptr);

  // The same system library by a path of its folder.
  void* module = nullptr;
  for (const char* path : {"/lib/x86_64-linux-gnu/libm.so.6", "/usr/lib/x86_64-linux-gnu/libm.so.6", "/lib64/libm.so.6",
                           "/usr/lib/aarch64-linux-gnu/libm.so.6"}) {
    if ((module = plat::OpenSharedLibrary(path, nullptr))) break;
  }
  ASSERT_NE(module, nullptr);
  EXPECT_NE(plat::SharedLibrarySymbol(module, "cos"), nullptr);
  EXPECT_EQ(plat::SharedLibrarySymbol(module, "no_such_symbol_here"), nullptr);
  plat::CloseSharedLibrary(module);
}
