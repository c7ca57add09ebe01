// Tile maps on the reference device: which cells a draw queues (visible rows
// and columns only, parallax, scroll, scale), tints and background boxes,
// mirroring, the order of tiles and layer sprites, pixels of a drawn map;
// and the model: selectors, resizing, shifting, tile-set removal, ordering,
// layer sprites and linked managers.
#include "sprites2d/mapper.h"

#include <memory>

#include "render/render_op.h"
#include "tests/sprites2d/sprite_test_world.h"

namespace {

using sprite_test::SpriteWorld;

class MapperTest : public SpriteWorld {
 protected:
  void SetUp() override {
    SpriteWorld::SetUp();
    // Tile 0 red | white, tile 1 green | blue, 2 x 2 texels each.
    MakeTexture(&sheet, 4, 2,
                {0xffff0000u, 0xffffffffu, 0xff00ff00u, 0xff0000ffu,  //
                 0xffff0000u, 0xffffffffu, 0xff00ff00u, 0xff0000ffu});
    MakeTexture(&white, 1, 1, {0xffffffffu});
    map = std::make_unique<Mapper>();
    map->Init(MAPPER_TYPE_ORTO, 8, 8);
  }
  void TearDown() override {
    map.reset();
    SpriteWorld::TearDown();
  }

  std::vector<RenderOp*> Records() {
    std::vector<RenderOp*> out;
    const RenderOpBuffer& b = render.OpBuffer(RENDER_BUFFER_2D);
    for (uint32_t at = 0; at < b.used; at += reinterpret_cast<RenderOp*>(b.data + at)->size)
      out.push_back(reinterpret_cast<RenderOp*>(b.data + at));
    return out;
  }
  // Boxes and textured quads, leaving out the clip records of the sprite passes.
  std::vector<RenderOp*> Drawn() {
    std::vector<RenderOp*> out;
    for (RenderOp* op : Records())
      if (op->type == RENDEROP_TEXQUAD2D || op->type == RENDEROP_BOX2D) out.push_back(op);
    return out;
  }
  std::vector<RenderOpTexQuad2D*> Quads() {
    std::vector<RenderOpTexQuad2D*> out;
    for (RenderOp* op : Records())
      if (op->type == RENDEROP_TEXQUAD2D) out.push_back(static_cast<RenderOpTexQuad2D*>(op));
    return out;
  }
  void Discard() { render.DiscardOperations(true, true, true); }

  MapperLayer* FilledLayer(uint32_t w, uint32_t h, MapperTileSet* t, int32_t tile = 0) {
    MapperLayer* layer = map->AddLayer(w, h);
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 0; x < w; ++x) map->SetCell(layer, x, y, t, tile, 0);
    return layer;
  }
  // A layer sprite with a frame, drawn from the first pass on.
  Sprite* LayerSprite(MapperLayer* layer, const char* name, float x, float y) {
    Sprite* s = map->NewLayerSprite(layer, QEN_String(name));
    s->AddFrame(&white, 0, 0, 2, 2, 0xFFFFFFFFu);
    s->x = x, s->y = y;
    s->UpdateTransform();
    return s;
  }

  QEN_Texture sheet, white;
  std::unique_ptr<Mapper> map;
};

TEST_F(MapperTest, DrawQueuesTheVisibleCellsOnlyWithParallaxScrollAndScale) {
  MapperTileSet* t = map->AddTileSet(&sheet, 0, 0, 2, 2, 0, 0);
  ASSERT_NE(t, nullptr);
  map->Init(MAPPER_TYPE_ORTO, 8, 8);
  MapperLayer* layer = FilledLayer(20, 20, t);
  // The screen is 64 x 48: 9 columns and 7 rows past the first at scale 1.
  const struct {
    float scroll_x, scroll_y, speed, scale;
    size_t quads;
    float first_x, first_y, size;
  } cases[] = {
      {0, 0, 1, 1, 10 * 8, 0, -0.5f, 8},
      {12, 0, 1, 1, 10 * 8, -4, -0.5f, 8},     // first column 1, 4 pixels into it
      {12, 0, 0.5f, 1, 10 * 8, -6, -0.5f, 8},  // half the scroll on this layer
      {-16, 0, 1, 1, 10 * 8, 16, -0.5f, 8},    // a negative scroll moves the origin
      {0, -8, 1, 1, 10 * 8, 0, 7.5f, 8},
      {0, 0, 1, 2, 5 * 4, 0, -0.5f, 16},    // cols trunc(9 / 2), rows trunc(7 / 2)
      {120, 0, 1, 1, 5 * 8, 0, -0.5f, 8},   // from column 15 the layer's edge stops it
      {8, 0, -1, 1, 0, 0, 0, 0},            // a negative first column draws no tiles
      {0, 152, 1, 1, 10 * 1, 0, -0.5f, 8},  // only the last row is left
  };
  for (const auto& c : cases) {
    map->scroll_x = c.scroll_x;
    map->scroll_y = c.scroll_y;
    layer->speed_x = layer->speed_y = c.speed;
    map->Draw(0, 0, c.scale, 0, 0);
    std::vector<RenderOpTexQuad2D*> quads = Quads();
    ASSERT_EQ(quads.size(), c.quads) << c.scroll_x << " " << c.scroll_y << " " << c.speed << " " << c.scale;
    if (!quads.empty()) {
      EXPECT_FLOAT_EQ(quads[0]->x, c.first_x) << c.scroll_x;
      EXPECT_FLOAT_EQ(quads[0]->y, c.first_y) << c.scroll_y;
      EXPECT_FLOAT_EQ(quads[0]->width, c.size);
      EXPECT_EQ(quads[0]->textures[0], &sheet);
      EXPECT_EQ(quads[0]->color, 0xFFFFFFFFu);
    }
    Discard();
  }
}

TEST_F(MapperTest, DrawAreaEdgesBeforeTheOriginOrAZeroSizeDrawNothing) {
  MapperTileSet* t = map->AddTileSet(&sheet, 0, 0, 2, 2, 0, 0);
  MapperLayer* layer = FilledLayer(4, 4, t);
  LayerSprite(layer, "s", 1, 1);
  map->Draw(100, 0, 1, 50, 0);  // the right edge lies before the origin
  EXPECT_TRUE(Quads().size() == 1 && Quads()[0]->textures[0] == &white) << "tiles skipped, the sprite still drawn";
  Discard();
  for (float scale : {0.0f, std::nanf("")}) {
    map->Draw(0, 0, scale, 0, 0);
    EXPECT_TRUE(Records().empty()) << scale;
  }
  map->tile_w = 0;
  map->Draw(0, 0, 1, 0, 0);
  EXPECT_TRUE(Records().empty()) << "neither tiles nor sprites";
}

TEST_F(MapperTest, ColouredLayersTintAndBoxTheirCellsOthersDrawWhite) {
  MapperTileSet* t = map->AddTileSet(&sheet, 0, 0, 2, 2, 0, 0);
  MapperLayer* coloured = map->AddLayer(3, 1);
  MapperLayer* plain = map->AddLayer(1, 1);
  ASSERT_TRUE(coloured->EnableColors());
  map->SetCell(coloured, 0, 0, t, 1, 0);
  map->SetCell(coloured, 1, 0, t, 0, 0);
  map->SetCellValue(coloured, 0, 0, 0x80FF0000u, MAPPER_FLAG_INDEX_COLOR_FG);
  map->SetCellValue(coloured, 0, 0, 0x0100FF00u, MAPPER_FLAG_INDEX_COLOR_BG);
  map->SetCellValue(coloured, 1, 0, 0x00FFFFFFu, MAPPER_FLAG_INDEX_COLOR_BG);  // alpha 0: no box
  map->SetCellValue(coloured, 2, 0, 0xFF0000FFu, MAPPER_FLAG_INDEX_COLOR_BG);  // no tile set: nothing
  map->SetCell(plain, 0, 0, t, 0, 0);
  map->Draw(0, 0, 1, 0, 0);
  std::vector<RenderOp*> ops = Drawn();
  ASSERT_EQ(ops.size(), 4u);
  ASSERT_EQ(ops[0]->type, uint32_t(RENDEROP_BOX2D));
  auto* box = static_cast<RenderOpBox2D*>(ops[0]);
  EXPECT_EQ(box->color1, 0x0100FF00u);
  EXPECT_FLOAT_EQ(box->x, 0);
  EXPECT_FLOAT_EQ(box->width, 8);
  ASSERT_EQ(ops[1]->type, uint32_t(RENDEROP_TEXQUAD2D));
  auto* tinted = static_cast<RenderOpTexQuad2D*>(ops[1]);
  EXPECT_EQ(tinted->color, 0x80FF0000u);
  EXPECT_FLOAT_EQ(tinted->u, 0.5f) << "tile 1";
  auto* second = static_cast<RenderOpTexQuad2D*>(ops[2]);
  EXPECT_EQ(second->color, 0xFFFFFFFFu) << "fresh colours tint white";
  EXPECT_FLOAT_EQ(second->x, 8);
  auto* other_layer = static_cast<RenderOpTexQuad2D*>(ops[3]);
  EXPECT_EQ(other_layer->color, 0xFFFFFFFFu);
}

TEST_F(MapperTest, OnlyFlagBits80And40Mirror) {
  MapperTileSet* t = map->AddTileSet(&sheet, 0, 0, 2, 2, 0, 0);
  MapperLayer* layer = map->AddLayer(5, 1);
  const uint8_t cell_flags[] = {0x00, 0x01, 0x80, 0x40, 0xC6};
  const uint32_t expected[] = {1, 1, 3, 5, 7};
  for (uint32_t x = 0; x < 5; ++x) map->SetCell(layer, x, 0, t, 0, cell_flags[x]);
  map->Draw(0, 0, 1, 0, 0);
  std::vector<RenderOpTexQuad2D*> quads = Quads();
  ASSERT_EQ(quads.size(), 5u);
  for (size_t i = 0; i < 5; ++i) EXPECT_EQ(quads[i]->flags, expected[i]) << i;
}

TEST_F(MapperTest, DrawnMapShowsTilesMirroredAndScrolledInPixels) {
  map->Init(MAPPER_TYPE_ORTO, 2, 2);
  MapperTileSet* t = map->AddTileSet(&sheet, 0, 0, 0, 0, 0, 0);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->tiles_per_row, 2u);
  MapperLayer* layer = map->AddLayer(4, 1);
  map->SetCell(layer, 0, 0, t, 0, 0);
  map->SetCell(layer, 1, 0, t, 1, 0);
  map->SetCell(layer, 2, 0, t, 0, 0x80);
  map->SetCell(layer, 3, 0, t, 1, kMapperCellHFlip | 1);
  map->Draw(0, 0, 4, 0, 0);
  Flush();
  EXPECT_EQ(Row(4, 0, 33), "RRRRWWWWGGGGBBBBWWWWRRRRBBBBGGGG.");
  // Scrolled by one tile at scale 4: the map starts with the second cell.
  map->scroll_x = 2;
  map->Draw(0, 8, 4, 0, 0);
  Flush();
  EXPECT_EQ(Row(12, 0, 25), "GGGGBBBBWWWWRRRRBBBBGGGG.");
}

TEST_F(MapperTest, EachLayersSpritesFollowItsTilesLinkedManagersFirst) {
  QEN_Texture blue;
  MakeTexture(&blue, 1, 1, {0xff0000ffu});
  MapperTileSet* t = map->AddTileSet(&sheet, 0, 0, 2, 2, 0, 0);
  MapperLayer* bottom = FilledLayer(1, 1, t);
  MapperLayer* top = FilledLayer(1, 1, t);
  LayerSprite(bottom, "own", 20, 10);
  SpriteManager* linked = NewManager();
  Sprite* guest = Box("guest", 3, 4, 0, 0, linked);
  guest->AddFrame(&blue, 0, 0, 2, 2, 0xFFFFFFFFu);
  map->LinkManager(bottom, linked);
  EXPECT_FALSE(linked->visible) << "the game stops drawing it";
  map->scroll_x = 16;
  bottom->speed_x = 0.25f;
  top->speed_x = 0.0f;  // pinned: still draws its one cell
  map->Draw(5, 6, 1, 0, 0);
  std::vector<RenderOpTexQuad2D*> quads = Quads();
  ASSERT_EQ(quads.size(), 4u);
  EXPECT_EQ(quads[0]->textures[0], &sheet);
  EXPECT_FLOAT_EQ(quads[0]->x, 5 - 4) << "a quarter of the scroll";
  EXPECT_EQ(quads[1]->textures[0], &blue) << "the linked manager first";
  EXPECT_FLOAT_EQ(quads[1]->x, 3 - 4 + 5) << "camera x = px / scale";
  EXPECT_FLOAT_EQ(quads[1]->y, 4 + 6 - 0.5f);
  EXPECT_EQ(quads[2]->textures[0], &white);
  EXPECT_EQ(quads[3]->textures[0], &sheet);
  EXPECT_FLOAT_EQ(quads[3]->x, 5) << "a pinned layer";
  Discard();
  map->UnlinkManager(bottom, linked);
  EXPECT_TRUE(linked->visible);
  map->LinkManager(top, linked);
  DeleteManager(linked);  // freed by its owner while still linked
  map->Draw(5, 6, 1, 0, 0);
  quads = Quads();
  ASSERT_EQ(quads.size(), 3u);
  EXPECT_EQ(quads[0]->textures[0], &sheet);
  EXPECT_EQ(quads[1]->textures[0], &white);
  EXPECT_EQ(quads[2]->textures[0], &sheet);
}

TEST_F(MapperTest, NegativeSpeedLayerDrawsItsSpritesButNoTiles) {
  MapperTileSet* t = map->AddTileSet(&sheet, 0, 0, 2, 2, 0, 0);
  MapperLayer* layer = FilledLayer(8, 8, t);
  layer->speed_x = -1;
  map->scroll_x = 20;
  LayerSprite(layer, "s", 30, 2);
  map->Draw(0, 0, 1, 0, 0);
  std::vector<RenderOpTexQuad2D*> quads = Quads();
  ASSERT_EQ(quads.size(), 1u);
  EXPECT_EQ(quads[0]->textures[0], &white);
  EXPECT_FLOAT_EQ(quads[0]->x, 30 + 20) << "camera x = -20";
}

TEST_F(MapperTest, NewLayerSpriteWaitsForItsTransformAndDrawsChildrenOnlyWhenAsked) {
  MapperLayer* layer = map->AddLayer(1, 1);
  Sprite* s = map->NewLayerSprite(layer, QEN_String("s"));
  EXPECT_EQ(s->state & ~uint32_t(SPRITE_STATE_IN_MOVE_LIST), uint32_t(SPRITE_STATE_VISIBLE));
  EXPECT_EQ(s->GetManager(), layer->manager);
  EXPECT_TRUE(layer->added.empty());
  s->AddFrame(&white, 0, 0, 2, 2, 0xFFFFFFFFu);
  s->state &= ~uint32_t(SPRITE_STATE_VISIBLEF);  // as made: not yet refreshed
  map->Draw(0, 0, 1, 0, 0);
  EXPECT_TRUE(Quads().empty());
  s->UpdateTransform();
  map->Draw(0, 0, 1, 0, 0);
  EXPECT_EQ(Quads().size(), 1u);
}

TEST_F(MapperTest, DrawTileUsesTheTileStepAndTheIndexsCoordinates) {
  MapperTileSet* t = map->AddTileSet(&sheet, 8, 4, 2, 2, 1, 0);
  ASSERT_NE(t, nullptr);
  EXPECT_FLOAT_EQ(t->step_x, 3);
  EXPECT_EQ(t->tiles_per_row, 4u) << "extra spacing not counted";
  Mapper::DrawTile(t, 5, 10, 11, 2, 0x12345678u);
  std::vector<RenderOpTexQuad2D*> quads = Quads();
  ASSERT_EQ(quads.size(), 1u);
  EXPECT_FLOAT_EQ(quads[0]->width, 6);
  EXPECT_FLOAT_EQ(quads[0]->height, 4);
  EXPECT_FLOAT_EQ(quads[0]->u, 1 * 3.0f / 8);
  EXPECT_FLOAT_EQ(quads[0]->v, 1 * 2.0f / 4);
  EXPECT_FLOAT_EQ(quads[0]->du, 0.25f);
  EXPECT_EQ(quads[0]->color, 0x12345678u);
  EXPECT_EQ(quads[0]->flags, 1u);
}

TEST_F(MapperTest, TileSetsWithoutASizeAreRefusedAndFreedTexturesDrawNothing) {
  QEN_Texture empty;
  EXPECT_EQ(map->AddTileSet(nullptr, 4, 4, 2, 2, 0, 0), nullptr);
  EXPECT_EQ(map->AddTileSet(&empty, 0, 4, 2, 2, 0, 0), nullptr) << "texture width 0 after the default";
  map->Init(MAPPER_TYPE_ORTO, 0, 8);
  EXPECT_EQ(map->AddTileSet(&sheet, 0, 0, 0, 2, 0, 0), nullptr) << "tile width 0 after the default";
  EXPECT_TRUE(map->TileSets().empty());
  map->Init(MAPPER_TYPE_ORTO, 8, 8);
  auto gone = std::make_unique<QEN_Texture>();
  gone->width = gone->height = 16;
  MapperTileSet* t = map->AddTileSet(gone.get(), 0, 0, 0, 0, 0, 0);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->tiles_per_row, 2u);
  FilledLayer(2, 2, t);
  gone.reset();
  map->Draw(0, 0, 1, 0, 0);
  EXPECT_TRUE(Quads().empty());
}

TEST_F(MapperTest, SelectorsPickColoursOnlyOnLayersThatHaveThem) {
  MapperTileSet* t = map->AddTileSet(&sheet, 0, 0, 2, 2, 0, 0);
  MapperLayer* plain = map->AddLayer(2, 2);
  MapperLayer* coloured = map->AddLayer(2, 2);
  coloured->EnableColors();
  for (MapperLayer* l : {plain, coloured}) {
    map->SetCell(l, 1, 1, t, 7, 0x1A5);
    map->SetCellValue(l, 1, 1, 0xFF112233u, MAPPER_FLAG_INDEX_COLOR_BG);
  }
  const struct {
    uint32_t selector;
    uint32_t plain, coloured;
  } cases[] = {
      {MAPPER_FLAG_INDEX_COLOR_FG, 0, 0xFFFFFFFFu},
      {MAPPER_FLAG_INDEX_COLOR_BG, 0, 0xFF112233u},
      {MAPPER_FLAG_INDEX_COLOR_FG | MAPPER_FLAG_INDEX_COLOR_BG, 0, 0xFFFFFFFFu},
      {MAPPER_FLAG_INDEX_COLOR_BG | MAPPER_FLAG_INDEX_CELL_TILE, 7, 0xFF112233u},
      {MAPPER_FLAG_INDEX_CELL_TILESET | MAPPER_FLAG_INDEX_CELL_TILE, t->Handle(), t->Handle()},
      {MAPPER_FLAG_INDEX_CELL_TILE | MAPPER_FLAG_INDEX_CELL_FLAGS, 7, 7},
      {MAPPER_FLAG_INDEX_CELL_FLAGS, 0xA5, 0xA5},
      {0x2000 | 0xFF, 0, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(map->GetCellValue(plain, 1, 1, c.selector), c.plain) << std::hex << c.selector;
    EXPECT_EQ(map->GetCellValue(coloured, 1, 1, c.selector), c.coloured) << std::hex << c.selector;
  }
  // A colour write on the plain layer falls through to the tile.
  map->SetCellValue(plain, 1, 1, 9, MAPPER_FLAG_INDEX_COLOR_FG | MAPPER_FLAG_INDEX_CELL_TILE);
  EXPECT_EQ(map->GetCell(plain, 1, 1).tile, 9);
  map->FillRect(plain, 0, 0, 4, 2, 2, MAPPER_FLAG_INDEX_COLOR_BG | MAPPER_FLAG_INDEX_CELL_FLAGS);
  EXPECT_EQ(map->GetCell(plain, 0, 1).flags, 4);
  map->SetCellValue(coloured, 1, 1, 0xFFFFFFFFu, 0x2000);
  EXPECT_EQ(map->GetCell(coloured, 1, 1).tile, 7) << "no known bit writes nothing";
}

TEST_F(MapperTest, ResizeKeepsTheOverlapAndGivesNewColoursTheirDefaults) {
  MapperTileSet* t = map->AddTileSet(&sheet, 0, 0, 2, 2, 0, 0);
  MapperLayer* layer = map->AddLayer(4, 4);
  layer->EnableColors();
  for (uint32_t y = 0; y < 4; ++y)
    for (uint32_t x = 0; x < 4; ++x) {
      map->SetCell(layer, x, y, t, int32_t(y * 4 + x), 0);
      map->SetCellValue(layer, x, y, 0xFF000000u | (y * 4 + x), MAPPER_FLAG_INDEX_COLOR_BG);
    }
  ASSERT_TRUE(map->ResizeLayer(layer, 2, 6));
  EXPECT_EQ(layer->Width(), 2u);
  EXPECT_EQ(layer->Height(), 6u);
  for (uint32_t y = 0; y < 6; ++y)
    for (uint32_t x = 0; x < 2; ++x) {
      const MapperCell c = map->GetCell(layer, x, y);
      const MapperColor* col = layer->Color(x, y);
      if (y < 4) {
        EXPECT_EQ(c.tile, int32_t(y * 4 + x));
        EXPECT_EQ(col->bg, 0xFF000000u | (y * 4 + x));
      } else {
        EXPECT_EQ(c.tile_set, 0u);
        EXPECT_EQ(col->fg, 0xFFFFFFFFu) << x << "," << y;
        EXPECT_EQ(col->bg, 0u) << x << "," << y;
      }
    }
  EXPECT_FALSE(map->ResizeLayer(layer, 0, 3));
  EXPECT_FALSE(map->ResizeLayer(layer, 4097, 4097)) << "more cells than a layer may hold";
  EXPECT_EQ(layer->Width(), 2u);
  EXPECT_EQ(map->AddLayer(0x10000, 0x10000), nullptr);
  EXPECT_EQ(map->AddLayer(0x80000000u, 2), nullptr) << "the cell count would overflow 32 bits";
}

TEST_F(MapperTest, ShiftsMoveCellsAndLeaveColoursInPlace) {
  MapperTileSet* t = map->AddTileSet(&sheet, 0, 0, 2, 2, 0, 0);
  auto grid = [&](MapperLayer* l) {
    std::string out;
    for (uint32_t y = 0; y < l->Height(); ++y) {
      for (uint32_t x = 0; x < l->Width(); ++x) {
        MapperCell c = map->GetCell(l, x, y);
        out += c.tile_set ? char('a' + c.tile) : '.';
      }
      out += '/';
    }
    return out;
  };
  const struct {
    uint32_t w, h;
    int32_t direction;
    const char* after;
  } cases[] = {
      {3, 2, MAPPER_DIR_RIGHT, ".ab/.de/"},
      {3, 2, MAPPER_DIR_LEFT, "bc./ef./"},
      {3, 2, MAPPER_DIR_UP, "def/.../"},
      {3, 2, MAPPER_DIR_DOWN, ".../abc/"},
      {1, 5, MAPPER_DIR_RIGHT, "./././././"},
      {5, 1, MAPPER_DIR_DOWN, "...../"},
      {3, 2, 4, "abc/def/"},
      {3, 2, -1, "abc/def/"},
  };
  for (const auto& c : cases) {
    MapperLayer* l = map->AddLayer(c.w, c.h);
    l->EnableColors();
    for (uint32_t i = 0; i < c.w * c.h; ++i) map->SetCellValue(l, i % c.w, i / c.w, i, MAPPER_FLAG_INDEX_CELL_TILE);
    for (uint32_t i = 0; i < c.w * c.h; ++i)
      map->SetCellValue(l, i % c.w, i / c.w, t->Handle(), MAPPER_FLAG_INDEX_CELL_TILESET);
    map->SetCellValue(l, 0, 0, 0xFF00FF00u, MAPPER_FLAG_INDEX_COLOR_FG);
    map->ShiftLayer(l, c.direction);
    EXPECT_EQ(grid(l), c.after) << c.w << "x" << c.h << " dir " << c.direction;
    EXPECT_EQ(l->Color(0, 0)->fg, 0xFF00FF00u);
    map->RemoveLayer(l);
  }
  MapperLayer* none = map->AddLayer(0, 3);
  map->ShiftLayer(none, MAPPER_DIR_RIGHT);
  EXPECT_EQ(none->CellCount(), 0u);
}

TEST_F(MapperTest, RemovingATileSetEmptiesItsCellsInEveryLayer) {
  MapperTileSet* a = map->AddTileSet(&sheet, 0, 0, 2, 2, 0, 0);
  MapperTileSet* b = map->AddTileSet(&sheet, 0, 0, 2, 2, 0, 0);
  MapperLayer* one = map->AddLayer(2, 1);
  MapperLayer* two = map->AddLayer(1, 1);
  map->SetCell(one, 0, 0, a, 3, 0x40);
  map->SetCell(one, 1, 0, b, 4, 0);
  map->SetCell(two, 0, 0, a, 5, 1);
  Mapper other;
  other.Init(MAPPER_TYPE_ORTO, 8, 8);
  MapperLayer* foreign = other.AddLayer(1, 1);
  other.SetCell(foreign, 0, 0, a, 6, 0);
  other.RemoveTileSet(a);  // not its own: nothing happens
  EXPECT_EQ(map->TileSets().size(), 2u);
  map->RemoveTileSet(a);
  EXPECT_EQ(map->TileSets().size(), 1u);
  const MapperCell c = map->GetCell(one, 0, 0);
  EXPECT_EQ(c.tile_set, 0u);
  EXPECT_EQ(c.tile, 3);
  EXPECT_EQ(c.flags, 0x40);
  EXPECT_EQ(map->GetCell(two, 0, 0).tile_set, 0u);
  EXPECT_EQ(Mapper::TileSetOf(map->GetCell(one, 1, 0)), b);
  EXPECT_EQ(Mapper::TileSetOf(other.GetCell(foreign, 0, 0)), nullptr) << "another map's cell reads as empty";
  EXPECT_EQ(other.GetCellValue(foreign, 0, 0, MAPPER_FLAG_INDEX_CELL_TILESET), 0u);
  map->Draw(0, 0, 1, 0, 0);
  other.Draw(0, 0, 1, 0, 0);
  EXPECT_EQ(Quads().size(), 1u) << "only the cell of the set that is left";
}

TEST_F(MapperTest, OrderOperationsSwapAndIgnoreIndicesPastTheList) {
  MapperLayer* l[3] = {map->AddLayer(1, 1), map->AddLayer(1, 1), map->AddLayer(1, 1)};
  map->SetLayerOrder(l[2], 0);
  EXPECT_EQ(map->Layers(), (std::vector<MapperLayer*>{l[2], l[1], l[0]}));
  map->SetLayerOrder(l[1], 3);
  map->SetLayerOrder(l[1], -1);
  EXPECT_EQ(map->Layers(), (std::vector<MapperLayer*>{l[2], l[1], l[0]}));
  MapperTileSet* a = map->AddTileSet(&sheet, 0, 0, 2, 2, 0, 0);
  MapperTileSet* b = map->AddTileSet(&sheet, 0, 0, 2, 2, 0, 0);
  map->SetTileSetOrder(a, 1);
  EXPECT_EQ(map->IndexOfTileSet(a), 1);
  EXPECT_EQ(map->IndexOfTileSet(b), 0);
  Mapper other;
  EXPECT_EQ(other.IndexOfLayer(l[0]), -1);
  EXPECT_EQ(map->LayerAt(3), nullptr);
  EXPECT_EQ(map->TileSetAt(2), nullptr);
}

TEST_F(MapperTest, FillsAndCopiesStopAtTheGridsEdge) {
  MapperTileSet* t = map->AddTileSet(&sheet, 0, 0, 2, 2, 0, 0);
  MapperLayer* src = map->AddLayer(3, 3);
  MapperLayer* dst = map->AddLayer(2, 2);
  map->FillRect(src, 1, 1, 8, 0x7FFFFFFF, 0x7FFFFFFF, MAPPER_FLAG_INDEX_CELL_TILE);
  map->FillRun(src, 0, t->Handle(), 9, MAPPER_FLAG_INDEX_CELL_TILESET);
  map->FillRun(src, 8, 5, 0x7FFFFFFF, MAPPER_FLAG_INDEX_CELL_FLAGS);
  map->FillRun(src, 0xFFFFFFFFu, 5, 3, MAPPER_FLAG_INDEX_CELL_FLAGS);
  map->FillRect(src, 0xFFFFFFFFu, 0, 1, 2, 2, MAPPER_FLAG_INDEX_CELL_TILE);
  EXPECT_EQ(map->GetCell(src, 0, 0).tile, 0);
  EXPECT_EQ(map->GetCell(src, 2, 2).tile, 8);
  EXPECT_EQ(map->GetCell(src, 2, 2).flags, 5);
  map->CopyRect(src, 1, 1, dst, 1, 1, 5, 5);
  EXPECT_EQ(map->GetCell(dst, 1, 1).tile, 8);
  EXPECT_EQ(map->GetCell(dst, 0, 0).tile_set, 0u);
  map->CopyRect(src, 0xFFFFFFFFu, 0, dst, 0, 0, 2, 2);
  map->CopyRun(src, 7, dst, 2, 100);
  EXPECT_EQ(map->GetCell(dst, 0, 1).tile, 8);  // index 2 of dst from index 7 of src
  EXPECT_EQ(map->GetCell(dst, 1, 1).flags, 5);
  map->CopyRun(src, 0xFFFFFFF0u, dst, 0, 100);
  EXPECT_EQ(map->GetCell(dst, 0, 0).tile_set, 0u);
}

TEST_F(MapperTest, AddedSpritesLeaveTheListFirstAndSurviveTheirLayer) {
  MapperLayer* a = map->AddLayer(1, 1);
  MapperLayer* b = map->AddLayer(1, 1);
  Sprite* guest = Box("guest", 1, 1, 2, 2);
  Sprite* own = map->NewLayerSprite(b, QEN_String("own"));
  map->AddLayerSprite(a, guest);
  EXPECT_EQ(guest->GetManager(), a->manager);
  EXPECT_FALSE(manager->Contains(guest));
  map->AddLayerSprite(b, guest);
  EXPECT_TRUE(a->added.empty()) << "moved to the other layer";
  EXPECT_EQ(map->FindSprite(QEN_String("GUEST")), guest);
  map->DeleteSprite(guest);
  EXPECT_TRUE(b->added.empty());
  EXPECT_EQ(guest->GetManager(), b->manager) << "still a root of the layer";
  EXPECT_FALSE(guest->Has(SPRITE_STATE_DELETED));
  map->AddLayerSprite(a, guest);
  map->RemoveLayer(a);
  EXPECT_FALSE(guest->Has(SPRITE_STATE_DELETED)) << "an added sprite survives its layer";
  EXPECT_EQ(guest->GetManager(), nullptr);
  manager->Adopt(guest);
  map->DeleteSprite(own);
  EXPECT_TRUE(own->Has(SPRITE_STATE_DELETED));
  EXPECT_EQ(map->FindSprite(QEN_String("own")), nullptr);
  EXPECT_EQ(map->FindSprite(QEN_String("guest")), nullptr);
}

TEST_F(MapperTest, GameListFindsByNameAndFreesTheLastFirst) {
  MapperGame game;
  Mapper* a = game.NewMapper();
  Mapper* b = game.NewMapper();
  a->name = QEN_String("World");
  b->name = QEN_String("world");
  EXPECT_EQ(game.FindMapper(QEN_String("WORLD")), a);
  EXPECT_EQ(game.FindMapper(QEN_String("")), nullptr);
  const EngineHandle ha = a->Handle(), hb = b->Handle();
  EXPECT_TRUE(game.DeleteMapper(a));
  EXPECT_FALSE(game.DeleteMapper(map.get())) << "not listed: left alone";
  EXPECT_EQ(HandleLookup(ha, kMapperTypeMask), nullptr);
  EXPECT_EQ(game.FindMapper(QEN_String("world")), b);
  game.FreeAll();
  EXPECT_EQ(HandleLookup(hb, kMapperTypeMask), nullptr);
  EXPECT_TRUE(game.Mappers().empty());
}

}  // namespace
