// The 2-D sprite: a rectangle in world units with animation frames, text, a
// tree of children, a collision rectangle, optional dynamics and two script
// functions (move and draw). Sprites are made and freed by their manager.
#pragma once
#include <cstdint>
#include <vector>

#include "foundation/core/handle_table.h"
#include "foundation/core/qen_string.h"

class Phy2DBody;
class Phy2DBodyJoint;
class Phy2DSensor;
class QEN_Font;
class QEN_ScriptContext;
class QEN_ScriptList;
class QEN_ScriptObjectFunction;
class QEN_ScriptValue;
class QEN_Texture;
class Sprite;
class SpriteManager;

constexpr uint64_t kSpriteTypeMask = 0x20000ull << 32;

// State flag bits.
enum SpriteState : uint32_t {
  SPRITE_STATE_VISIBLE = 0x1,
  SPRITE_STATE_COLLIDE = 0x2,
  SPRITE_STATE_STOP = 0x4,
  SPRITE_STATE_SCALEPOS = 0x8,
  SPRITE_STATE_DEBUG = 0x10,
  SPRITE_STATE_IGNORE_CAMERA = 0x20,
  SPRITE_STATE_CLIP_CHILDREN = 0x40,
  SPRITE_STATE_FILTER = 0x80,
  SPRITE_STATE_VISIBLEF = 0x100,
  SPRITE_STATE_COLLIDEF = 0x200,
  SPRITE_STATE_STOPF = 0x400,
  SPRITE_STATE_DRAW_STAGE0 = 0x800,
  SPRITE_STATE_DRAW_STAGE1 = 0x1000,
  SPRITE_STATE_DRAW_STAGE2 = 0x2000,
  SPRITE_STATE_DELETED = 0x4000,
  SPRITE_STATE_AUTORELEASE_TEXTURES = 0x8000,
  SPRITE_STATE_CLIP_WITH_SCREEN = 0x10000,
  SPRITE_STATE_ONEFORALL_MOVE = 0x20000,
  SPRITE_STATE_IN_CAMERA = 0x40000,
  SPRITE_STATE_STOP_DYNAMICS = 0x80000,
  SPRITE_STATE_CLIPPED = 0x100000,
  SPRITE_STATE_IGNORE_PARENT_POS = 0x200000,
  SPRITE_STATE_IGNORE_PARENT_ROT = 0x400000,
  SPRITE_STATE_IGNORE_PARENT_SCL = 0x800000,
  SPRITE_STATE_SETPROPERTY_LOCK = 0x1000000,
  SPRITE_STATE_DRAW_CHILDREN = 0x4000000,
  SPRITE_STATE_IN_MOVE_LIST = 0x8000000,
};

enum SpriteKind : uint32_t { SPRITE_KIND_SPRITE = 0, SPRITE_KIND_RECT = 1, SPRITE_KIND_GROUP = 2 };

// Property ids read and written by number.
enum SpriteProperty : int32_t {
  SPRITE_X = 0,
  SPRITE_Y,
  SPRITE_W,
  SPRITE_H,
  SPRITE_SCALE,
  SPRITE_ANGLE,
  SPRITE_PIVOTX,
  SPRITE_PIVOTY,
  SPRITE_OFFX,
  SPRITE_OFFY,
  SPRITE_COLOR,
  SPRITE_CX,
  SPRITE_CY,
  SPRITE_CW,
  SPRITE_CH,
  SPRITE_FRAME,
  SPRITE_FLAGS,
  SPRITE_NAME,
  SPRITE_USERDATA,
  SPRITE_CONTEXT,
  SPRITE_COLLIDE,
  SPRITE_VISIBLE,
  SPRITE_PARENT,
  SPRITE_ANISPEED,
  SPRITE_ANISTART,
  SPRITE_ANIEND,
  SPRITE_ANILOOPS,
  SPRITE_ANILOOPSTART,
  SPRITE_STOP,
  SPRITE_STOP_DYNAMICS,
  SPRITE_Z,
  SPRITE_TYPE,
  SPRITE_DEBUG,
  SPRITE_SCALEX,
  SPRITE_SCALEY,
  SPRITE_SCALEPX,
  SPRITE_SCALEPY,
  SPRITE_XF,
  SPRITE_YF,
  SPRITE_SCALEPOS,
  SPRITE_MANAGER,
  SPRITE_IGNORE_CAMERA,
  SPRITE_NUM_FRAMES,
  SPRITE_NUM_CHILDS,
  SPRITE_TEX,
  SPRITE_CLIP_CHILDREN,
  SPRITE_CLIP_WITH_SCREEN,
  SPRITE_DRAW_CHILDREN,
  SPRITE_TEX_X,
  SPRITE_TEX_FILTER = 54,
  SPRITE_WF = 55,
  SPRITE_HF,
  SPRITE_SXF,
  SPRITE_SYF,
  SPRITE_CLIPX,
  SPRITE_CLIPY,
  SPRITE_CLIPW,
  SPRITE_CLIPH,
  SPRITE_CLIPPING,
  SPRITE_TMP_CLIPPING,
  SPRITE_CLIPPED,
  SPRITE_FILTER,
  SPRITE_AUTORELEASE_TEXTURES = 68,
  SPRITE_ONEFORALL_MOVE,
  SPRITE_COLLIDEF,
  SPRITE_VISIBLEF,
  SPRITE_STOPF,
  SPRITE_CXF,
  SPRITE_CYF,
  SPRITE_CWF,
  SPRITE_CHF,
  SPRITE_IGNORE_PARENT_POS,
  SPRITE_IGNORE_PARENT_ROT,
  SPRITE_IGNORE_PARENT_SCL,
  SPRITE_SETPROPERTY_LOCK,
  SPRITE_DEBUG_COLOR,
  SPRITE_IN_CAMERA,
  SPRITE_TEXTURE_MASK,
  SPRITE_ENABLE_TEXTURE_MASK,
  SPRITE_DYNAMICS_KIND,
  SPRITE_SCISSOR_X,
  SPRITE_SCISSOR_Y,
  SPRITE_SCISSOR_W,
  SPRITE_SCISSOR_H,
  SPRITE_TEXT,
  SPRITE_TEXT_FONT,
  SPRITE_TEXT_COLOR,
  SPRITE_TEXT_FLAGS,
  SPRITE_TEXT_OFFX,
  SPRITE_TEXT_OFFY,
  SPRITE_PARENT_CONTEXT,
  SPRITE_ANGLEF,
};

// Collision query flags.
enum SpriteCheck : uint32_t {
  SPRITE_CHECK_RECTS = 1,
  SPRITE_CHECK_SPRITES = 2,
  SPRITE_CHECK_GROUPS = 4,
  SPRITE_CHECK_ALL = 7,
  SPRITE_CHECK_TYPES = 8,
  SPRITE_CHECK_IGNORE_COLLIDE = 32,
  SPRITE_CHECK_REVERSE = 64,
};

struct SpriteRect {
  float x, y, w, h;
};

// One animation frame: a texture region drawn at an offset from the sprite.
struct SpriteFrame {
  SpriteFrame(QEN_Texture* texture, float x, float y, float w, float h) : texture(texture), x(x), y(y), w(w), h(h) {}
  ~SpriteFrame() { delete collision; }
  SpriteFrame(const SpriteFrame&) = delete;
  SpriteFrame& operator=(const SpriteFrame&) = delete;

  const SpriteRect* GetCollisionRect() const { return collision; }
  // Null frees the rectangle.
  void SetCollisionRect(const SpriteRect* rect);
  float GetCollisionX() const { return collision ? collision->x : 0.0f; }
  float GetCollisionY() const { return collision ? collision->y : 0.0f; }
  float GetCollisionW() const { return collision ? collision->w : w; }
  float GetCollisionH() const { return collision ? collision->h : h; }
  void SetCollisionX(float v) { EnsureCollision()->x = v; }
  void SetCollisionY(float v) { EnsureCollision()->y = v; }
  void SetCollisionW(float v) { EnsureCollision()->w = v; }
  void SetCollisionH(float v) { EnsureCollision()->h = v; }

  SpriteRect* collision = nullptr;  // owned
  float left = 0.0f, top = 0.0f, right = 1.0f, bottom = 1.0f;
  QEN_Texture* texture;
  float x, y, w, h;

 private:
  SpriteRect* EnsureCollision();
};

struct SpriteBlurTrail {
  static constexpr uint32_t kEntries = 16;
  struct Entry {
    float x, y, angle;
  };
  Entry entries[kEntries] = {};
  float period = 0.0f;
  float timer = 0.0f;
  uint32_t capacity = 1;
  uint32_t count = 0;
};

// A sprite's motion controller (physics or scripted motion).
class SpriteDynamics {
 public:
  explicit SpriteDynamics(uint32_t kind) : kind(kind) {}
  virtual ~SpriteDynamics() = default;
  virtual void Update(Sprite* sprite) = 0;
  virtual void SetPaused(bool paused) = 0;
  virtual void Reset() = 0;
  // The body a physics controller drives; joints are built on it.
  virtual Phy2DBody* PhysicsBody() { return nullptr; }
  uint32_t kind;
};

// A rectangle query over sprites. The limit counts down in place.
struct SpriteCollisionQuery {
  float x = 0.0f, y = 0.0f, w = 0.0f, h = 0.0f;
  float angle = 0.0f, pivot_x = 0.0f, pivot_y = 0.0f;
  int32_t limit = 0;
  std::vector<Sprite*>* results = nullptr;
  uint32_t flags = SPRITE_CHECK_ALL;
  uint32_t type_mask = 0;
  // (key, expected) pairs, or null.
  const QEN_ScriptList* conditions = nullptr;
};

class Sprite {
 public:
  static constexpr int kFunctionSlots = 2;
  static constexpr int kMoveSlot = 0;
  static constexpr int kDrawSlot = 1;

  explicit Sprite(const QEN_String& name);
  ~Sprite();
  Sprite(const Sprite&) = delete;
  Sprite& operator=(const Sprite&) = delete;

  bool Init();
  // The only way a live sprite ends: it waits in a pending-delete list.
  void Release();
  void Dispose();
  void Copy(Sprite* src);

  // --- Frames and animation
  SpriteFrame* AddFrame(QEN_Texture* texture, float x, float y, float w, float h, uint32_t index);
  void RemoveFrame(SpriteFrame* frame);
  SpriteFrame* GetFrame(uint32_t index) const { return frames[index]; }
  uint32_t FrameCount() const { return static_cast<uint32_t>(frames.size()); }
  void SetFrameTexture(SpriteFrame* frame, QEN_Texture* texture);
  void ClearFrames();
  void SetFrame(uint32_t index);
  void SetAnimation(uint32_t start, uint32_t end, uint32_t loop_start);

  // --- Tree and order
  void AddChild(Sprite* child);
  void RemoveChild(Sprite* child);
  void Unparent();
  bool ChangeChildOrder(Sprite* sprite1, Sprite* sprite2, bool after);
  void SetZ(float z);
  SpriteManager* GetManager() const;
  void SetFlagsDeep(uint32_t bits);
  void ClearFlagsDeep(uint32_t bits);
  uint32_t CountChildren(uint32_t mask) const;
  // This sprite or one of its descendants (a parent must be neither).
  bool IsSelfOrDescendant(const Sprite* other) const;
  void RemoveFromMoveList();

  // --- Script functions: slot 0 moves (1 parameter), slot 1 draws (6).
  bool SetFunction(int slot, void* service, const QEN_String& name);
  QEN_ScriptContext* GetFunction(int slot) const;

  void SetTextureMask(QEN_Texture* texture);
  QEN_Texture* GetTextureMask() const;
  void SetBlur(uint32_t count, float period);

  void SetProperty(int32_t id, const QEN_ScriptValue& value);
  void GetProperty(int32_t id, QEN_ScriptValue& result) const;

  // --- Transform (sprite_transform.cpp)
  void UpdateTransform();
  void UpdateTransformTree();
  void UpdateDynamics();
  void UpdateCollision();
  void UpdateAngle();
  float GetCollisionX() const;
  float GetCollisionY() const;
  float GetCollisionW() const { return cw * sxf; }
  float GetCollisionH() const { return ch * syf; }
  float GetScaledWidth() const;
  float GetScaledHeight() const;
  float GetScaledPivotX() const { return pivot_x * sxf; }
  float GetScaledPivotY() const { return pivot_y * syf; }
  bool HasStateInChain(uint32_t bits) const;

  // --- Per frame (sprite_move.cpp, sprite_draw.cpp)
  void Move();
  void Draw();
  bool CheckVisibility();
  bool ContainsRect(float x, float y, float w, float h) const;
  void UpdateChildClips();

  // --- Collision (sprite_collision.cpp)
  bool CheckCollision(SpriteCollisionQuery* query);

  // --- Dynamics (sprite_motion.cpp, sprite_physics.cpp). A sprite has at
  // most one controller; enabling one kind deletes the other.
  bool EnableMotion();
  bool DisableDynamics();
  bool ResetDynamics();
  void SetMotionProperty(int32_t id, const QEN_ScriptValue& value);
  void GetMotionProperty(int32_t id, QEN_ScriptValue& result) const;
  bool EnablePhysics(int32_t type, float offset_x, float offset_y, const QEN_ScriptList* shapes);
  // The body of a physics controller, else null.
  Phy2DBody* GetPhysicsBody() const;
  void SetPhysicsProperty(int32_t id, const QEN_ScriptValue& value);
  void GetPhysicsProperty(int32_t id, QEN_ScriptValue& result) const;
  void ApplyPhysicsForce(float fx, float fy, float px, float py);
  void ApplyPhysicsForceToCenter(float fx, float fy);
  void ApplyPhysicsTorque(float torque);
  void ApplyPhysicsLinearImpulse(float ix, float iy, float px, float py);
  void ApplyPhysicsAngularImpulse(float impulse);
  void SetPhysicsCollision(int32_t fixture, int32_t mask, int32_t category);
  // Appends mask then category bits; nothing for a fixture the body lacks.
  void GetPhysicsCollision(int32_t fixture, QEN_ScriptList* list, QEN_ScriptContext* context) const;
  Phy2DSensor* AddPhysicsSensorRect(float x, float y, float w, float h, float angle);
  Phy2DSensor* AddPhysicsSensorCircle(float x, float y, float radius);
  // Null for an empty list.
  Phy2DSensor* AddPhysicsSensorPolygon(const QEN_ScriptList* points);
  void RemovePhysicsSensor(Phy2DSensor* sensor);
  // The sprites touching the sensor at the last step, a null handle for a
  // body no sprite owns; nothing without physics or for another body's sensor.
  void CheckPhysicsSensor(Phy2DSensor* sensor, QEN_ScriptList* list, QEN_ScriptContext* context);
  static void SetPhysicsSensorProperty(Phy2DSensor* sensor, int32_t id, const QEN_ScriptValue& value);
  static void GetPhysicsSensorProperty(Phy2DSensor* sensor, int32_t id, QEN_ScriptValue& result);
  Phy2DBodyJoint* AddPhysicsBodyJoint(uint32_t kind, float x, float y);
  void RemovePhysicsBodyJoint(Phy2DBodyJoint* joint);
  static void SetPhysicsBodyJointProperty(Phy2DBodyJoint* joint, int32_t id, const QEN_ScriptValue& value);
  static void GetPhysicsBodyJointProperty(Phy2DBodyJoint* joint, int32_t id, QEN_ScriptValue& result);

  bool Has(uint32_t bits) const { return (state & bits) != 0; }
  void SetState(uint32_t bits, bool on) { state = on ? (state | bits) : (state & ~bits); }
  EngineHandle Handle() const { return handle; }

  // Process-wide counters of Move and Draw calls.
  static uint64_t MoveCount();
  static uint64_t DrawCount();

  EngineHandle handle = 0;
  uint64_t type_mask = kSpriteTypeMask;
  SpriteDynamics* dynamics = nullptr;  // owned
  float xf = 0, yf = 0, wf = 0, hf = 0, sxf = 1, syf = 1;
  float collision_x = 0, collision_y = 0;
  float anglef = 0;
  SpriteManager* manager = nullptr;
  QEN_String name;
  uint32_t user_data = 0;
  QEN_ScriptContext* user_data_context = nullptr;
  QEN_ScriptContext* context = nullptr;
  Sprite* parent = nullptr;
  std::vector<Sprite*> children;
  float x = 0, y = 0, z = 0, off_x = 0, off_y = 0, w = 0, h = 0;
  float scale_x = 1, scale_y = 1, scale_px = 0, scale_py = 0;
  uint32_t type = 0;
  uint32_t kind = SPRITE_KIND_SPRITE;
  uint32_t state = 0;
  float cx = 0, cy = 0, cw = 0, ch = 0;
  float angle = 0, pivot_x = 0, pivot_y = 0;
  uint32_t color = 0xFFFFFFFFu;
  uint32_t flags = 0;
  SpriteFrame* current_frame = nullptr;
  float frame = 0;
  float ani_speed = 1;
  uint32_t ani_start = 0, ani_end = 0, ani_loop_start = 0, ani_loops = 0;
  std::vector<SpriteFrame*> frames;  // owned
  SpriteBlurTrail* blur = nullptr;   // owned
  float clip_x = 0, clip_y = 0, clip_w = -1, clip_h = -1;
  float work_clip_x = 0, work_clip_y = 0, work_clip_w = 1000000, work_clip_h = 1000000;
  uint32_t debug_color = 0xFFFFFF00u;
  QEN_Texture* texture_mask = nullptr;
  bool mask_enabled = false;
  int32_t scissor_x = 0, scissor_y = 0, scissor_w = 1000000, scissor_h = 1000000;
  QEN_Font* text_font = nullptr;
  QEN_String text;
  uint32_t text_color = 0xFFFFFFFFu;
  uint32_t text_flags = 0;
  float text_off_x = 0, text_off_y = 0;
  void* function_service[kFunctionSlots] = {nullptr, nullptr};
  // The manager whose move list holds it (IN_MOVE_LIST), or null.
  SpriteManager* move_list_owner = nullptr;
  QEN_ScriptObjectFunction* function[kFunctionSlots] = {nullptr, nullptr};

 private:
  friend class SpriteManager;
  void RefreshAfterWrite();
  void ClampFrame();
  void ReleaseTexture(QEN_Texture* texture) const;
  void CallDrawFunction(int stage, float sx, float sy, float sw, float sh);
  void MoveChildrenFromEnd();
};

// Reorders one list: sprite1 goes directly after (or before) sprite2; with no
// sprite2, to the end (after) or the front. False when a sprite is not in it.
bool SpriteList_ChangeOrder(std::vector<Sprite*>& list, Sprite* sprite1, Sprite* sprite2, bool after);
// Ascending by Z.
void SpriteList_SortByZ(std::vector<Sprite*>& list);

// Overlap with inclusive last pixels; on overlap (x, y, w, h) become the
// intersection with (cx, cy, cw, ch).
bool IntersectClipRect(float& x, float& y, float& w, float& h, float cx, float cy, float cw, float ch);
bool RectsOverlap(float x, float y, float w, float h, float x2, float y2, float w2, float h2);

// Frees the sprites a disposal orphaned that nobody re-homed or deleted; the
// end of the last sprite manager runs it.
void SpriteOrphans_FreeAll();

bool SpriteCollision_TestList(std::vector<Sprite*>& list, SpriteCollisionQuery* query);
bool SpriteCollision_TestCollidable(std::vector<Sprite*>& list, SpriteCollisionQuery* query);
bool SpriteCollision_TestSprite(Sprite* sprite, SpriteCollisionQuery* query);
// Starts a query over a list, choosing the walk by SPRITE_CHECK_IGNORE_COLLIDE.
bool SpriteCollision_Run(std::vector<Sprite*>& list, SpriteCollisionQuery* query);
