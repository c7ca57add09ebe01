#include "foundation/resource_system.h"

#include <gtest/gtest.h>

#include "tests/support/test_support.h"

namespace {

// Counts destructions so a test sees exactly when the registry destroys it.
struct TestResource : QEN_ResourceObject {
  TestResource(const char* text, int* deaths) : deaths_(deaths) { name = text; }
  ~TestResource() override { ++*deaths_; }
  int* deaths_;
};

class ResourceSystemTest : public testing::Test {
 protected:
  void SetUp() override { ResourceSystem::Init(); }
  void TearDown() override { ResourceSystem::Shutdown(); }
  TestResource* Make(const char* name) { return new TestResource(name, &deaths_); }
  int deaths_ = 0;
};

TEST_F(ResourceSystemTest, FindIgnoresCaseAndStaysInItsCategory) {
  TestResource* texture = Make("Gfx/Hero.png");
  ASSERT_TRUE(ResourceSystem::Add(texture, RESOURCE_TEXTURE));
  EXPECT_EQ(ResourceSystem::Find("gfx/hero.PNG", RESOURCE_TEXTURE), texture);
  EXPECT_EQ(texture->refCount, 2);
  EXPECT_EQ(ResourceSystem::Find("Gfx/Hero.png", RESOURCE_FONT), nullptr);
  EXPECT_FALSE(ResourceSystem::Add(nullptr, RESOURCE_TEXTURE));
}

TEST_F(ResourceSystemTest, ReferencesCountUntilTheLastDelete) {
  TestResource* r = Make("a");
  ResourceSystem::Add(r, RESOURCE_SCRIPT_CLASS);
  ResourceSystem::Add(r, RESOURCE_SCRIPT_CLASS);
  EXPECT_EQ(r->refCount, 1);
  EXPECT_EQ(ResourceSystem::Count(RESOURCE_SCRIPT_CLASS), 1u);
  ResourceSystem::Find("A", RESOURCE_SCRIPT_CLASS);
  ResourceSystem::Find("a", RESOURCE_SCRIPT_CLASS);
  EXPECT_EQ(r->refCount, 3);
  EXPECT_FALSE(ResourceSystem::Delete(r));
  EXPECT_FALSE(ResourceSystem::Delete(r));
  EXPECT_EQ(deaths_, 0);
  EXPECT_TRUE(ResourceSystem::Delete(r));
  EXPECT_EQ(deaths_, 1);
  EXPECT_EQ(ResourceSystem::Count(RESOURCE_SCRIPT_CLASS), 0u);
  EXPECT_FALSE(ResourceSystem::IsResource(r));
}

TEST_F(ResourceSystemTest, ForcedDeleteAndUnknownObjects) {
  TestResource* r = Make("x");
  ResourceSystem::Add(r, RESOURCE_MESH);
  ResourceSystem::Find("x", RESOURCE_MESH);
  kt::LogCapture log;
  EXPECT_TRUE(ResourceSystem::Delete(r, true));
  EXPECT_EQ(deaths_, 1);
  EXPECT_FALSE(ResourceSystem::Delete(r));  // already destroyed: never touched
  TestResource loose("loose", &deaths_);
  EXPECT_FALSE(ResourceSystem::Delete(&loose));
  EXPECT_TRUE(log.lines().empty());
}

TEST_F(ResourceSystemTest, CategoriesFoldModulo25) {
  struct Case { int32_t in, out; } cases[] = {{0, 0}, {24, 24}, {25, 0}, {49, 24}, {-1, 24}, {51, 1}};
  for (const Case& c : cases) EXPECT_EQ(ResourceSystem::FoldCategory(c.in), c.out) << c.in;
  TestResource* r = Make("folded");
  ResourceSystem::Add(r, 49);
  EXPECT_EQ(r->category, 24);
  EXPECT_EQ(ResourceSystem::Find("folded", 24), r);
  QEN_String name;
  ResourceSystem::GetCategoryName(&name, 30);
  EXPECT_STREQ(name.CStr(), "TEXTURE");
}

TEST_F(ResourceSystemTest, AddToAnotherCategoryMovesTheFiling) {
  TestResource* r = Make("moved");
  ResourceSystem::Add(r, RESOURCE_SOUND);
  ResourceSystem::Find("moved", RESOURCE_SOUND);
  ResourceSystem::Add(r, RESOURCE_MUSIC);
  EXPECT_EQ(r->refCount, 2);
  EXPECT_EQ(ResourceSystem::Count(RESOURCE_SOUND), 0u);
  EXPECT_EQ(ResourceSystem::GetAt(RESOURCE_MUSIC, 0), r);
  EXPECT_EQ(ResourceSystem::GetAt(RESOURCE_MUSIC, 1), nullptr);
}

TEST_F(ResourceSystemTest, FiltersRejectByCategoryAndName) {
  TestResource* r = Make("Keep");
  ResourceSystem::Add(r, RESOURCE_FONT);
  ResourceFilter other_category{true, RESOURCE_TEXTURE, QEN_String()};
  ResourceFilter excluded_name{false, 0, QEN_String("keep")};
  ResourceFilter other_name{true, 0, QEN_String("other")};
  EXPECT_FALSE(ResourceSystem::Delete(r, true, &other_category));
  EXPECT_FALSE(ResourceSystem::Delete(r, true, &excluded_name));
  EXPECT_FALSE(ResourceSystem::Delete(r, true, &other_name));
  EXPECT_EQ(deaths_, 0);
  ResourceFilter same{true, RESOURCE_FONT, QEN_String("KEEP")};
  EXPECT_TRUE(ResourceSystem::Delete(r, true, &same));
}

TEST_F(ResourceSystemTest, DeleteCategoryAndDeleteAllDestroyEverything) {
  ResourceSystem::Add(Make("s1"), RESOURCE_SOUND);
  TestResource* s2 = Make("s2");
  ResourceSystem::Add(s2, RESOURCE_SOUND);
  ResourceSystem::Find("s2", RESOURCE_SOUND);
  ResourceSystem::Add(Make("t"), RESOURCE_TEXTURE);
  ResourceSystem::DeleteCategory(RESOURCE_SOUND);
  EXPECT_EQ(deaths_, 2);
  QEN_Array list;
  EXPECT_EQ(ResourceSystem::GetList(RESOURCE_TEXTURE, &list), 1u);
  ResourceSystem::DeleteAll();
  EXPECT_EQ(deaths_, 3);
  EXPECT_EQ(ResourceSystem::Count(RESOURCE_TEXTURE), 0u);
}

TEST_F(ResourceSystemTest, DeleteListExceptNamesKeepsEveryNamedResource) {
  QEN_Array list;
  const char* all[] = {"a", "b", "c"};
  for (const char* name : all) {
    TestResource* r = Make(name);
    ResourceSystem::Add(r, RESOURCE_MATERIAL);
    list.Push(r);
  }
  const char* keep[] = {"A", "c"};
  ResourceSystem::DeleteListExceptNames(&list, 2, keep);
  EXPECT_EQ(deaths_, 1);
  EXPECT_EQ(list.GetCount(), 0u);
  EXPECT_NE(ResourceSystem::Find("a", RESOURCE_MATERIAL), nullptr);
  EXPECT_EQ(ResourceSystem::Find("b", RESOURCE_MATERIAL), nullptr);
}

}  // namespace
