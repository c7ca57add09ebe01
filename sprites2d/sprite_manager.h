// The sprite manager: owns a population of sprites, moves them once per
// update and draws them once per draw with its own camera, frees released
// sprites at a safe point, and owns the 2-D physics worlds of its sprites.
// The game wraps it in a service (its Move, Draw and Destroy callbacks).
#pragma once
#include <cstdint>
#include <vector>

#include "foundation/core/handle_table.h"
#include "foundation/core/qen_string.h"
#include "sprites2d/phy2d_scene_manager.h"
#include "sprites2d/sprite.h"

class Phy2DBody;
class Phy2DJoint;
class QEN_ScriptList;
class QEN_ScriptValue;
class Render;

constexpr uint64_t kSpriteManagerTypeMask = 0x40400ull << 32;
// Joints made through a manager are held by scripts as handles.
constexpr uint64_t kSpriteJointTypeMask = (1ull << 1) | (1ull << 2);

enum SpriteManagerProperty : int32_t {
  SPRITEMANAGER_DEBUG = 0,
  SPRITEMANAGER_VISIBLE,
  SPRITEMANAGER_PRIORITY,
  SPRITEMANAGER_CAMERA_POSX,
  SPRITEMANAGER_CAMERA_POSY,
  SPRITEMANAGER_CAMERA_CLIPX,
  SPRITEMANAGER_CAMERA_CLIPY,
  SPRITEMANAGER_CAMERA_CLIPW,
  SPRITEMANAGER_CAMERA_CLIPH,
  SPRITEMANAGER_CAMERA_ZOOM,
  SPRITEMANAGER_NUM_SPRITES,
  SPRITEMANAGER_DRAW_X,
  SPRITEMANAGER_DRAW_Y,
  SPRITEMANAGER_DRAW_W,
  SPRITEMANAGER_DRAW_H,
  SPRITEMANAGER_DRAW_SCALE,
  SPRITEMANAGER_SCISSOR,
  SPRITEMANAGER_SCISSOR_X,
  SPRITEMANAGER_SCISSOR_Y,
  SPRITEMANAGER_SCISSOR_W,
  SPRITEMANAGER_SCISSOR_H,
};

enum SpriteManagerPhysicsProperty : int32_t {
  SPRITEMANAGER_PHYSICS_GRAVITY = 0,
  SPRITEMANAGER_PHYSICS_SCALE,
  SPRITEMANAGER_PHYSICS_STOP,
  SPRITEMANAGER_PHYSICS_FPS,
  SPRITEMANAGER_PHYSICS_DEBUG_RENDER_SCALE,
  SPRITEMANAGER_PHYSICS_DEBUG_RENDER_MODE3D,
};

enum SpritePhysicsJointType : int32_t {
  SPRITE_PHYSICS_JOINT_TYPE_DISTANCE = 1,
  SPRITE_PHYSICS_JOINT_TYPE_REVOLUTE,
  SPRITE_PHYSICS_JOINT_TYPE_PRISMATIC,
  SPRITE_PHYSICS_JOINT_TYPE_PULLEY,
  SPRITE_PHYSICS_JOINT_TYPE_GEAR,
  SPRITE_PHYSICS_JOINT_TYPE_MOUSE,
  SPRITE_PHYSICS_JOINT_TYPE_WHEEL,
  SPRITE_PHYSICS_JOINT_TYPE_WELD,
  SPRITE_PHYSICS_JOINT_TYPE_ROPE,
  SPRITE_PHYSICS_JOINT_TYPE_FRICTION,
};

class SpriteManager {
 public:
  SpriteManager();
  ~SpriteManager();
  SpriteManager(const SpriteManager&) = delete;
  SpriteManager& operator=(const SpriteManager&) = delete;

  // Service callbacks.
  void Init();
  void Move();
  void Draw();
  void Destroy();
  // A draw pass over the roots whose VISIBLEF is set only (a tile map's layers).
  void DrawVisibleRoots();

  Sprite* NewSprite(const QEN_String& name);
  Sprite* AddRect(const QEN_String& name, int32_t x, int32_t y, int32_t w, int32_t h);
  Sprite* AddGroup(const QEN_String& name, int32_t x, int32_t y, int32_t w, int32_t h);
  // False when it already is this manager's root.
  bool Adopt(Sprite* sprite);
  bool Detach(Sprite* sprite);
  bool RemoveSprite(Sprite* sprite, bool release_children);
  Sprite* FindSprite(const QEN_String& name) const;
  bool ChangeSpriteOrder(Sprite* sprite1, Sprite* sprite2, bool after);
  void SortSprites();
  bool Contains(const Sprite* sprite) const;
  uint32_t CountSprites(uint32_t mask) const;
  void RemoveAllSprites(bool release);
  bool CheckCollision(SpriteCollisionQuery* query);

  bool SetProperty(int32_t id, const QEN_ScriptValue& value);
  bool GetProperty(int32_t id, QEN_ScriptValue& result);

  void ResetPhysics() { physics_.ResetPhysics(); }
  bool SetPhysicsProperty(int32_t id, const QEN_ScriptValue& value);
  bool GetPhysicsProperty(int32_t id, QEN_ScriptValue& result);
  bool AddPhysicsEdges(const QEN_ScriptList& points, const QEN_ScriptList* options);
  Phy2DJoint* AddPhysicsJoint(int32_t type, const QEN_ScriptList& arguments);
  void RemovePhysicsJoint(Phy2DJoint* joint);
  void SetPhysicsJointProperty(Phy2DJoint* joint, int32_t id, const QEN_ScriptValue& value);
  void GetPhysicsJointProperty(Phy2DJoint* joint, int32_t id, QEN_ScriptValue& result);
  void DrawDebug(Render* render);

  // Move-list membership (IN_MOVE_LIST follows it).
  void AddToMoveList(Sprite* sprite);
  void RemoveFromMoveList(Sprite* sprite);
  void AddPending(Sprite* sprite) { pending_.push_back(sprite); }

  const std::vector<Sprite*>& Roots() const { return roots_; }
  std::vector<Sprite*>& Roots() { return roots_; }
  const std::vector<Sprite*>& MoveList() const { return move_list_; }
  const std::vector<Sprite*>& Pending() const { return pending_; }
  const std::vector<Phy2DBody*>& EdgeBodies() const { return edge_bodies_; }
  Phy2DSceneManager& Physics() { return physics_; }
  bool InMove() const { return in_move_ != 0; }
  bool InDraw() const { return in_draw_ != 0; }
  bool Destroyed() const { return destroyed_; }
  EngineHandle Handle() const { return handle_; }

  QEN_String name;
  uint64_t type_mask = kSpriteManagerTypeMask;
  bool debug = false;
  bool debug_3d = false;
  float camera_x = 0, camera_y = 0;
  float camera_clip_x = 0, camera_clip_y = 0, camera_clip_w = 0, camera_clip_h = 0;
  float zoom = 1;
  float draw_x = 0, draw_y = 0, draw_w = 0, draw_h = 0;
  float draw_scale = 1;
  bool scissor_enabled = false;
  int32_t scissor_x = 0, scissor_y = 0, scissor_w = 1000000, scissor_h = 1000000;
  // The service state when no game carries it.
  bool visible = true;
  int32_t priority = 0;
  // The game service that runs this manager, for the host.
  void* service = nullptr;

  float DrawFactor() const { return draw_scale * zoom; }

 private:
  static void FreeSprite(Sprite* sprite);
  void FreePending();
  void DrawPass(bool visible_only);
  // A Destroy asked for inside Move or Draw, once neither runs.
  void RunRequestedDestroy();

  EngineHandle handle_ = 0;
  std::vector<Sprite*> pending_;
  std::vector<Sprite*> roots_;
  std::vector<Sprite*> move_list_;
  Phy2DSceneManager physics_;
  std::vector<Phy2DBody*> edge_bodies_;
  // Depth of nested Moves: only the outermost frees the pending list.
  int in_move_ = 0;
  // Depth of nested Draws: neither frees nor destroys until it is back to 0.
  int in_draw_ = 0;
  bool destroy_requested_ = false;
  bool destroyed_ = false;
};

// Over every manager in order, the limit counted across them all.
bool SpriteManagers_CheckCollision(const std::vector<SpriteManager*>& managers, SpriteCollisionQuery* query);

// Reads a list of exactly two numbers; anything else reports on the console
// and leaves the point as it was.
bool ConvertValueToVector(const QEN_ScriptValue& value, float* x, float* y);

// Physics callbacks the manager installs.
void Phy2D_LogToEngine(const char* text);
void Phy2D_DrawDebugLine(float x1, float y1, float x2, float y2, const float* rgb);
void Phy2D_DrawDebugLine3D(float x1, float y1, float x2, float y2, const float* rgb);
