// RenderFrameCycle: where the renderer is in its cycle of frames: how many
// it presented and over what time, what the frame being made has drawn so
// far, and whether the device is lost (nothing is drawn until a reset).
#pragma once
#include <cstdint>

class RenderFrameCycle {
 public:
  // A new frame: its counts start at zero.
  void Begin() { vertices_ = primitives_ = skinnedVertices_ = 0; }
  // The frame is being presented: its time and primitive count are kept.
  void Presenting() {
    totalTime_ += frameTime_;
    lastPrimitives_ = primitives_;
    ++count_;
  }

  int Count() const { return count_; }
  void SetCount(int count) { count_ = count; }
  double TotalTime() const { return totalTime_; }
  void SetTotalTime(double seconds) { totalTime_ = seconds; }
  // The time the frame being made stands for, in seconds.
  float FrameTime() const { return frameTime_; }
  void SetFrameTime(float seconds) { frameTime_ = seconds; }

  void CountDrawn(int vertices, int primitives) {
    vertices_ += vertices;
    primitives_ += primitives;
  }
  // Vertices the meshes skinned on the CPU since the frame began.
  void CountSkinned(int vertices) { skinnedVertices_ += vertices; }
  int Vertices() const { return vertices_; }
  int Primitives() const { return primitives_; }
  int SkinnedVertices() const { return skinnedVertices_; }
  // The last presented frame's primitive count.
  int LastPrimitives() const { return lastPrimitives_; }
  // The most transparent records one flush sorted.
  int LargestSort() const { return largestSort_; }
  void NoteSort(int records) {
    if (records > largestSort_) largestSort_ = records;
  }

  bool Lost() const { return lost_; }
  void SetLost(bool lost) { lost_ = lost; }

 private:
  int count_ = 0;
  double totalTime_ = 0.0;
  float frameTime_ = 0.0f;
  int vertices_ = 0, primitives_ = 0, skinnedVertices_ = 0;
  int lastPrimitives_ = 0;
  int largestSort_ = 0;
  bool lost_ = false;
};
