// RenderResourceList: the renderer's list of live resources (what a lost
// device releases and a reset remakes, what shut-down destroys) with the
// running numbers and counts kept about them. The list is read from the
// loader thread too, so it is walked through copies taken under its lock.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/core/critical_section.h"

class QEN_RenderObject;

class RenderResourceList {
 public:
  RenderResourceList() = default;
  RenderResourceList(const RenderResourceList&) = delete;
  RenderResourceList& operator=(const RenderResourceList&) = delete;

  void CreateLock() { lock_.Create(); }
  // Lists the object at the end; when it may be listed already (it was filed
  // before), only if it is not.
  void Add(QEN_RenderObject* object, bool mayBeListed);
  void Remove(const QEN_RenderObject* object);
  // Takes the last listed object off the list; null when it is empty.
  QEN_RenderObject* TakeLast();
  // A copy of the list, in listing order; with a category, of those only.
  std::vector<QEN_RenderObject*> Snapshot() const;
  std::vector<QEN_RenderObject*> Snapshot(int32_t category) const;
  const std::vector<QEN_RenderObject*>& Objects() const { return objects_; }

  // Names of new buffers carry a running number.
  std::string NextVertexBufferName() { return "VertexBuffer" + std::to_string(vertexBufferNumber_++); }
  std::string NextIndexBufferName() { return "IndexBuffer" + std::to_string(indexBufferNumber_++); }

  // Live counts of some kinds.
  int VertexBufferCount() const { return vertexBufferCount_; }
  int IndexBufferCount() const { return indexBufferCount_; }
  int AniTextureCount() const { return aniTextureCount_; }
  void CountVertexBuffer(int change) { vertexBufferCount_ += change; }
  void CountIndexBuffer(int change) { indexBufferCount_ += change; }
  void CountAniTexture(int change) { aniTextureCount_ += change; }

  // Bytes of the listed textures; a release never takes it below zero.
  uint64_t TextureMemory() const { return textureMemory_; }
  void AddTextureMemory(uint64_t bytes) { textureMemory_ += bytes; }
  void SubTextureMemory(uint64_t bytes) { textureMemory_ -= bytes < textureMemory_ ? bytes : textureMemory_; }
  void ClearTextureMemory() { textureMemory_ = 0; }

  // Textures loaded from files and the seconds it took.
  int TexturesLoaded() const { return texturesLoaded_; }
  double TextureLoadTime() const { return textureLoadTime_; }
  void CountTextureLoad(double seconds) { ++texturesLoaded_, textureLoadTime_ += seconds; }

 private:
  mutable CriticalSection lock_;
  std::vector<QEN_RenderObject*> objects_;
  int vertexBufferNumber_ = 0, indexBufferNumber_ = 0;
  int vertexBufferCount_ = 0, indexBufferCount_ = 0, aniTextureCount_ = 0;
  uint64_t textureMemory_ = 0;
  int texturesLoaded_ = 0;
  double textureLoadTime_ = 0.0;
};
