// Render-operation records: what the drawing calls of a frame queue into the
// three operation buffers and the executor turns into device work. A record is
// a header followed by its op's payload; records follow each other in a byte
// buffer. They hold pointers (textures, fonts, meshes, arrays), so on this
// 64-bit build every record is 8-byte aligned and its size a multiple of 8.
#pragma once
#include <cstddef>
#include <cstdint>
#include <type_traits>

class QEN_Texture;
class QEN_RenderTarget;
class QEN_RenderFont;
class QEN_VertexBuffer;
class DrawableMesh;
class DrawableActor;
class DrawableWater;

enum RenderOpType : uint32_t {
  RENDEROP_LINE2D = 0,
  RENDEROP_LINE3D = 1,
  RENDEROP_QUAD3D = 2,
  RENDEROP_BILLBOARD = 3,
  RENDEROP_BOX2D = 4,
  RENDEROP_BOX2D_KIND1 = 5,
  RENDEROP_BOX2D_KIND2 = 6,
  RENDEROP_BOX2D_KIND3 = 7,
  RENDEROP_MULTITEXQUAD2D = 8,
  RENDEROP_FREEQUAD2D = 9,
  RENDEROP_TRIANGLES2D = 10,
  RENDEROP_TRIANGLE3D = 12,
  RENDEROP_TEXQUAD2D = 13,
  RENDEROP_QUADLIST_BEGIN = 14,
  RENDEROP_QUADLIST_ADD = 15,
  RENDEROP_QUADLIST_END = 16,
  RENDEROP_MESHDRAW = 17,
  RENDEROP_WATERDRAW = 18,
  RENDEROP_TEXT2D = 20,
  RENDEROP_MESHDRAW2D = 21,
  RENDEROP_CLIP2D = 22,
  RENDEROP_VIEWPORT = 23,
  RENDEROP_DEPTHTEST_2D = 24,
  RENDEROP_DEPTHTEST_OPAQUE = 25,
  RENDEROP_DEPTHTEST_TRANSPARENT = 26,
  RENDEROP_BLENDMODE_2D = 27,
  RENDEROP_BLENDMODE_OPAQUE = 28,
  RENDEROP_BLENDMODE_TRANSPARENT = 29,
  RENDEROP_TEXFILTER2D = 30,
  RENDEROP_EMPTY = 31,
  RENDEROP_USERPRIMITIVE = 32,
  RENDEROP_POLYLINE2D = 33,
  RENDEROP_CLEARDEPTH = 34,
  RENDEROP_COUNT = 35,
};

// Buffer numbers.
enum RenderBufferIndex : int {
  RENDER_BUFFER_2D = 0,
  RENDER_BUFFER_OPAQUE = 1,
  RENDER_BUFFER_TRANSPARENT = 2,
  RENDER_BUFFER_COUNT = 3,
};

// Textured-quad flags.
enum RenderOpFlag : uint32_t {
  RENDEROP_FLAG_MIRROR_U = 0x2,
  RENDEROP_FLAG_MIRROR_V = 0x4,
  RENDEROP_FLAG_ADD = 0x8,
  RENDEROP_FLAG_LIGHTING = 0x200,
  RENDEROP_FLAG_FOG = 0x400,
  RENDEROP_FLAG_ADDITIVE = 0x1000,
  RENDEROP_FLAG_SIMPLE = 0x2000,
};

struct RenderOp {
  uint32_t type;
  uint32_t size;  // bytes of the whole record
  QEN_RenderTarget* target;  // colour target bound when queued
};

// The first payload words of every op that may go to the transparent buffer.
struct RenderOp3DPrefix {
  int32_t sortKey;
  float depth;
  uint32_t alphaRef;
};

// Pre-transformed vertex (format 0x144).
struct RenderVertex2D {
  float x, y, z, rhw;
  uint32_t color;
  float u, v;
};
// Simple vertex (format 0x152).
struct RenderVertexSimple {
  float x, y, z, nx, ny, nz;
  uint32_t color;
  float u, v;
};
// Full vertex of the 3-D shaders: position at 0, normal at 44, two vectors at
// 56 and 68, colour (red and blue exchanged) at 80, texture pair at 84.
struct RenderVertexFull {
  float position[3];
  uint8_t unused0[32];
  float normal[3];
  float vector0[3];
  float vector1[3];
  uint32_t color;
  float u, v;
  uint8_t unused1[24];
};
static_assert(sizeof(RenderVertex2D) == 28 && sizeof(RenderVertexSimple) == 36 && sizeof(RenderVertexFull) == 116);
static_assert(offsetof(RenderVertexFull, normal) == 44 && offsetof(RenderVertexFull, color) == 80 &&
              offsetof(RenderVertexFull, u) == 84);

struct RenderOpLine2D : RenderOp {
  float x0, y0, z0, x1, y1, z1, rhw0, rhw1;
  uint32_t color;
};

struct RenderOpLine3D : RenderOp {
  RenderOp3DPrefix prefix;
  float world[16];
  float p0[3], p1[3];
  uint32_t color0, color1;
};

struct RenderOpQuad3D : RenderOp {
  RenderOp3DPrefix prefix;
  union {
    RenderVertexFull full[4];
    RenderVertexSimple simple[4];  // with RENDEROP_FLAG_SIMPLE
  };
  QEN_Texture* texture;
  uint32_t flags;
};

struct RenderOpBillboard : RenderOp {
  RenderOp3DPrefix prefix;
  QEN_Texture* texture;
  float position[3];
  float size;
  float roll;
  uint32_t color;
  uint32_t flags;
  uint8_t lighting, fog;
};

// Ops 4 to 7.
struct RenderOpBox2D : RenderOp {
  float x, y, z, width, height;
  uint32_t color1, color2;
  uint8_t vertical;
  float rhw;
};

// Ops 8 and 13 to 16 (op 13 uses texture 0 only).
struct RenderOpTexQuad2D : RenderOp {
  QEN_Texture* textures[3];
  float x, y, z, width, height, angle, rhw;
  uint32_t color;
  float u, v, du, dv;
  uint32_t flags;
  float pivotX, pivotY;
};

struct RenderOpFreeQuad2D : RenderOp {
  float corners[4][3];
  uint32_t colors[4];
  QEN_Texture* texture;
  float rhw, u, v, du, dv;
  uint32_t flags;
};

// One element of op 10's array.
struct RenderTriangleVertex2D {
  float x, y, z, rhw;
  uint32_t color;
  uint32_t unused;
  float u, v;
};
static_assert(sizeof(RenderTriangleVertex2D) == 32);

struct RenderOpTriangles2D : RenderOp {
  RenderTriangleVertex2D* vertices;  // owned: freed with MemFree once drawn
  uint32_t triangleCount;
  uint32_t user;
  QEN_Texture* texture;
  float one;
};

struct RenderOpTriangle3D : RenderOp {
  RenderOp3DPrefix prefix;
  float points[3][3];
  uint32_t colors[3];
  QEN_Texture* texture;
};

struct RenderOpMeshDraw : RenderOp {
  RenderOp3DPrefix prefix;
  DrawableActor* actor;
  DrawableMesh* mesh;
  uint8_t colorOverride;
  uint32_t colorOp;  // 0 none, 4 modulate, 7 add
  uint32_t color;
  uint8_t lighting, fog;
  void* animationState;
  float world[16];
  float view[16];
  uint8_t ownView;
  float fade;
};

struct RenderOpWaterDraw : RenderOp {
  RenderOp3DPrefix prefix;  // the third word is not read
  float world[16], view[16], projection[16];
  DrawableWater* water;
};

struct RenderOpText2D : RenderOp {
  uint32_t color;
  uint32_t format;
  QEN_RenderFont* font;
  char text[256];
  uint8_t wide;
  uint32_t length;  // at most 255
  int32_t left, top, right, bottom;
};

struct RenderOpMeshDraw2D : RenderOp {
  DrawableMesh* mesh;
  uint32_t zero;
  float x, y;
  uint32_t unused;
  float width, height;
  uint32_t animate;
  float animationValue;
  float look;
  float rotation[3];
  uint32_t color;
  float distance, heightOffset;
};

// Ops 22 and 23 (op 23 starts with three zero words).
struct RenderOpRect : RenderOp {
  RenderOp3DPrefix prefix;
  float x, y, width, height;
};

struct RenderOpDepthTest : RenderOp {
  RenderOp3DPrefix prefix;  // zero: sorts as key 0, depth 0.0
  uint8_t enable;
};

struct RenderOpBlendMode : RenderOp {
  RenderOp3DPrefix prefix;
  uint32_t blendOp, srcBlend, destBlend;
};

struct RenderOpTexFilter2D : RenderOp {
  uint32_t filter;
};

struct RenderOpUserPrimitive : RenderOp {
  RenderOp3DPrefix prefix;
  const RenderVertexSimple* vertices;
  const uint16_t* indices;  // or null
  uint16_t value;
  uint32_t primitiveType;
  uint32_t primitiveCount;
  uint32_t vertexCount;
  QEN_Texture* texture;
  uint32_t flags;
};

struct RenderOpPolyline2D : RenderOp {
  QEN_VertexBuffer* vertexBuffer;  // or null
  const float* points;             // x, y pairs
  uint32_t pointCount;
  uint8_t ownsPoints;  // a MemAlloc copy that the discard frees
  uint32_t color;
  float originX, originY, scaleX, scaleY;
};

// Record size of each op type for Render::NewRenderOp; 0 for types that have none.
uint32_t RenderOpSize(uint32_t type);
// The 3-D prefix of a record that may sit in the transparent buffer.
inline RenderOp3DPrefix* RenderOpPrefix(RenderOp* op) { return reinterpret_cast<RenderOp3DPrefix*>(op + 1); }
