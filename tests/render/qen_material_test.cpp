// Materials: colour words to channels and back, the shininess rule, what makes
// a material transparent, and copies that share their textures.
#include "render/qen_material.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/render/render_test_fixture.h"

namespace {

TEST(Material, ColourWordsBecomeChannels) {
  struct Case {
    uint32_t argb;
    float r, g, b, a;
  } cases[] = {{0xFF000000u, 0, 0, 0, 1}, {0xFFFFFFFFu, 1, 1, 1, 1}, {0x80FF8000u, 1, 128 / 255.0f, 0, 0.50196f}};
  for (const Case& c : cases) {
    QEN_Material m;
    m.SetDiffuseColor(c.argb);
    const gfx::ColorValue d = m.GetDiffuse();
    EXPECT_NEAR(d.r, c.r, 1e-5f);
    EXPECT_NEAR(d.g, c.g, 1e-5f);
    EXPECT_NEAR(d.b, c.b, 1e-5f);
    EXPECT_NEAR(d.a, c.a, 1e-5f);
    EXPECT_EQ(m.GetDiffuseColor(), c.argb) << std::hex << c.argb;
  }
}

TEST(Material, ShininessGivesPower) {
  struct Case {
    float x, power;
  } cases[] = {{0.5f, 5.0f}, {0.0f, 0.0f}, {-2.0f, -2.0f}, {0.1f, 9.0f}};
  for (const Case& c : cases) {
    QEN_Material m;
    m.SetShininess(c.x);
    EXPECT_FLOAT_EQ(m.colors.power, c.power) << c.x;
  }
}

class MaterialTextures : public rtest::RenderFixture {
 protected:
  void TearDown() override { render.ReleaseAllResources(); }
};

TEST_F(MaterialTextures, DiffuseAlphaDecidesTransparencyUnlessModeOne) {
  QEN_Texture* t = render.NewTexture(QEN_String("alpha"), 4, 4, 14, 0, nullptr, gfx::kFmtA8R8G8B8, 0, 0, nullptr, 0);
  ASSERT_NE(t, nullptr);
  t->flags |= TEXTURE_FLAG_ALPHA;
  for (int32_t mode : {0, 1}) {
    QEN_Material* m = render.NewMaterial(mode ? "m1" : "m0");
    m->alpha = 0.0f;
    m->mode = mode;
    EXPECT_FALSE(m->IsTransparent());
    ASSERT_TRUE(m->SetMapEntryCount(MAP_DI, 1));
    m->stages[MAP_DI][0].texture = t;
    EXPECT_EQ(m->IsTransparent(), mode == 0) << mode;
    EXPECT_EQ(m->GetDiffuseTextureFlags() & TEXTURE_FLAG_ALPHA, TEXTURE_FLAG_ALPHA);
    int32_t stage = -1, entry = -1;
    EXPECT_TRUE(m->FindTexture(t, &stage, &entry));
    EXPECT_EQ(stage, MAP_DI);
    EXPECT_EQ(entry, 0);
    m->stages[MAP_DI][0].texture = nullptr;
    m->flags = 1;
    EXPECT_EQ(m->IsTransparent(), mode == 0) << "flag bit 0 when nothing else decides";
  }
}

// Any alpha other than 0 makes a material transparent, a whole 1.0 included,
// and it decides before the mode, the diffuse texture and the flag.
TEST_F(MaterialTextures, AnyNonZeroAlphaIsTransparent) {
  struct Case {
    float alpha;
    int32_t mode;
    uint32_t flags;
    bool transparent;
  };
  const Case cases[] = {
      {0.0f, 0, 0, false}, {0.25f, 0, 0, true}, {1.0f, 0, 0, true}, {-0.5f, 0, 0, true},
      {1.0f, 1, 0, true},  {0.0f, 1, 1, false}, {0.0f, 0, 1, true},
  };
  int n = 0;
  for (const Case& c : cases) {
    QEN_Material* m = render.NewMaterial(("a" + std::to_string(n++)).c_str());
    ASSERT_NE(m, nullptr);
    m->alpha = c.alpha, m->mode = c.mode, m->flags = c.flags;
    EXPECT_EQ(m->IsTransparent(), c.transparent) << c.alpha << " mode " << c.mode << " flags " << c.flags;
  }
}

TEST_F(MaterialTextures, CopyTakesAReferenceOnEachTexture) {
  QEN_Texture* t = render.NewTexture(QEN_String("shared"), 4, 4, 14, 0, nullptr, gfx::kFmtA8R8G8B8, 0, 0, nullptr, 0);
  ASSERT_NE(t, nullptr);
  QEN_Material* source = render.NewMaterial("src");
  ASSERT_TRUE(source->SetMapEntryCount(MAP_BU, 1));
  source->stages[MAP_BU][0].texture = t;
  source->stages[MAP_BU][0].addressU = 5;
  source->stages[MAP_BU][0].matrix.m[3][0] = 4.0f;
  source->mode = 16;
  source->name1 = QEN_String("kept out");
  ++t->refCount;  // the source's own reference
  const int32_t before = t->refCount;
  QEN_Material* copy = render.NewMaterial("src_copy");
  source->CopyTo(copy);
  EXPECT_EQ(t->refCount, before + 1);
  ASSERT_EQ(copy->stages[MAP_BU].size(), 1u);
  EXPECT_EQ(copy->stages[MAP_BU][0].texture, t);
  EXPECT_EQ(copy->stages[MAP_BU][0].addressU, 5u);
  EXPECT_FLOAT_EQ(copy->stages[MAP_BU][0].matrix.m[3][0], 4.0f);
  EXPECT_EQ(copy->mode, 16);
  EXPECT_EQ(copy->name1.GetLength(), 0) << "the three names stay";
  copy->ReleaseTextures();
  EXPECT_EQ(t->refCount, before);
  EXPECT_TRUE(copy->stages[MAP_BU].empty());
}

// Source and copy each release the custom shaders they hold: the copy must
// hold its own reference, or the second release frees a freed shader.
TEST_F(MaterialTextures, CopyTakesAReferenceOnTheCustomShaders) {
  auto* shader = new QEN_PixelShader();
  shader->owner = &render;
  render.RegisterResource("custom_ps", shader, RENDER_RESOURCE_PIXELSHADER);
  ASSERT_EQ(shader->refCount, 1);
  QEN_Material* source = render.NewMaterial("with_ps");
  source->pixelShader = shader;  // the source's reference
  QEN_Material* copy = render.NewMaterial("with_ps_copy");
  source->CopyTo(copy);
  EXPECT_EQ(copy->pixelShader, shader);
  EXPECT_EQ(shader->refCount, 2);
  copy->ReleaseTextures();
  EXPECT_EQ(shader->refCount, 1);
  EXPECT_EQ(source->pixelShader, shader);
  source->ReleaseTextures();
  EXPECT_EQ(source->pixelShader, nullptr);
}

// A copy over a material holding another shader lets that one go; a copy of
// the shader it already holds takes no second reference.
TEST_F(MaterialTextures, CopyOverAnotherShaderReleasesIt) {
  auto make = [&](const char* name) {
    auto* shader = new QEN_PixelShader();
    shader->owner = &render;
    render.RegisterResource(name, shader, RENDER_RESOURCE_PIXELSHADER);
    return shader;
  };
  QEN_PixelShader* mine = make("mine_ps");
  QEN_PixelShader* older = make("older_ps");
  ++older->refCount;  // the test's own, to watch it
  QEN_Material* source = render.NewMaterial("source");
  QEN_Material* target = render.NewMaterial("target");
  source->pixelShader = mine;
  target->pixelShader = older;
  source->CopyTo(target);
  EXPECT_EQ(target->pixelShader, mine);
  EXPECT_EQ(older->refCount, 1) << "the target's reference went";
  EXPECT_EQ(mine->refCount, 2);
  source->CopyTo(target);
  EXPECT_EQ(mine->refCount, 2) << "the same shader again";
  render.ReleaseResource(older);
}

}  // namespace

namespace {

// A new entry count keeps the fields of the entries below both counts, not
// their matrices, and gives back the textures of the dropped ones.
TEST_F(MaterialTextures, NewEntryCountKeepsFieldsAndReleasesDroppedTextures) {
  QEN_Texture* kept = render.NewTexture(QEN_String("kept"), 4, 4, 14, 0, nullptr, gfx::kFmtA8R8G8B8, 0, 0, nullptr, 0);
  QEN_Texture* dropped =
      render.NewTexture(QEN_String("dropped"), 4, 4, 14, 0, nullptr, gfx::kFmtA8R8G8B8, 0, 0, nullptr, 0);
  ASSERT_TRUE(kept && dropped);
  QEN_Material* m = render.NewMaterial("entries");
  ASSERT_TRUE(m->SetMapEntryCount(MAP_DI, 2));
  QEN_Texture* textures[2] = {kept, dropped};
  for (uint32_t e = 0; e < 2; ++e) {
    QEN_MaterialMap& map = m->stages[MAP_DI][e];
    m->SetMapTexture(&map, textures[e]);
    map.addressU = 2 + e, map.addressV = 3, map.texCoordIndex = 1 + e, map.flags = 1;
    map.matrix.m[3][0] = 7.0f;
  }
  const int32_t kept_refs = kept->refCount, dropped_refs = dropped->refCount;
  ASSERT_TRUE(m->ResizeMapEntries(MAP_DI, 3));
  ASSERT_EQ(m->stages[MAP_DI].size(), 3u);
  for (uint32_t e = 0; e < 2; ++e) {
    const QEN_MaterialMap& map = m->stages[MAP_DI][e];
    EXPECT_EQ(map.texture, textures[e]);
    EXPECT_EQ(map.addressU, 2 + e);
    EXPECT_EQ(map.addressV, 3u);
    EXPECT_EQ(map.texCoordIndex, 1 + e);
    EXPECT_EQ(map.flags, 1u);
    EXPECT_EQ(map.matrix.m[3][0], 0.0f) << "a kept entry's matrix is the identity";
  }
  const QEN_MaterialMap& added = m->stages[MAP_DI][2];
  EXPECT_EQ(added.texture, nullptr);
  EXPECT_EQ(added.addressU + added.addressV + added.texCoordIndex + added.flags, 0u);
  EXPECT_EQ(kept->refCount, kept_refs);
  EXPECT_EQ(dropped->refCount, dropped_refs);
  ASSERT_TRUE(m->ResizeMapEntries(MAP_DI, 1));
  EXPECT_EQ(dropped->refCount, dropped_refs - 1);
  EXPECT_EQ(kept->refCount, kept_refs);
  ASSERT_TRUE(m->ResizeMapEntries(MAP_DI, 0));
  EXPECT_TRUE(m->stages[MAP_DI].empty());
  EXPECT_EQ(kept->refCount, kept_refs - 1);
  EXPECT_FALSE(m->ResizeMapEntries(MAP_STAGE_COUNT, 1));
}

TEST_F(MaterialTextures, EntriesThatCannotBeAllocatedLeaveTheStageAsItWas) {
  QEN_Material* m = render.NewMaterial("huge");
  ASSERT_TRUE(m->SetMapEntryCount(MAP_BU, 2));
  m->stages[MAP_BU][1].flags = 1;
  EXPECT_FALSE(m->ResizeMapEntries(MAP_BU, 0xFFFFFFFFu));
  ASSERT_EQ(m->stages[MAP_BU].size(), 2u);
  EXPECT_EQ(m->stages[MAP_BU][1].flags, 1u);
}

}  // namespace
