#include "scene3d/qen_mesh.h"

#include <strings.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <new>
#include <system_error>
#include <thread>

#include "foundation/core/log.h"
#include "foundation/files/file.h"
#include "foundation/files/file_system.h"
#include "render/render.h"
#include "scene3d/model_file_cursor.h"

namespace {

// Position, normal, colour and four coordinate pairs: the words every
// buffer vertex is built from.
struct MshTempVertex {
  float position[3];
  float normal[3];
  uint32_t color;
  float uv[8];
};

constexpr size_t kDummyBytes = 2 + 16 * 4;
constexpr size_t kBoneBytes = 1 + 10 * 4;

void BoxCorners(const Vec3& mn, const Vec3& mx, Vec3* corners) {
  for (int i = 0; i < 8; ++i) corners[i] = Vec3(i & 1 ? mx.x : mn.x, i & 2 ? mx.y : mn.y, i & 4 ? mx.z : mn.z);
}

QEN_MeshDummy* ReadDummy(ModelFileCursor& in, int32_t bone) {
  QEN_String name = in.Text();
  in.Text();
  auto* d = new QEN_MeshDummy();
  d->position.x = in.Float(), d->position.y = in.Float(), d->position.z = in.Float();
  d->rotation.x = in.Float(), d->rotation.y = in.Float(), d->rotation.z = in.Float(), d->rotation.w = in.Float();
  d->scale.x = in.Float(), d->scale.y = in.Float(), d->scale.z = in.Float();
  Vec3 mn, mx;
  mn.x = in.Float(), mn.y = in.Float(), mn.z = in.Float();
  mx.x = in.Float(), mx.y = in.Float(), mx.z = in.Float();
  d->matrix = ScaleRotateTranslate(d->scale, d->rotation, d->position);
  BoxCorners(mn, mx, d->corners);
  const char* text = name.CStr();
  if (text[0] == '@' || text[0] == '&') {
    d->name = QEN_String(text + 1);
    d->collision = 0;
  } else {
    d->name = name;
    d->collision = -1;
  }
  d->floor = d->name == "floor";
  d->bone = bone;
  return d;
}

// Drops the folder part of a texture name.
QEN_String BaseName(const QEN_String& name) {
  const char* text = name.CStr();
  const char* base = text;
  for (const char* p = text; *p; ++p)
    if (*p == '/' || *p == '\\' || *p == ':') base = p + 1;
  return QEN_String(base);
}

uint32_t AddressMode(uint32_t f, uint32_t tile, uint32_t mirror) {
  const bool t = f & tile, m = f & mirror;
  return t && m ? 5 : t ? 1 : m ? 2 : 3;
}

// The loader: one worker fed by a stack of meshes, newest first. It stops when
// the stack is empty; the stop and the start of a new worker are decided
// under the same lock, so a mesh is never left queued with no worker.
std::mutex& MeshJobsLock() {
  static std::mutex m;
  return m;
}
std::vector<QEN_Mesh*>& MeshJobs() {
  static std::vector<QEN_Mesh*> jobs;
  return jobs;
}
bool loaderRunning = false;
struct LoaderThread {
  std::thread thread;
  ~LoaderThread() {
    if (thread.joinable()) thread.join();
  }
};
LoaderThread& MeshLoader() {
  static LoaderThread loader;
  return loader;
}

void MeshLoader_ThreadMain() {
  for (;;) {
    QEN_Mesh* mesh;
    {
      std::lock_guard<std::mutex> guard(MeshJobsLock());
      if (MeshJobs().empty()) {
        MeshJobs().shrink_to_fit();
        loaderRunning = false;
        return;
      }
      mesh = MeshJobs().back();
      MeshJobs().pop_back();
    }
    mesh->LoadNow();
  }
}

std::mutex& MeshSinkLock() {
  static std::mutex m;
  return m;
}
MeshEventSink*& MeshSink() {
  static MeshEventSink* s = nullptr;
  return s;
}

}  // namespace

// False when no worker could be started; the caller then loads it itself.
bool MeshLoader_Push(QEN_Mesh* mesh);
bool MeshLoader_Push(QEN_Mesh* mesh) {
  std::lock_guard<std::mutex> guard(MeshJobsLock());
  MeshJobs().push_back(mesh);
  if (loaderRunning) return true;
  LoaderThread& loader = MeshLoader();
  if (loader.thread.joinable()) loader.thread.join();  // a finished worker
  try {
    loader.thread = std::thread(MeshLoader_ThreadMain);
  } catch (const std::system_error&) {
    MeshJobs().pop_back();
    return false;
  }
  loaderRunning = true;
  return true;
}

void MeshLoader_SetEventSink(MeshEventSink* s) {
  std::lock_guard<std::mutex> guard(MeshSinkLock());
  MeshSink() = s;
}

namespace {
std::atomic<MeshParseHook> meshParseHook{nullptr};
}  // namespace

void MeshLoader_SetParseHook(MeshParseHook hook) { meshParseHook = hook; }

bool QEN_Mesh::ParseStopped() {
  if (MeshParseHook hook = meshParseHook.load()) hook(this);
  return IsCancelled();
}

MeshEventSink* MeshLoader_GetEventSink() {
  std::lock_guard<std::mutex> guard(MeshSinkLock());
  return MeshSink();
}

QEN_Mesh::~QEN_Mesh() {
  Free();
  // A mesh built in memory (no renderer) still owns its dummies.
  for (QEN_MeshDummy* d : dummies) delete d;
  for (auto& list : boneDummies)
    for (QEN_MeshDummy* d : list) delete d;
  HandleUnregister(handle_);
}

bool QEN_Mesh::IsLoaded() const {
  std::lock_guard<std::mutex> guard(lock_);
  return loaded_ && !cancel_.load();
}

bool QEN_Mesh::IsBusy() const {
  std::lock_guard<std::mutex> guard(lock_);
  return busy_;
}

void QEN_Mesh::SetLoaded(bool on) {
  std::lock_guard<std::mutex> guard(lock_);
  loaded_ = on;
}

void QEN_Mesh::SetBusy(bool on) {
  std::lock_guard<std::mutex> guard(lock_);
  busy_ = on;
}

void QEN_Mesh::SetCancel(bool on) {
  std::lock_guard<std::mutex> guard(lock_);
  cancel_ = on;
}

bool QEN_Mesh::HasTransparentMaterial() const {
  for (const QEN_Material* m : materials)
    if (m && m->IsTransparent()) return true;
  return false;
}

bool QEN_Mesh::LoadMSH(const QEN_String& folder, const QEN_String& file, const QEN_String& texFolder, Render* render,
                       bool synchronous) {
  Free();
  render_ = render;
  name = QEN_String((std::string(folder.CStr()) + file.CStr()).c_str());
  const std::string text = file.CStr();
  const std::string ext = text.size() >= 4 ? text.substr(text.size() - 4) : std::string();
  std::vector<uint8_t> image;
  bool opened = false;
  File* f = nullptr;
  if (strcasecmp(ext.c_str(), ".stl") == 0)
    opened = ConvertSTL(folder, file, &image);
  else if (strcasecmp(ext.c_str(), ".raw") == 0)
    opened = ConvertRAW(folder, file, &image);
  else
    opened = (f = FileSystemOpen(folder, file)) != nullptr;
  if (!opened) {
    Log("[Mesh::LoadMSH]-> Error Name <%s> not found inside the folder <%s>", file.CStr(), folder.CStr());
    return false;
  }
  sourceFile_ = f;
  sourceImage_ = std::move(image);
  textureFolder = texFolder;
  if (synchronous) {
    SetBusy(true);
    return LoadNow();
  }
  QueueLoad();
  return true;
}

bool QEN_Mesh::LoadNow() {
  File* file = sourceFile_;
  sourceFile_ = nullptr;
  std::vector<uint8_t> image = std::move(sourceImage_);
  sourceImage_.clear();
  const QEN_String folder = textureFolder;
  const bool ok = file ? LoadFromFile(file, folder, render_) : LoadImage(image, folder, render_);
  SetLoaded(ok);
  bool announce;
  {
    std::lock_guard<std::mutex> guard(lock_);
    announce = loaded_ && !cancel_.load();
  }
  if (announce) {
    MeshEventSink* target;
    {
      std::lock_guard<std::mutex> guard(MeshSinkLock());
      target = MeshSink();
    }
    if (target) target->PostDeferredEvent(kMeshLoadedEvent, this);
  }
  SetBusy(false);
  return ok;
}

void QEN_Mesh::QueueLoad() {
  SetBusy(true);
  if (!MeshLoader_Push(this)) LoadNow();
}

bool QEN_Mesh::LoadImage(const std::vector<uint8_t>& image, const QEN_String& texFolder, Render* render) {
  render_ = render;
  textureFolder = texFolder;
  bool ok = render && ParseMSH(image.data(), image.size());
  if (ok) ResolveTextures(texFolder);
  textureNames_.clear();
  pending_.clear();
  return ok;
}

bool QEN_Mesh::LoadFromFile(File* file, const QEN_String& texFolder, Render* render) {
  render_ = render;
  if (!render) {
    if (file) FileSystemClose(file);
    return false;
  }
  textureFolder = texFolder;
  std::vector<uint8_t> image;
  bool ok = false;
  if (file) {
    ok = ReadModelFile(file, &image);
    FileSystemClose(file);
  }
  if (ok) ok = ParseMSH(image.data(), image.size());
  if (ok) ResolveTextures(texFolder);
  textureNames_.clear();
  pending_.clear();
  return ok;
}

bool QEN_Mesh::ParseMSH(const uint8_t* data, size_t size) {
  if (ParseStopped()) return false;
  ModelFileCursor in(data, size);
  const int32_t zero = in.Int();
  const int32_t version = in.Int();
  if (zero != 0 || version != 52) {
    Log("MSH file format version (%d) not supported", version);
    return false;
  }
  if (size < 40) {
    Log("MSH file corrupted");
    return false;
  }
  auto corrupted = [&] {
    Log("MSH file corrupted");
    return false;
  };

  // Texture names.
  const uint32_t textures = in.Count(1);
  for (uint32_t i = 0; i < textures && in.ok(); ++i) {
    if (ParseStopped()) return false;
    textureNames_.push_back(BaseName(in.Text()));
  }
  if (!in.ok()) return corrupted();

  // Materials.
  const uint32_t materialCount = in.Count(9);
  if (!in.ok()) return corrupted();
  for (uint32_t m = 0; m < materialCount; ++m) {
    if (ParseStopped()) return false;
    QEN_String materialName = in.Text();
    if (!in.ok()) return corrupted();
    QEN_Material* material = render_ ? render_->NewMaterial(materialName.CStr()) : nullptr;
    if (!material) {
      material = new QEN_Material();
      material->alpha = 1.0f;
    }
    materials.push_back(material);
    material->materialName = materialName;
    material->mode = in.Int();
    for (;;) {
      const int32_t tag = in.Int();
      if (!in.ok()) return corrupted();
      if (tag == 0) break;
      if (tag >= 1 && tag <= 99) {
        const uint32_t n = in.Count(12);
        if (!in.ok()) return corrupted();
        const int32_t stage = tag - 1;
        // Tags past the twelve stages name none: their entries are skipped.
        const bool kept = stage < MAP_STAGE_COUNT;
        // A stage given again replaces its entries: forget the textures the
        // earlier list asked for, which may sit past the new count.
        if (kept)
          std::erase_if(pending_, [&](const PendingMap& p) { return p.material == m && p.stage == uint32_t(stage); });
        if (kept && !material->SetMapEntryCount(stage, n)) Log("Memory Error creating Material Map Entry");
        for (uint32_t e = 0; e < n; ++e) {
          const uint32_t f = static_cast<uint32_t>(in.Int());
          const int32_t set = in.Int();
          const int32_t texture = in.Int();
          if (!kept || e >= material->stages[stage].size()) continue;
          QEN_MaterialMap& entry = material->stages[stage][e];
          entry.addressU = AddressMode(f, 1, 4);
          entry.addressV = AddressMode(f, 2, 8);
          // Unsigned, so the lowest set number wraps instead of overflowing.
          entry.texCoordIndex = static_cast<uint32_t>(set) - 1u;
          entry.matrix = Matrix::Identity();
          entry.flags = 0;
          const bool known = texture >= 0 && static_cast<uint32_t>(texture) < textureNames_.size();
          pending_.push_back({m, static_cast<uint32_t>(stage), e, known ? texture : -1});
        }
        if (!in.ok()) return corrupted();
        const auto& rl = material->stages[MAP_RL];
        if (!rl.empty() && HasPendingTexture(m, MAP_RL)) {
          Matrix s, t;
          Matrix::SetScalingXYZ(0.5f, -0.5f, 1.0f, &s);
          Matrix::SetTranslationXYZ(0.5f, 0.5f, 0.0f, &t);
          Matrix::Multiply(&material->stages[MAP_RL][0].matrix, s, t);
        }
      } else if (tag == 100) {
        gfx::ColorValue* blocks[4] = {&material->colors.ambient, &material->colors.diffuse, &material->colors.emissive,
                                      &material->colors.specular};
        for (gfx::ColorValue* c : blocks) c->r = in.Float(), c->g = in.Float(), c->b = in.Float(), c->a = in.Float();
        const float shininess = in.Float();
        const bool shTexture = !material->stages[MAP_SH].empty() && HasPendingTexture(m, MAP_SH);
        material->SetShininess(shTexture ? 0.1f : shininess / 10.0f);
        in.Bytes(&material->alpha, 4);
        in.Bytes(&material->layerBlend, 4);
        material->twoSided = in.Int() != 0;
        material->switch2 = in.Int() != 0;
        material->name1 = in.Text();
        material->pixelShaderName = in.Text();
        material->name3 = in.Text();
        if (!in.ok()) return corrupted();
      }
    }
  }

  // Bones and the vertex layout.
  const uint32_t boneCount = in.U16();
  const uint16_t vertexFlags = in.U16();
  const uint32_t sets = in.Byte();
  in.Byte(), in.Byte(), in.Byte();
  if (!in.ok()) return corrupted();
  if (boneCount >= 256) {
    Log("MSH numbones >= 256");
    return false;
  }
  texCoordSets = sets;
  const bool alpha = vertexFlags & 1;
  const size_t vertexBytes = (alpha ? 10 : 9) * 4 + sets * 8 + (boneCount ? 4 : 0);

  // Vertices.
  const uint32_t n = in.Count(vertexBytes);
  if (!in.ok()) return corrupted();
  vertexCount = n;
  std::vector<MshTempVertex> temp;
  try {
    temp.assign(n, MshTempVertex{});
    if (boneCount) blendVertices.assign(n, QEN_MeshBlendVertex{});
  } catch (const std::bad_alloc&) {
    if (boneCount)
      Log("[Mesh::LoadMSH(%s)]-> Error not enough memory to reserve for <%d> blend vertices", name.CStr(),
          static_cast<int>(n));
    else
      Log("[Mesh::LoadMSH(%s)]-> Error No memory for <%d> auxVertex", name.CStr(), static_cast<int>(n));
    return false;
  }
  const uint32_t k = modelLayout ? 4 : 2;
  // A vertex has at most 255 weights: one table for all, not one per vertex.
  std::array<std::pair<int32_t, float>, 255> pairs;
  for (uint32_t i = 0; i < n; ++i) {
    if (ParseStopped()) return false;
    MshTempVertex& t = temp[i];
    for (float& v : t.position) v = in.Float();
    for (float& v : t.normal) v = in.Float();
    uint32_t rgba[4] = {0, 0, 0, 255};
    for (int c = 0; c < (alpha ? 4 : 3); ++c) {
      const float v = in.Float();
      // Truncated toward zero and kept to a byte so odd floats cannot overflow.
      rgba[c] = std::isfinite(v) ? static_cast<uint32_t>(std::clamp(v * 255.0f, 0.0f, 255.0f)) & 255 : 0;
    }
    t.color = rgba[3] << 24 | rgba[0] << 16 | rgba[1] << 8 | rgba[2];
    for (uint32_t s = 0; s < sets; ++s) {
      const float u = in.Float(), v = in.Float();
      if (s < 4) t.uv[s * 2] = u, t.uv[s * 2 + 1] = v;
    }
    if (!boneCount) continue;
    QEN_MeshBlendVertex& b = blendVertices[i];
    b.vertex = static_cast<int32_t>(i);
    b.position = Vec3(t.position[0], t.position[1], t.position[2]);
    b.normal = Vec3(t.normal[0], t.normal[1], t.normal[2]);
    const uint32_t w = static_cast<uint32_t>(in.Int()) & 255;
    if (!in.ok() || w > in.left() / 8) return corrupted();
    const uint32_t used = std::max(w, k);
    std::fill_n(pairs.begin(), used, std::pair<int32_t, float>(0, 0.0f));
    for (uint32_t p = 0; p < w; ++p) {
      pairs[p].first = in.Int();
      pairs[p].second = in.Float();
      if (pairs[p].first < 0 || static_cast<uint32_t>(pairs[p].first) >= boneCount) {
        Log("[Mesh::LoadMSH(%s)]-> Error weight bone out of range", name.CStr());
        return false;
      }
    }
    if (w == 1) {
      b.bones[0] = static_cast<uint8_t>(pairs[0].first);
      b.weights[0] = pairs[0].second;
      b.weightCount = 1;
    } else if (w >= 2) {
      for (uint32_t p = 0; p < used; ++p)
        for (uint32_t q = p + 1; q < used; ++q)
          if (pairs[q].second > pairs[p].second) std::swap(pairs[p], pairs[q]);
      float sum = 0;
      for (uint32_t p = 0; p < k; ++p) sum += pairs[p].second;
      for (uint32_t p = 0; p < k; ++p) {
        b.bones[p] = static_cast<uint8_t>(pairs[p].first);
        b.weights[p] = sum != 0.0f ? pairs[p].second / sum : 0.0f;
      }
      b.weightCount = static_cast<uint8_t>(k);
    }
  }
  if (!in.ok()) return corrupted();

  // Faces.
  const uint32_t faceCount = in.Count(16);
  if (!in.ok()) return corrupted();
  if (faceCount == 0) Log("Warning! :: Loading Mesh <%s> without faces?", name.CStr());
  faces.resize(faceCount);
  for (QEN_MeshFace& f : faces) {
    if (ParseStopped()) return false;
    for (int32_t& v : f.v) {
      v = in.Int();
      if (in.ok() && (v < 0 || static_cast<uint32_t>(v) >= n)) {
        Log("[Mesh::LoadMSH(%s)]-> Error face vertex out of range", name.CStr());
        return false;
      }
    }
    // Numbers count from 1; one below names no material (and cannot overflow).
    const int32_t number = in.Int();
    f.material = number < 1 ? -1 : number - 1;
  }
  if (!in.ok()) return corrupted();

  // Face groups.
  const uint32_t groupCount = in.Count(8);
  if (!in.ok()) return corrupted();
  for (uint32_t g = 0; g < groupCount; ++g) {
    if (ParseStopped()) return false;
    QEN_FaceGroup group;
    const int32_t number = in.Int();
    if (number > static_cast<int32_t>(materials.size())) {
      Log("LoadMSH (%s) :: mat index (%d), overflow", name.CStr(), number);
      group.materialIndex = 0;
    } else {
      group.materialIndex = number <= 0 ? 0 : static_cast<uint32_t>(number - 1);
    }
    const uint32_t v = in.Count(4);
    if (!in.ok()) return corrupted();
    QEN_MeshGroupNumbers numbers;
    numbers.wide = v >= 65536;
    const uint32_t stride = modelLayout ? kModelStride : kFixedStride;
    group.vertexCount = v;
    // An empty group keeps no buffers: the device makes none of size 0.
    group.vertexBuffer =
        render_ && v ? render_->NewVertexBuffer(v, stride, modelLayout ? 0 : kFixedFvf, true) : nullptr;
    if (!group.vertexBuffer && v) {
      Log("[Mesh::LoadMSH(%s)]-> Error CreateVertexBuffer Fails", name.CStr());
      return false;
    }
    groups.push_back(group);
    groupNumbers.push_back({});
    groupTextureFlags.push_back(0);
    QEN_FaceGroup& added = groups.back();
    auto* out = v ? static_cast<uint8_t*>(added.vertexBuffer->Lock(0, 0)) : nullptr;
    if (!out && v) {
      Log("[Mesh::LoadMSH(%s)]-> Error VertexBufferLock Fails", name.CStr());
      return false;
    }
    if (numbers.wide) {
      numbers.vertices32.resize(v);
      if (boneCount) numbers.blends32.resize(v);
    } else {
      numbers.vertices16.resize(v);
      if (boneCount) numbers.blends16.resize(v);
    }
    for (uint32_t j = 0; j < v; ++j) {
      const int32_t gv = in.Int();
      if (!in.ok()) break;
      if (gv < 0 || static_cast<uint32_t>(gv) >= n) {
        added.vertexBuffer->Unlock();
        Log("[Mesh::LoadMSH(%s)]-> Error group vertex out of range", name.CStr());
        return false;
      }
      const uint32_t u = static_cast<uint32_t>(gv);
      if (numbers.wide) {
        numbers.vertices32[j] = u;
        if (boneCount) numbers.blends32[j] = u;
      } else {
        numbers.vertices16[j] = static_cast<uint16_t>(u);
        if (boneCount) numbers.blends16[j] = static_cast<uint16_t>(u);
      }
      uint8_t* dst = out + static_cast<size_t>(j) * stride;
      const MshTempVertex& t = temp[u];
      if (!modelLayout) {
        std::memcpy(dst, &t, 60);
        continue;
      }
      if (boneCount) {
        const QEN_MeshBlendVertex& b = blendVertices[u];
        std::memcpy(dst, &b.position, 12);
        std::memcpy(dst + 44, &b.normal, 12);
        std::memcpy(dst + 12, b.weights, 16);
        float bones[4] = {float(b.bones[0]), float(b.bones[1]), float(b.bones[2]), float(b.bones[3])};
        std::memcpy(dst + 28, bones, 16);
      } else {
        std::memcpy(dst, t.position, 12);
        std::memcpy(dst + 44, t.normal, 12);
      }
      std::memcpy(dst + 80, &t.color, 36);
    }
    if (v) added.vertexBuffer->Unlock();
    groupNumbers.back() = std::move(numbers);
    if (!in.ok()) return corrupted();

    const uint32_t indices = in.Count(4);
    if (!in.ok()) return corrupted();
    added.indexCount = indices;
    if (indices == 0) {
      if (added.materialIndex < materials.size())
        groupTextureFlags.back() = materials[added.materialIndex]->GetDiffuseTextureFlags();
      continue;
    }
    added.indexBuffer =
        render_->NewIndexBuffer(indices, groupNumbers.back().wide ? gfx::kFmtIndex32 : gfx::kFmtIndex16);
    if (!added.indexBuffer) {
      Log("[Mesh::LoadMSH(%s)]-> Error CreateIndexBuffer Fails", name.CStr());
      return false;
    }
    void* ib = added.indexBuffer->Lock(0, 0);
    if (!ib) {
      Log("[Mesh::LoadMSH(%s)]-> Error IndexBufferLock Fails", name.CStr());
      return false;
    }
    bool inRange = true;
    for (uint32_t i = 0; i < indices && inRange; ++i) {
      const int32_t index = in.Int();
      inRange = index >= 0 && static_cast<uint32_t>(index) < v;
      if (!inRange) break;
      if (groupNumbers.back().wide)
        static_cast<uint32_t*>(ib)[i] = static_cast<uint32_t>(index);
      else
        static_cast<uint16_t*>(ib)[i] = static_cast<uint16_t>(index);
    }
    added.indexBuffer->Unlock();
    if (!in.ok()) return corrupted();
    if (!inRange) {
      Log("[Mesh::LoadMSH(%s)]-> Error group index out of range", name.CStr());
      return false;
    }
    if (modelLayout) ComputeTangents(static_cast<uint32_t>(groups.size() - 1));
    if (added.materialIndex < materials.size())
      groupTextureFlags.back() = materials[added.materialIndex]->GetDiffuseTextureFlags();
  }

  // Dummies of the mesh, then of each bone.
  const uint32_t dummyCount = in.Count(kDummyBytes);
  if (!in.ok()) return corrupted();
  for (uint32_t d = 0; d < dummyCount; ++d) {
    if (ParseStopped()) return false;
    QEN_MeshDummy* dummy = ReadDummy(in, -1);
    dummies.push_back(dummy);
    ++dummyTotal;
  }
  if (!in.ok()) return corrupted();
  boneDummies.resize(boneCount);
  for (uint32_t b = 0; b < boneCount; ++b) {
    const int32_t word = in.Int();
    const uint32_t count = static_cast<uint32_t>(word) & 255;
    if (!in.ok() || count > in.left() / kDummyBytes) return corrupted();
    for (uint32_t d = 0; d < count; ++d) {
      if (ParseStopped()) return false;
      boneDummies[b].push_back(ReadDummy(in, static_cast<int32_t>(b)));
      ++dummyTotal;
    }
  }
  if (!in.ok()) return corrupted();

  // Bones.
  if (boneCount > in.left() / kBoneBytes) return corrupted();
  for (uint32_t b = 0; b < boneCount; ++b) {
    if (ParseStopped()) return false;
    boneNames.push_back(in.Text());
    Vec3 position, scale;
    Quaternion rotation;
    position.x = in.Float(), position.y = in.Float(), position.z = in.Float();
    rotation.x = in.Float(), rotation.y = in.Float(), rotation.z = in.Float(), rotation.w = in.Float();
    scale.x = in.Float(), scale.y = in.Float(), scale.z = in.Float();
    boneOffsets.push_back(ScaleRotateTranslate(scale, rotation, position));
  }
  if (!in.ok()) return corrupted();
  ComputeBox();
  return true;
}

bool QEN_Mesh::HasPendingTexture(uint32_t material, uint32_t stage) const {
  for (const PendingMap& p : pending_)
    if (p.material == material && p.stage == stage && p.entry == 0) return p.texture >= 0;
  return false;
}

void QEN_Mesh::ResolveTextures(const QEN_String& texFolder) {
  for (const PendingMap& p : pending_) {
    if (p.texture < 0 || p.material >= materials.size()) continue;
    const QEN_String& texName = textureNames_[static_cast<size_t>(p.texture)];
    if (texName.GetLength() == 0 || !render_) continue;
    QEN_MaterialMap& entry = materials[p.material]->stages[p.stage][p.entry];
    const uint32_t kind = (entry.addressU == 1 ? 0x10000u : 0u) | (entry.addressV == 1 ? 0x20000u : 0u);
    const bool ownFolder = texFolder.GetLength() > 0;
    entry.texture = render_->LoadTexture(texName, kind, true, ownFolder ? &texFolder : nullptr);
    if (!entry.texture) {
      const std::string joined = std::string(texFolder.CStr()) + texName.CStr();
      Log("[Mesh::LoadMSH-> Warning :: can't loading MAP_%d(%d) %s%s from mesh %s", static_cast<int>(p.stage),
          static_cast<int>(p.entry), ownFolder ? "" : render_->GetTexturePath().CStr(), joined.c_str(), name.CStr());
    }
  }
}

void QEN_Mesh::ComputeBox() {
  Vec3 mn(0, 0, 0), mx(0, 0, 0);
  bool first = true;
  // The box of the vertices the groups draw.
  for (size_t gi = 0; gi < groups.size(); ++gi) {
    QEN_VertexBuffer* vb = groups[gi].vertexBuffer;
    if (!vb || groups[gi].vertexCount == 0) continue;
    auto* bytes = static_cast<const uint8_t*>(vb->Lock(0, 0));
    if (!bytes) continue;
    for (uint32_t j = 0; j < groups[gi].vertexCount; ++j) {
      Vec3 p;
      std::memcpy(&p.x, bytes + static_cast<size_t>(j) * vb->vertexSize, 12);
      if (first) {
        mn = mx = p;
        first = false;
      }
      mn = Vec3(std::min(mn.x, p.x), std::min(mn.y, p.y), std::min(mn.z, p.z));
      mx = Vec3(std::max(mx.x, p.x), std::max(mx.y, p.y), std::max(mx.z, p.z));
    }
    vb->Unlock();
  }
  boxMin = mn;
  boxMax = mx;
  BoxCorners(mn, mx, boxCorners);
  boxValid = boneOffsets.empty();
}

void QEN_Mesh::ReleaseMaterials(Render* render) {
  for (QEN_Material*& m : materials) {
    if (!m) continue;
    if (render && m->refCount > 0)
      render->ReleaseResource(m);
    else
      delete m;
    m = nullptr;
  }
  materials.clear();
}

void QEN_Mesh::UpdateTextures() {
  for (QEN_Material* m : materials)
    if (m) m->UpdateTextures();
}

void QEN_Mesh::Free() {
  if (render_) {
    std::lock_guard<std::mutex> guard(MeshSinkLock());
    if (MeshSink()) MeshSink()->CancelDeferredEvents(kMeshLoadedEvent, this);
  }
  // A queued load is stopped even without an owning Render: the loader must
  // be done with the mesh before it can go.
  SetCancel(true);
  while (IsBusy()) std::this_thread::yield();
  SetCancel(false);
  if (!render_) return;
  ReleaseMaterials(render_);
  for (QEN_MeshDummy* d : dummies) delete d;
  for (auto& list : boneDummies)
    for (QEN_MeshDummy* d : list) delete d;
  dummies.clear();
  boneDummies.clear();
  boneNames.clear();
  boneOffsets.clear();
  blendVertices.clear();
  for (QEN_FaceGroup& g : groups) {
    render_->ReleaseResource(g.vertexBuffer);
    render_->ReleaseResource(g.indexBuffer);
  }
  groups.clear();
  groupNumbers.clear();
  groupTextureFlags.clear();
  faces.clear();
  textureNames_.clear();
  pending_.clear();
  if (sourceFile_) FileSystemClose(sourceFile_);
  sourceFile_ = nullptr;
  sourceImage_.clear();
  dummyTotal = vertexCount = texCoordSets = 0;
  boxValid = false;
  boxMin = boxMax = Vec3(0, 0, 0);
  posedWith = nullptr;
  lastSkin_ = lastPositions_ = nullptr;
  lastSkinFrame_ = lastPositionsFrame_ = -1;
  lastRayHit = Vec3(0, 0, 0);
  render_ = nullptr;
  SetLoaded(false);
}
