// Named scene folders for script tests and C++ tests alike: each fixture
// writes scene.obj, its meshes and kinematics and its object scripts into a
// folder. Script tests make them through the scene_fixture_writer tool from
// their <name>.fixtures hook.
#pragma once
#include <cmath>
#include <fstream>
#include <functional>
#include <map>
#include <string>

#include "tests/scene3d/scene_file_writer.h"

namespace s3files {

// An axis-aligned box with a face normal per side; `dummy` names a
// collision box when not empty.
inline MshModel FixtureBoxModel(const float lo[3], const float hi[3], const float diffuse[4],
                                const std::string& dummy) {
  MshModel m;
  MshMaterial mat;
  for (int i = 0; i < 4; ++i) mat.diffuse[i] = diffuse[i];
  m.materials = {mat};
  MshGroup group{1, {}, {}};
  for (int axis = 0; axis < 3; ++axis) {
    for (int side = 0; side < 2; ++side) {
      const int u = (axis + 1) % 3, v = (axis + 2) % 3;
      const int32_t base = static_cast<int32_t>(m.vertices.size());
      for (int corner = 0; corner < 4; ++corner) {
        MshVertex vert;
        vert.pos[axis] = side ? hi[axis] : lo[axis];
        vert.pos[u] = (corner == 1 || corner == 2) ? hi[u] : lo[u];
        vert.pos[v] = (corner >= 2) ? hi[v] : lo[v];
        vert.normal[0] = vert.normal[1] = vert.normal[2] = 0;
        vert.normal[axis] = side ? 1.0f : -1.0f;
        m.vertices.push_back(vert);
      }
      // Wound so the outside is the front on either side.
      const int32_t a = base, b = base + 1, c = base + 2, d = base + 3;
      if (side) {
        m.faces.push_back({a, b, c, 1}), m.faces.push_back({a, c, d, 1});
      } else {
        m.faces.push_back({a, c, b, 1}), m.faces.push_back({a, d, c, 1});
      }
    }
  }
  for (int32_t i = 0; i < static_cast<int32_t>(m.vertices.size()); ++i) group.vertices.push_back(i);
  for (const auto& f : m.faces) group.indices.insert(group.indices.end(), {f[0], f[1], f[2]});
  m.groups = {group};
  if (!dummy.empty()) {
    MshDummy d{dummy};
    for (int i = 0; i < 3; ++i) d.min[i] = lo[i], d.max[i] = hi[i];
    m.dummies = {d};
  }
  return m;
}

inline Bytes FixtureBox(const float lo[3], const float hi[3], const float diffuse[4], const std::string& dummy) {
  return WriteMsh(FixtureBoxModel(lo, hi, diffuse, dummy));
}

// A flat square floor at height z, facing up.
inline Bytes FixtureFloor(float half, float z) {
  MshModel m;
  m.materials = {MshMaterial{}};
  const float corners[4][2] = {{-half, -half}, {half, -half}, {half, half}, {-half, half}};
  for (const auto& c : corners) {
    MshVertex v;
    v.pos[0] = c[0], v.pos[1] = c[1], v.pos[2] = z;
    m.vertices.push_back(v);
  }
  m.faces = {{0, 1, 2, 1}, {0, 2, 3, 1}};
  m.groups = {{1, {0, 1, 2, 3}, {0, 1, 2, 0, 2, 3}}};
  return WriteMsh(m);
}

// A flat square floor of n x n cells at height z, facing up, of one colour;
// fixed-function lighting and fog work per vertex, so its cells show them.
inline Bytes FixtureFloorGrid(float half, float z, int32_t n, const float diffuse[4]) {
  MshModel m;
  m.materials = {MshMaterial{}};
  for (int i = 0; i < 4; ++i) m.materials[0].diffuse[i] = diffuse[i];
  MshGroup group{1, {}, {}};
  for (int32_t row = 0; row <= n; ++row) {
    for (int32_t column = 0; column <= n; ++column) {
      MshVertex v;
      v.pos[0] = -half + 2 * half * static_cast<float>(column) / static_cast<float>(n);
      v.pos[1] = -half + 2 * half * static_cast<float>(row) / static_cast<float>(n);
      v.pos[2] = z;
      group.vertices.push_back(static_cast<int32_t>(m.vertices.size()));
      m.vertices.push_back(v);
    }
  }
  for (int32_t row = 0; row < n; ++row) {
    for (int32_t column = 0; column < n; ++column) {
      const int32_t a = row * (n + 1) + column, b = a + 1, c = a + n + 2, d = a + n + 1;
      m.faces.push_back({a, b, c, 1}), m.faces.push_back({a, c, d, 1});
      group.indices.insert(group.indices.end(), {a, b, c, a, c, d});
    }
  }
  m.groups = {group};
  return WriteMsh(m);
}

inline ObjRecord FixtureRecord(const char* name, const char* script, float x, float y, float z) {
  ObjRecord r;
  r.name = name, r.script = script;
  r.pos[0] = x, r.pos[1] = y, r.pos[2] = z;
  // A zero minimum asks the loader for the mesh's own box.
  for (int i = 0; i < 3; ++i) r.min[i] = r.max[i] = 0;
  return r;
}

using FixtureFiles = std::map<std::string, Bytes>;

// "room": a 20 x 20 floor at height 0 with two crates (a collision box each),
// a tall pillar and a scripted walker of class 9 whose script names its mesh.
inline FixtureFiles RoomFixture() {
  FixtureFiles files;
  const float red[4] = {1, 0, 0, 1}, grey[4] = {0.5f, 0.5f, 0.5f, 1}, blue[4] = {0, 0, 1, 1};
  const float crate_lo[3] = {-0.5f, -0.5f, -0.5f}, crate_hi[3] = {0.5f, 0.5f, 0.5f};
  const float pillar_lo[3] = {-0.5f, -0.5f, -2}, pillar_hi[3] = {0.5f, 0.5f, 2};
  files["floor.msh"] = FixtureFloor(10, 0);
  files["box.msh"] = FixtureBox(crate_lo, crate_hi, red, "box");
  files["pillar.msh"] = FixtureBox(pillar_lo, pillar_hi, grey, "");
  files["walker.msh"] = FixtureBox(crate_lo, crate_hi, blue, "");
  const char* walker = R"(class Walker {
  properties:
    classId : int = 9;
    mesh = ["walker.msh"];
  state "Initial" { }
}
)";
  SceneObjModel m;
  m.records = {FixtureRecord("crate", "@box", 2, 0, 0.5f), FixtureRecord("crate2", "@box", -3, 4, 0.5f),
               FixtureRecord("pillar", "", 0, -5, 2), FixtureRecord("walker", walker, 5, 5, 0.5f)};
  files["scene.obj"] = WriteSceneObj(m);
  return files;
}

// "hall": a door at the origin, a lamp at (3, 4, 12) and a scripted guard at
// (3, 4, 0) whose SceneObj script keeps two properties of its own, counts its
// moves in the first and runs the state "Initial".
inline FixtureFiles HallFixture() {
  FixtureFiles files;
  const float grey[4] = {0.5f, 0.5f, 0.5f, 1}, blue[4] = {0, 0, 1, 1};
  const float lo[3] = {-0.5f, -0.5f, -0.5f}, hi[3] = {0.5f, 0.5f, 0.5f};
  files["box.msh"] = FixtureBox(lo, hi, grey, "");
  files["guard.msh"] = FixtureBox(lo, hi, blue, "");
  const char* guard = R"(class Guard<SceneObj> {
  properties:
    alert = 3;
    route = "east";
  function Move() { alert = alert + 1; }
  state "Initial" { }
}
)";
  SceneObjModel m;
  m.records = {FixtureRecord("door", "@box", 0, 0, 0), FixtureRecord("lamp", "@box", 3, 4, 12),
               FixtureRecord("guard", guard, 3, 4, 0)};
  files["scene.obj"] = WriteSceneObj(m);
  return files;
}

inline MshDummy FixtureDummy(const char* name, float x, float y, float z) {
  MshDummy d;
  d.name = name;
  d.pos[0] = x, d.pos[1] = y, d.pos[2] = z;
  return d;
}

// "rig": a skinned box (every vertex on bone "spine") with two own dummies,
// "grip" at (1, 0, 0) with the box (-1, -1, -1)-(1, 2, 3) and "sight", and
// three on the bone, "neck", "head" and "crown"; drawn by "rig" at the
// origin and "twin" at (10, 0, 0).
inline FixtureFiles RigFixture() {
  FixtureFiles files;
  const float grey[4] = {0.5f, 0.5f, 0.5f, 1};
  const float lo[3] = {-0.5f, -0.5f, -0.5f}, hi[3] = {0.5f, 0.5f, 0.5f};
  MshModel m = FixtureBoxModel(lo, hi, grey, "");
  for (MshVertex& v : m.vertices) v.weights = {{0, 1.0f}};
  MshDummy grip = FixtureDummy("grip", 1, 0, 0);
  const float grip_lo[3] = {-1, -1, -1}, grip_hi[3] = {1, 2, 3};
  for (int i = 0; i < 3; ++i) grip.min[i] = grip_lo[i], grip.max[i] = grip_hi[i];
  m.dummies = {grip, FixtureDummy("sight", 0, 0, 2)};
  MshBone spine;
  spine.name = "spine";
  spine.dummies = {FixtureDummy("neck", 0, 0, 1), FixtureDummy("head", 0, 0, 3), FixtureDummy("crown", 0, 0, 4)};
  m.bones = {spine};
  files["rig.msh"] = WriteMsh(m);
  SceneObjModel scene;
  scene.records = {FixtureRecord("rig", "@rig", 0, 0, 0), FixtureRecord("twin", "@rig", 10, 0, 0)};
  files["scene.obj"] = WriteSceneObj(scene);
  return files;
}

// "dancer": a dancer whose box mesh is skinned to two bones (the lower half
// to "hip", the upper to "arm"), with two kinematics of two bones ("walk",
// frames 0 to 8, "wave", 0 to 4) and one of a single bone ("odd"), and a
// lamp with the plain box.
inline FixtureFiles DancerFixture() {
  FixtureFiles files;
  const float grey[4] = {0.5f, 0.5f, 0.5f, 1};
  const float lo[3] = {-0.5f, -0.5f, 0}, hi[3] = {0.5f, 0.5f, 2};
  files["box.msh"] = FixtureBox(lo, hi, grey, "");
  MshModel rig = FixtureBoxModel(lo, hi, grey, "");
  MshBone hip, arm;
  hip.name = "hip", arm.name = "arm";
  arm.pos[2] = 1;
  rig.bones = {hip, arm};
  for (MshVertex& v : rig.vertices) v.weights = {{v.pos[2] > 1 ? 1 : 0, 1.0f}};
  files["rig.msh"] = WriteMsh(rig);
  // One key a frame from 0 to `last`, the arm rising by `lift` a frame.
  const auto kin = [](size_t bones, float lift, int32_t last) {
    KinModel k;
    k.first = 0, k.last = last;
    for (size_t b = 0; b < bones; ++b) {
      KinBone bone;
      bone.name = b ? "arm" : "hip", bone.parent = b ? 0 : -1;
      bone.keys.resize(static_cast<size_t>(last) + 1);
      for (int32_t f = 0; b && f <= last; ++f) bone.keys[static_cast<size_t>(f)].pos[2] = lift * static_cast<float>(f);
      k.bones.push_back(bone);
    }
    return WriteKin(k);
  };
  files["walk.kin"] = kin(2, 1, 8);
  files["wave.kin"] = kin(2, 2, 4);
  files["odd.kin"] = kin(1, 1, 1);
  SceneObjModel m;
  m.records = {FixtureRecord("dancer", "@rig", 0, 0, 0), FixtureRecord("lamp", "@box", 3, 0, 0)};
  files["scene.obj"] = WriteSceneObj(m);
  return files;
}

// "pond": a water object of class 11 over the box (-8, -4, 0)-(8, 4, 1) at
// the origin, a 4 x 4 grid (level 2) whose level is 0.5 up, so each cell is
// 4 units along x and 2 along y; and a crate at (20, 0, 0.5).
inline FixtureFiles PondFixture() {
  FixtureFiles files;
  const float grey[4] = {0.5f, 0.5f, 0.5f, 1};
  const float lo[3] = {-0.5f, -0.5f, -0.5f}, hi[3] = {0.5f, 0.5f, 0.5f};
  files["box.msh"] = FixtureBox(lo, hi, grey, "");
  const char* pond = R"(class Pond<Water> {
  properties:
    LOD = 2;
    HEIGHT = 0.5;
  state "Initial" { }
}
)";
  ObjRecord water = FixtureRecord("pond", pond, 0, 0, 0);
  const float box_lo[3] = {-8, -4, 0}, box_hi[3] = {8, 4, 1};
  for (int i = 0; i < 3; ++i) water.min[i] = box_lo[i], water.max[i] = box_hi[i];
  SceneObjModel m;
  m.records = {water, FixtureRecord("crate", "@box", 20, 0, 0.5f)};
  files["scene.obj"] = WriteSceneObj(m);
  return files;
}

// "puppet": a box skinned to a chain of three bones, "hip", "arm" (bound one
// unit up) and "hand", with one own dummy "socket" at (2, 0, 0) and one or two
// on each bone: "waist" at the hip, "elbow" where the arm's pivot stands and
// "fist" one unit beside it, "finger" at the hand. Kinematics of the chain:
// "stand" (frames 0 to 4, the arm at (0, 0, 2), the hand at (0, 0, 4)),
// "reach" (frames 0 to 2, the arm doubled in size, the hand rising a unit a
// frame) and "stub" of two bones. Drawn by "puppet" at the origin, "glove"
// (two bones) at (5, 0, 0), "cloak" (three bones, a dummy "hem" at the hand)
// at (0, 5, 0) and "lamp" (the plain box, no bones) at (3, 0, 0).
inline FixtureFiles PuppetFixture() {
  FixtureFiles files;
  const float grey[4] = {0.5f, 0.5f, 0.5f, 1};
  const float lo[3] = {-0.5f, -0.5f, 0}, hi[3] = {0.5f, 0.5f, 4};
  files["box.msh"] = FixtureBox(lo, hi, grey, "");
  const char* names[] = {"hip", "arm", "hand"};
  const auto skinned = [&](size_t bones) {
    MshModel m = FixtureBoxModel(lo, hi, grey, "");
    for (size_t b = 0; b < bones; ++b) {
      MshBone bone;
      bone.name = names[b];
      m.bones.push_back(bone);
    }
    for (MshVertex& v : m.vertices) v.weights = {{v.pos[2] > 2 ? static_cast<int32_t>(bones) - 1 : 0, 1.0f}};
    return m;
  };
  MshModel puppet = skinned(3);
  puppet.dummies = {FixtureDummy("socket", 2, 0, 0)};
  puppet.bones[0].dummies = {FixtureDummy("waist", 0, 0, 0)};
  puppet.bones[1].pos[2] = 1;
  puppet.bones[1].dummies = {FixtureDummy("elbow", 0, 0, -1), FixtureDummy("fist", 1, 0, -1)};
  puppet.bones[2].dummies = {FixtureDummy("finger", 0, 0, 0)};
  files["puppet.msh"] = WriteMsh(puppet);
  files["glove.msh"] = WriteMsh(skinned(2));
  MshModel cloak = skinned(3);
  cloak.bones[2].dummies = {FixtureDummy("hem", 0, 0, 0)};
  files["cloak.msh"] = WriteMsh(cloak);
  const auto kin = [&](size_t bones, int32_t last, float arm_scale, float hand_rise) {
    KinModel k;
    k.first = 0, k.last = last;
    for (size_t b = 0; b < bones; ++b) {
      KinBone bone;
      bone.name = names[b], bone.parent = static_cast<int32_t>(b) - 1;
      bone.keys.resize(static_cast<size_t>(last) + 1);
      for (int32_t f = 0; f <= last; ++f) {
        KinKey& key = bone.keys[static_cast<size_t>(f)];
        if (b == 1) key.pos[2] = 2, key.scale[0] = key.scale[1] = key.scale[2] = arm_scale;
        if (b == 2) key.pos[2] = 4 + hand_rise * static_cast<float>(f);
      }
      k.bones.push_back(bone);
    }
    return WriteKin(k);
  };
  files["stand.kin"] = kin(3, 4, 1, 0);
  files["reach.kin"] = kin(3, 2, 2, 1);
  files["stub.kin"] = kin(2, 1, 1, 0);
  SceneObjModel m;
  m.records = {FixtureRecord("puppet", "@puppet", 0, 0, 0), FixtureRecord("glove", "@glove", 5, 0, 0),
               FixtureRecord("cloak", "@cloak", 0, 5, 0), FixtureRecord("lamp", "@box", 3, 0, 0)};
  files["scene.obj"] = WriteSceneObj(m);
  return files;
}

// "track": a 100 x 100 floor at height 0, a crate at (20, 0, 0.5) with a
// collision box, a scripted lamp at (1, 2, 30), and the scene's routes: frames 0 to 100, one key a frame,
// "road" running (f, 0, 3) with no turn and "bend" standing at (0, 10, 7)
// turned by f / 100 of a quarter turn about z.
inline FixtureFiles TrackFixture() {
  FixtureFiles files;
  const float red[4] = {1, 0, 0, 1};
  const float lo[3] = {-0.5f, -0.5f, -0.5f}, hi[3] = {0.5f, 0.5f, 0.5f};
  files["floor.msh"] = FixtureFloor(50, 0);
  files["box.msh"] = FixtureBox(lo, hi, red, "box");
  AniModel routes;
  routes.first = 0, routes.last = 100;
  AniTrackRows road{"road", {}}, bend{"bend", {}};
  for (int32_t f = 0; f <= 100; ++f) {
    AniKeyRow r;
    r.frame = f;
    r.pos[0] = static_cast<float>(f), r.pos[2] = 3;
    road.keys.push_back(r);
    AniKeyRow b;
    b.frame = f;
    b.pos[1] = 10, b.pos[2] = 7;
    const float half = 0.5f * 1.5707963f * static_cast<float>(f) / 100.0f;
    b.rot[2] = std::sin(half), b.rot[3] = std::cos(half);
    bend.keys.push_back(b);
  }
  routes.tracks = {road, bend};
  files["routes.ani"] = WriteAniPack(routes);
  // The lamp's script sets its own and its base's properties when it starts.
  const char* lamp = R"(class Lamp<Light> {
  function Init() {
    DebugLog("lamp starts at", POSX, POSY, POSZ, "record", SceneObj_GetPos(this));
    POSX = 4;
    DSTZ = -3;
    RADIUS = 12.5;
    AMBIENT = 0x80402010;
    TYPE = LIGHT_TYPE_SPOT;
    mainLight = true;
    DebugLog("lamp", POSX, DSTZ, RADIUS, AMBIENT, TYPE, mainLight, "record", SceneObj_GetPos(this), "base", name);
  }
  state "Initial" { }
}
)";
  SceneObjModel m;
  m.records = {FixtureRecord("crate", "@box", 20, 0, 0.5f), FixtureRecord("lamp", lamp, 1, 2, 30)};
  files["scene.obj"] = WriteSceneObj(m);
  return files;
}

// "gallery": two statues, "left" at (-2, 0, 0) and "right" at (2, 0, 0),
// sharing statue.msh, whose material "Stone" (the sides) and "Gold" (top and
// bottom) have one diffuse layer each; and a "plinth" whose mesh file is
// missing.
inline FixtureFiles GalleryFixture() {
  FixtureFiles files;
  const float grey[4] = {0.5f, 0.5f, 0.5f, 1};
  const float lo[3] = {-0.5f, -0.5f, -0.5f}, hi[3] = {0.5f, 0.5f, 0.5f};
  MshModel m = FixtureBoxModel(lo, hi, grey, "");
  MshMaterial stone = m.materials[0];
  stone.name = "Stone";
  stone.maps = {MapChunk{2, {MapEntry{}}}};
  MshMaterial gold = stone;
  gold.name = "Gold";
  gold.diffuse[2] = 0;
  m.materials = {stone, gold};
  // Faces 8 to 11 are the two sides across z.
  MshGroup sides{1, m.groups[0].vertices, {}}, caps{2, m.groups[0].vertices, {}};
  for (size_t i = 0; i < m.faces.size(); ++i) {
    m.faces[i][3] = i >= 8 ? 2 : 1;
    auto& indices = (i >= 8 ? caps : sides).indices;
    indices.insert(indices.end(), {m.faces[i][0], m.faces[i][1], m.faces[i][2]});
  }
  m.groups = {sides, caps};
  files["statue.msh"] = WriteMsh(m);
  SceneObjModel scene;
  scene.records = {FixtureRecord("left", "@statue", -2, 0, 0), FixtureRecord("right", "@statue", 2, 0, 0),
                   FixtureRecord("plinth", "@plinth", 0, 3, 0)};
  files["scene.obj"] = WriteSceneObj(scene);
  return files;
}

// Appends `part` to `model` with every face and group on material number
// `material`.
inline void FixtureMerge(MshModel* model, const MshModel& part, int32_t material) {
  const auto base = static_cast<int32_t>(model->vertices.size());
  model->vertices.insert(model->vertices.end(), part.vertices.begin(), part.vertices.end());
  for (auto f : part.faces) model->faces.push_back({f[0] + base, f[1] + base, f[2] + base, material});
  for (MshGroup g : part.groups) {
    g.material = material;
    // Indices count within the group's own vertex list.
    for (int32_t& v : g.vertices) v += base;
    model->groups.push_back(g);
  }
}

// "tower": a tower of three LODs (near "tower.msh" up to 20, "tower_mid.msh"
// up to 60, then "tower_far.msh") at the origin and a crate at (5, 0, 0.5).
// The near mesh stacks a stone block (-1, -1, 0)-(1, 1, 2) under a glass cap
// (-0.5, -0.5, 2)-(0.5, 0.5, 3), each of its own material, with the dummy
// "base" around the block and then "cap" around the cap; the middle mesh is
// the box (-1, -1, 0)-(1, 1, 3) with the dummy "shell", the far one a flat
// box (-2, -2, 0)-(2, 2, 1) without dummies.
inline FixtureFiles TowerFixture() {
  FixtureFiles files;
  const float stone[4] = {0.5f, 0.5f, 0.5f, 1}, glass[4] = {0.5f, 0.75f, 1, 1}, red[4] = {1, 0, 0, 1};
  const float block_lo[3] = {-1, -1, 0}, block_hi[3] = {1, 1, 2};
  const float cap_lo[3] = {-0.5f, -0.5f, 2}, cap_hi[3] = {0.5f, 0.5f, 3};
  const float shell_lo[3] = {-1, -1, 0}, shell_hi[3] = {1, 1, 3};
  MshModel near;
  near.materials = FixtureBoxModel(block_lo, block_hi, stone, "").materials;
  near.materials.push_back(FixtureBoxModel(cap_lo, cap_hi, glass, "").materials[0]);
  near.materials[0].name = "stone", near.materials[1].name = "glass";
  FixtureMerge(&near, FixtureBoxModel(block_lo, block_hi, stone, ""), 1);
  FixtureMerge(&near, FixtureBoxModel(cap_lo, cap_hi, glass, ""), 2);
  MshDummy base = FixtureDummy("base", 0, 0, 1), cap = FixtureDummy("cap", 0, 0, 2.5f);
  for (int i = 0; i < 3; ++i) cap.min[i] = -0.5f, cap.max[i] = 0.5f;
  near.dummies = {base, cap};
  files["tower.msh"] = WriteMsh(near);
  MshModel mid = FixtureBoxModel(shell_lo, shell_hi, stone, "");
  MshDummy shell = FixtureDummy("shell", 0, 0, 1.5f);
  shell.min[2] = -1.5f, shell.max[2] = 1.5f;
  mid.dummies = {shell};
  files["tower_mid.msh"] = WriteMsh(mid);
  const float flat_lo[3] = {-2, -2, 0}, flat_hi[3] = {2, 2, 1};
  files["tower_far.msh"] = FixtureBox(flat_lo, flat_hi, stone, "");
  const float crate_lo[3] = {-0.5f, -0.5f, -0.5f}, crate_hi[3] = {0.5f, 0.5f, 0.5f};
  files["box.msh"] = FixtureBox(crate_lo, crate_hi, red, "");
  const char* tower = R"(class Tower {
  properties:
    mesh = ["tower.msh", 20.0, "tower_mid.msh", 60.0, "tower_far.msh"];
  state "Initial" { }
}
)";
  SceneObjModel m;
  m.records = {FixtureRecord("tower", tower, 0, 0, 0), FixtureRecord("crate", "@box", 5, 0, 0.5f)};
  files["scene.obj"] = WriteSceneObj(m);
  return files;
}

// "shapes": loose meshes and no scene. "pair.msh": a triangle (0, 0, 0),
// (2, 0, 0), (0, 2, 0) in group 0 on material "Red" and a quad (4, 0, 1) to
// (6, 2, 1) in group 1 on "Blue"; every vertex with the normal (1, 0, 0),
// the colour (1, 0.5, 0, 1) and two coordinate sets, (x / 10, y / 10) and
// (vertex number, 0.5); "Red" has two diffuse entries, "Blue" none; the
// dummies "tip" and "heel". "pair_up.msh" is the same shape 3 units up,
// "single.msh" the triangle alone, "block.msh" the box (2, 2, 2)-(4, 6, 8).
inline FixtureFiles ShapesFixture() {
  FixtureFiles files;
  const auto pair = [](float lift) {
    MshModel m;
    MshMaterial red, blue;
    red.name = "Red", blue.name = "Blue";
    red.maps = {MapChunk{2, {MapEntry{1, 1, -1}, MapEntry{2, 2, -1}}}};
    m.materials = {red, blue};
    m.vertexFlags = 1;
    m.sets = 2;
    const float corners[7][3] = {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {4, 0, 1}, {6, 0, 1}, {6, 2, 1}, {4, 2, 1}};
    for (int i = 0; i < 7; ++i) {
      MshVertex v;
      for (int k = 0; k < 3; ++k) v.pos[k] = corners[i][k] + (k == 2 ? lift : 0.0f);
      v.normal[0] = 1, v.normal[1] = 0, v.normal[2] = 0;
      v.rgba[0] = 1, v.rgba[1] = 0.5f, v.rgba[2] = 0, v.rgba[3] = 1;
      v.uv = {corners[i][0] / 10, corners[i][1] / 10, static_cast<float>(i), 0.5f};
      m.vertices.push_back(v);
    }
    m.faces = {{0, 1, 2, 1}, {3, 4, 5, 2}, {3, 5, 6, 2}};
    m.groups = {{1, {0, 1, 2}, {0, 1, 2}}, {2, {3, 4, 5, 6}, {0, 1, 2, 0, 2, 3}}};
    m.dummies = {FixtureDummy("tip", 0, 2, 0), FixtureDummy("heel", 4, 0, 1)};
    return m;
  };
  files["pair.msh"] = WriteMsh(pair(0));
  files["pair_up.msh"] = WriteMsh(pair(3));
  MshModel single = pair(0);
  single.vertices.resize(3);
  single.faces.resize(1);
  single.groups.resize(1);
  files["single.msh"] = WriteMsh(single);
  const float grey[4] = {0.5f, 0.5f, 0.5f, 1};
  const float lo[3] = {2, 2, 2}, hi[3] = {4, 6, 8};
  files["block.msh"] = FixtureBox(lo, hi, grey, "");
  return files;
}

// A 16 x 16 32-bit TGA (top row first): a soft disc of the colour, opaque
// at the centre and clear at the rim.
inline Bytes FixtureFlareTga(uint8_t r, uint8_t g, uint8_t b) {
  Bytes out = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 16, 0, 16, 0, 32, 0x28};
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      const float dx = (static_cast<float>(x) - 7.5f) / 8.0f, dy = (static_cast<float>(y) - 7.5f) / 8.0f;
      const float fall = 1.0f - std::sqrt(dx * dx + dy * dy);
      const auto alpha = static_cast<uint8_t>(fall > 0 ? fall * 255.0f : 0.0f);
      out.insert(out.end(), {b, g, r, alpha});
    }
  }
  return out;
}

// "vista": an outdoor view. A 300 x 300 green floor of 12 x 12 cells
// ("floor.msh") at height 0; a sky backdrop ("sky.msh", vertex colours from deep blue at the top to
// pale at the horizon) 400 units along y; a red crate (2 units) at
// (-5, -12, 1), a grey pillar (2 x 2 x 8) at (6, 10, 4), a yellow hut
// (8 x 8 x 6) at (25, 50, 3) and a blue tower (6 x 6 x 20) at (-20, 80, 10);
// the lights "MainLight" at (-30, 200, 50) and "fill" at (0, -40, 20)
// (class Light scripts; their colours are the game's to set); and the seven
// lens flare textures lens01.tga to lens05.tga as soft discs of distinct
// colours.
inline FixtureFiles VistaFixture() {
  FixtureFiles files;
  const float green[4] = {0.35f, 0.6f, 0.3f, 1}, red[4] = {0.9f, 0.15f, 0.1f, 1}, grey[4] = {0.6f, 0.6f, 0.6f, 1};
  const float yellow[4] = {0.9f, 0.8f, 0.2f, 1}, blue[4] = {0.2f, 0.3f, 0.9f, 1};
  files["floor.msh"] = FixtureFloorGrid(150, 0, 12, green);
  MshModel sky;
  sky.materials = {MshMaterial{}};
  sky.vertexFlags = 1;
  const float corners[4][3] = {{-600, 400, -100}, {600, 400, -100}, {600, 400, 400}, {-600, 400, 400}};
  for (const auto& c : corners) {
    MshVertex v;
    v.pos[0] = c[0], v.pos[1] = c[1], v.pos[2] = c[2];
    v.normal[0] = 0, v.normal[1] = -1, v.normal[2] = 0;
    const bool top = c[2] > 0;
    v.rgba[0] = top ? 0.1f : 0.75f, v.rgba[1] = top ? 0.2f : 0.85f, v.rgba[2] = top ? 0.6f : 0.95f, v.rgba[3] = 1;
    sky.vertices.push_back(v);
  }
  // Both windings: seen from either side whatever the cull mode.
  sky.faces = {{0, 1, 2, 1}, {0, 2, 3, 1}, {0, 2, 1, 1}, {0, 3, 2, 1}};
  sky.groups = {{1, {0, 1, 2, 3}, {0, 1, 2, 0, 2, 3, 0, 2, 1, 0, 3, 2}}};
  files["sky.msh"] = WriteMsh(sky);
  const auto box = [](float x, float y, float z, const float* colour) {
    const float lo[3] = {-x / 2, -y / 2, -z / 2}, hi[3] = {x / 2, y / 2, z / 2};
    return FixtureBox(lo, hi, colour, "");
  };
  files["crate.msh"] = box(2, 2, 2, red);
  files["pillar.msh"] = box(2, 2, 8, grey);
  files["hut.msh"] = box(8, 8, 6, yellow);
  files["tower.msh"] = box(6, 6, 20, blue);
  const uint8_t flares[5][3] = {{255, 200, 120}, {120, 200, 255}, {255, 120, 220}, {160, 255, 140}, {255, 255, 255}};
  for (int i = 0; i < 5; ++i)
    files["lens0" + std::to_string(i + 1) + ".tga"] = FixtureFlareTga(flares[i][0], flares[i][1], flares[i][2]);
  const char* lamp = "class Lamp<Light> { state \"Initial\" { } }";
  SceneObjModel m;
  m.records = {FixtureRecord("crate", "@crate", -5, -12, 1),   FixtureRecord("pillar", "@pillar", 6, 10, 4),
               FixtureRecord("hut", "@hut", 25, 50, 3),        FixtureRecord("tower", "@tower", -20, 80, 10),
               FixtureRecord("MainLight", lamp, -30, 200, 50), FixtureRecord("fill", lamp, 0, -40, 20)};
  files["scene.obj"] = WriteSceneObj(m);
  return files;
}

inline const std::map<std::string, std::function<FixtureFiles()>>& SceneFixtures() {
  static const std::map<std::string, std::function<FixtureFiles()>> fixtures = {
      {"room", RoomFixture},   {"hall", HallFixture},     {"rig", RigFixture},     {"dancer", DancerFixture},
      {"pond", PondFixture},   {"puppet", PuppetFixture}, {"track", TrackFixture}, {"gallery", GalleryFixture},
      {"tower", TowerFixture}, {"shapes", ShapesFixture}, {"vista", VistaFixture},
  };
  return fixtures;
}

// Writes the named fixture into `folder` (which must exist); false for an
// unknown name or a file that cannot be written.
inline bool WriteSceneFixture(const std::string& name, const std::string& folder) {
  const auto found = SceneFixtures().find(name);
  if (found == SceneFixtures().end()) return false;
  for (const auto& [file, bytes] : found->second()) {
    std::ofstream out(folder + "/" + file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) return false;
  }
  return true;
}

}  // namespace s3files
