// Writes the seeds that come from the engine's own writers: .cbb and Pletter
// streams, token caches and compiled class files of the script corpus, value
// records, shader containers, pictures from the PCX, TGA, PNG and JPEG
// writers, MSH and KIN files from the mesh tests' file writer and animation
// packs and scene files from the scene tests' one. Usage: seed_writer <seeds folder> <script corpus folder>; each
// target's seeds go to <seeds folder>/<target>/. Run by make_seeds.sh.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "foundation/codecs/cbb.h"
#include "foundation/codecs/pletter.h"
#include "image/texture_io.h"
#include "platform/gfx/shader.h"
#include "script/runtime/qen_script_object_property.h"
#include "script/runtime/qen_script_value.h"
#include "tests/fuzz/script_fuzz_support.h"
#include "tests/scene3d/model_file_writer.h"
#include "tests/scene3d/scene_file_writer.h"

namespace fs = std::filesystem;

namespace {

fs::path g_out;

void Put(const std::string& target, const std::string& name, const std::vector<uint8_t>& bytes) {
  fs::create_directories(g_out / target);
  std::ofstream(g_out / target / name, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<uint8_t> ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// What a writer put into a memory File: the bytes up to its position.
std::vector<uint8_t> Written(File& file, std::vector<uint8_t>& room) {
  int64_t end = file.Tell();
  return std::vector<uint8_t>(room.begin(), room.begin() + (end > 0 ? end : 0));
}

void WritePackedStreams(const std::vector<std::vector<uint8_t>>& texts) {
  int i = 0;
  for (const auto& text : texts) {
    if (text.size() < 8 || i >= 40) continue;
    std::vector<uint8_t> packed(text.size() * 2 + 64);
    int n = CbbPackBuffer(text.data(), static_cast<uint32_t>(text.size()), packed.data(),
                          static_cast<uint32_t>(packed.size()));
    // The target's first byte is the room it unpacks into, in 256-byte steps.
    if (n > 0) {
      std::vector<uint8_t> seed{static_cast<uint8_t>(std::min<size_t>(255, text.size() / 256 + 1))};
      seed.insert(seed.end(), packed.begin(), packed.begin() + n);
      Put("cbb_fuzzer", "script" + std::to_string(i), seed);
    }
    n = PletterPack(text.data(), static_cast<uint32_t>(text.size()), packed.data(),
                    static_cast<uint32_t>(packed.size()));
    if (n > 0) {
      std::vector<uint8_t> seed{static_cast<uint8_t>(std::min<size_t>(255, text.size() / 256 + 1))};
      seed.insert(seed.end(), packed.begin(), packed.begin() + n);
      Put("pletter_fuzzer", "script" + std::to_string(i), seed);
    }
    ++i;
  }
}

// Compiles each script with the token cache writer on; the cache (unpacked,
// as the target takes it) and the class file of what compiles are seeds.
void WriteScriptForms(const std::vector<std::vector<uint8_t>>& texts) {
  int i = 0;
  for (const auto& text : texts) {
    if (i >= 60) break;
    FuzzScript script;
    script.files["main.pi"].assign(text.begin(), text.end());
    script.Init();
    script.SetTokenCacheWriter(true);
    g_steps = kStepBudget;
    ScriptHostTables tables;
    SetScriptHostTables(&tables);
    std::error_code ignored;
    fs::remove("main.pi.pic", ignored);
    QEN_ScriptObject* compiled = script.CompileFile(QEN_String(), QEN_String("main.pi"));
    if (compiled) {
      std::vector<uint8_t> pic = ReadAll("main.pi.pic");
      if (pic.size() > 12) {
        uint32_t length = pic[8] | pic[9] << 8 | pic[10] << 16 | static_cast<uint32_t>(pic[11]) << 24;
        std::vector<uint8_t> payload(length);
        if (length && CbbDepack(payload.data(), length, pic.data() + 4, static_cast<uint32_t>(pic.size() - 4), true))
          Put("token_cache_fuzzer", "script" + std::to_string(i), payload);
      }
      std::vector<uint8_t> room(1 << 20);
      File out;
      out.OpenMemory(room.data(), static_cast<uint32_t>(room.size()), 0, true);
      compiled->Save(out);
      Put("class_file_fuzzer", "script" + std::to_string(i), Written(out, room));
      // Its properties' values as value records.
      std::vector<uint8_t> values_room(1 << 16);
      File values;
      values.OpenMemory(values_room.data(), static_cast<uint32_t>(values_room.size()), 0, true);
      for (uint16_t p = 0; p < 16; ++p)
        if (QEN_ScriptObjectProperty* property = compiled->GetProperty(p))
          property->QEN_ScriptValue::Save(values, compiled);
      std::vector<uint8_t> records = Written(values, values_room);
      if (!records.empty()) Put("value_record_fuzzer", "script" + std::to_string(i), records);
      QEN_ScriptObject::ReleaseResource(compiled);
      ++i;
    }
    fs::remove("main.pi.pic", ignored);
    ResourceSystem::DeleteCategory(kScriptClassResourceCategory);
    SetScriptHostTables(nullptr);
    script.Release();
  }
}

void WriteValueRecords() {
  std::vector<uint8_t> room(1 << 12);
  File out;
  out.OpenMemory(room.data(), static_cast<uint32_t>(room.size()), 0, true);
  QEN_ScriptValue value;
  value.SetInt(-7);
  value.Save(out, nullptr);
  value.SetDouble(2.5);
  value.Save(out, nullptr);
  value.SetString(QEN_String("text"));
  value.Save(out, nullptr);
  value.SetLong(1, 2);
  value.Save(out, nullptr);
  value.SetBufferSize(5);
  value.Save(out, nullptr);
  Put("value_record_fuzzer", "plain", Written(out, room));
}

void WriteShaders() {
  gfx::ShaderCode code;
  Put("shader_fuzzer", "empty", gfx::BuildShaderCode(code));
  code.kind = gfx::ShaderKind::Pixel;
  code.program = 3;
  code.constants.push_back({"WorldViewProj", gfx::kRegisterFloat, 0, 4});
  code.constants.push_back({"Flag", gfx::kRegisterBool, 1, 1});
  Put("shader_fuzzer", "constants", gfx::BuildShaderCode(code));
}

// A small picture in each layout the writers take.
void WritePictures() {
  const uint32_t w = 13, h = 7;
  std::vector<uint8_t> rgba(w * h * 4), indexed(w * h), palette(256 * 4);
  for (uint32_t i = 0; i < w * h; ++i) {
    for (int c = 0; c < 4; ++c) rgba[i * 4 + c] = static_cast<uint8_t>(i * (c + 3));
    indexed[i] = static_cast<uint8_t>(i % 16);
  }
  for (uint32_t i = 0; i < 256 * 4; ++i) palette[i] = static_cast<uint8_t>(i * 5);
  struct Writer {
    const char* target;
    bool (*save)(const TextureIOImage*, File*);
  } writers[] = {{"pcx_fuzzer", TextureIO::SavePCX},
                 {"tga_fuzzer", TextureIO::SaveTGA},
                 {"png_fuzzer", TextureIO::SavePNG},
                 {"jpg_fuzzer", TextureIO::SaveJPG}};
  for (const Writer& writer : writers) {
    for (int kind = 0; kind < 3; ++kind) {
      TextureIOImage image;
      TextureIO::ClearImage(&image);
      image.width = w;
      image.height = h;
      if (kind == 0) {
        image.layout = TEXTUREIO_LAYOUT_RGBA;
        image.pixelFormat = 32;
        image.pitch = w * 4;
        image.pixels = rgba.data();
        image.hasAlpha = 1;
      } else if (kind == 1) {
        image.layout = TEXTUREIO_LAYOUT_RGB;
        image.pixelFormat = 24;
        image.pitch = w * 3;
        image.pixels = rgba.data();
      } else {
        image.layout = TEXTUREIO_LAYOUT_INDEXED;
        image.pixelFormat = 8;
        image.pitch = w;
        image.pixels = indexed.data();
        image.palette = palette.data();
        image.paletteCount = 256;
      }
      image.dataSize = image.pitch * h;
      std::vector<uint8_t> room(1 << 16);
      File out;
      out.OpenMemory(room.data(), static_cast<uint32_t>(room.size()), 0, true);
      if (writer.save(&image, &out)) Put(writer.target, "writer" + std::to_string(kind), Written(out, room));
    }
  }
}

// Mesh target seeds carry the reader byte: 0 MSH, 3 KIN.
void WriteModels() {
  using namespace s3files;
  auto put = [](uint8_t reader, const std::string& name, const Bytes& file) {
    Bytes seed{reader};
    seed.insert(seed.end(), file.begin(), file.end());
    Put("mesh_fuzzer", name, seed);
  };
  MshModel tri;
  tri.textures = {"stone.png"};
  MshMaterial mat;
  mat.maps = {MapChunk{2, {MapEntry{0, 1, 0}}}};
  tri.materials = {mat};
  for (int i = 0; i < 3; ++i) {
    MshVertex v;
    v.pos[0] = static_cast<float>(i == 1);
    v.pos[1] = static_cast<float>(i == 2);
    v.uv = {v.pos[0], v.pos[1]};
    tri.vertices.push_back(v);
  }
  tri.faces = {{0, 1, 2, 1}};
  tri.groups = {MshGroup{1, {0, 1, 2}, {0, 1, 2}}};
  put(0, "triangle.msh", WriteMsh(tri));
  MshModel rigged = tri;
  rigged.vertexFlags = 1;
  rigged.sets = 2;
  rigged.bones = {MshBone{"root", {}, {0, 0, 0, 1}, {1, 1, 1}, {MshDummy{"tip"}}},
                  MshBone{"arm", {1, 0, 0}, {0, 0, 0, 1}, {1, 1, 1}, {}}};
  for (size_t i = 0; i < rigged.vertices.size(); ++i) rigged.vertices[i].weights = {{0, 0.75f}, {1, 0.25f}};
  MshDummy box;
  box.name = "box";
  rigged.dummies = {box};
  put(0, "rigged.msh", WriteMsh(rigged));
  KinModel walk;
  walk.loop = 1;
  walk.last = 2;
  walk.bones = {KinBone{"root", -1, {KinKey{}, KinKey{}, KinKey{}}}, KinBone{"arm", 0, {KinKey{}, KinKey{}}}};
  walk.events = {{1, "step"}};
  put(3, "walk.kin", WriteKin(walk));
}

// Animation packs: a route of a few tracks over a frame range, a short track
// and an empty pack. The first byte also reads the file back as one track.
void WriteAnimationPacks() {
  using namespace s3files;
  auto put = [](uint8_t mode, const std::string& name, const Bytes& file) {
    Bytes seed{mode};
    seed.insert(seed.end(), file.begin(), file.end());
    Put("ani_pack_fuzzer", name, seed);
  };
  AniModel route;
  route.first = 2, route.last = 6;
  for (const char* name : {"Road", "river", "Sky"}) {
    AniTrackRows track{name, {}};
    for (int k = 0; k < 5; ++k) {
      AniKeyRow key;
      key.frame = route.first + k;
      key.pos[0] = 10.0f * k, key.pos[2] = -3.0f * k;
      key.rot[1] = 0.1f * k;
      track.keys.push_back(key);
    }
    route.tracks.push_back(track);
  }
  put(0, "route.ani", WriteAniPack(route));
  put(1, "track.ani", WriteAniTrack(route));
  AniModel empty;
  put(1, "empty.ani", WriteAniPack(empty));
}

// Scene files: objects in floor groups with scripts and links, and an empty one.
void WriteSceneFiles() {
  using namespace s3files;
  SceneObjModel scene;
  scene.groups = 2;
  ObjRecord rock;
  rock.group = 1, rock.name = "box.msh", rock.pos[0] = 4;
  ObjRecord crate;
  crate.name = "crate.msh", crate.script = "class Crate { }", crate.scale[1] = 2;
  scene.records = {rock, crate, rock};
  scene.links = {{0, 1}, {2, 0}};
  Put("scene_file_fuzzer", "scene.obj", WriteSceneObj(scene));
  Put("scene_file_fuzzer", "empty.obj", WriteSceneObj(SceneObjModel{}));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: seed_writer <seeds folder> <script corpus folder>\n");
    return 2;
  }
  g_out = fs::absolute(argv[1]);
  std::vector<fs::path> names;
  for (const auto& entry : fs::directory_iterator(argv[2])) names.push_back(entry.path());
  std::sort(names.begin(), names.end());
  std::vector<std::vector<uint8_t>> texts;
  for (const auto& name : names) texts.push_back(ReadAll(name));
  InitScriptFuzzing();
  // The token cache writer writes beside the working folder.
  fs::path work = g_out / "work";
  fs::create_directories(work);
  if (chdir(work.c_str()) != 0) return 1;
  WritePackedStreams(texts);
  WriteScriptForms(texts);
  WriteValueRecords();
  WriteShaders();
  WritePictures();
  WriteModels();
  WriteAnimationPacks();
  WriteSceneFiles();
  std::error_code ignored;
  fs::remove_all(work, ignored);
  return 0;
}
