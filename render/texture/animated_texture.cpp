// Animated textures and the .IFL frame-list loader. A list loads into one
// animated texture and one reference, both named after the list; releasing
// the reference releases the animation, which releases its frames.
#include "render/texture/animated_texture.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/files/file.h"
#include "foundation/files/file_system.h"
#include "foundation/core/log.h"
#include "foundation/core/memory.h"
#include "render/render.h"

namespace {

struct ListEntry {
  std::string name;
  uint32_t duration;
  int32_t event;
};

struct FrameList {
  std::vector<ListEntry> entries;
  uint32_t loop = 0;
  bool stay = false;
};

bool SameWord(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b)
    if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b))) return false;
  return *a == *b;
}

bool StartsAList(char c) { return c == '@' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// One line into the list; false when the line ends the list.
bool TakeLine(const char* line, FrameList* list) {
  if (!StartsAList(line[0])) return false;
  char word[256];
  unsigned number = 0;  // a missing number counts as 0
  if (std::sscanf(line, "%255s %u", word, &number) < 1) return false;
  if (SameWord(word, "@loop")) {
    list->loop = number;
    list->stay = false;
  } else if (SameWord(word, "@endfix")) {
    list->stay = true;
  } else if (SameWord(word, "@event")) {
    if (!list->entries.empty()) list->entries.back().event = static_cast<int32_t>(number);
  } else {
    list->entries.push_back({word, number, 0});
  }
  return true;
}

// Reads until the end, an empty or foreign line, or until the lines read add
// up to the file's size. The size check comes after the line is taken, so a
// last line without a line ending still counts.
void ReadFrameList(File* file, FrameList* list) {
  const int64_t size = file->GetSize();
  int64_t read = 0;
  char buffer[256];
  while (file->ReadLine(buffer, sizeof buffer)) {
    size_t n = std::strlen(buffer);
    while (n > 0 && (buffer[n - 1] == '\n' || buffer[n - 1] == '\r')) buffer[--n] = 0;
    if (n == 0 || !TakeLine(buffer, list)) break;
    read += static_cast<int64_t>(n);
    if (read >= size) break;
  }
}

}  // namespace

// --- Animated texture

QEN_AniTexture::QEN_AniTexture() { category = RENDER_RESOURCE_ANITEXTURE; }

// The device texture belongs to a frame. During the renderer's final release
// a frame may already be gone; only frames still filed are released.
QEN_AniTexture::~QEN_AniTexture() {
  device.reset();
  bits = nullptr;
  for (uint32_t i = 0; i < frameCount; ++i) {
    QEN_Texture* frame = frames[i].texture;
    if (!frame || !ResourceSystem::IsResource(frame)) continue;
    if (frame->owner)
      frame->owner->ReleaseResource(frame);
    else
      ResourceSystem::Delete(frame);
  }
  MemFree(frames);
  frames = nullptr;
  frameCount = 0;
}

void QEN_AniTexture::TakeDescription(const QEN_Texture& f) {
  format = f.format;
  kind = f.kind;
  width = f.width;
  height = f.height;
  askedWidth = f.askedWidth;
  askedHeight = f.askedHeight;
  pitch = f.pitch;
  device = f.device;
  byteSize = f.byteSize;
  mipmapValue = f.mipmapValue;
  paletteNumber = f.paletteNumber;
  paletteCount = f.paletteCount;
  // The frame's flags replace these, but an animation stays animated.
  flags = f.flags | (flags & TEXTURE_FLAG_ANIMATED);
  addressU = f.addressU;
  addressV = f.addressV;
  filter = f.filter;
}

void QEN_AniTexture::SetFrame(uint32_t i) {
  if (i >= frameCount || !frames[i].texture) return;
  if (frames[i].event != 0 && owner) {
    char text[48];
    std::snprintf(text, sizeof text, "%u|@I%d", HandleOf(this), frames[i].event);
    owner->FireEvent(RENDER_EVENT_IFL_FRAME, text);
  }
  TakeDescription(*frames[i].texture);
}

void QEN_AniTexture::Step() {
  if (frameCount == 0) return;
  if (currentFrame + 1 < frameCount) {
    ++currentFrame;
  } else {
    currentFrame = loopFrame;
    ++loops;
  }
}

void QEN_AniTexture::Advance() {
  Step();
  SetFrame(currentFrame);
}

void QEN_AniTexture::TickStep(uint32_t now) {
  if (currentFrame >= frameCount || now - frameStart < frames[currentFrame].duration) return;
  frameStart = now;
  Step();
}

int QEN_AniTexture::Tick(uint32_t now) {
  if (currentFrame >= frameCount || now - frameStart < frames[currentFrame].duration) return 0;
  frameStart = now;
  Advance();
  return 1;
}

void QEN_AniTexture::Update() {
  startTime = owner ? static_cast<float>(owner->Frame().TotalTime()) : 0.0f;
  frameStart = static_cast<uint32_t>(startTime);
  currentFrame = 0;
  loops = 0;
  SetFrame(0);
}

uint32_t QEN_AniTexture::GetDuration() const {
  uint32_t sum = 0;
  for (uint32_t i = 0; i < frameCount; ++i) sum += frames[i].duration;
  return sum;
}

// Frames are made again at their size, as a reset remakes plain textures.
void QEN_AniTexture::RecreateFrames() {
  for (uint32_t i = 0; i < frameCount; ++i) {
    QEN_Texture* f = frames[i].texture;
    if (!f || !f->owner || (f->flags & TEXTURE_FLAG_RENDERTARGET)) continue;
    f->owner->RemakeTexture(f, f->width, f->height);
  }
}

// --- Reference

QEN_AniTextureRef::QEN_AniTextureRef(QEN_AniTexture* a) : animation(a) { category = RENDER_RESOURCE_ANITEXTURE_REF; }

QEN_AniTextureRef::~QEN_AniTextureRef() {
  device.reset();
  bits = nullptr;
  QEN_AniTexture* a = animation;
  animation = nullptr;
  if (!a || !ResourceSystem::IsResource(a)) return;
  if (a->owner)
    a->owner->ReleaseResource(a);
  else
    ResourceSystem::Delete(a);
}

void QEN_AniTextureRef::SetFrame(uint32_t i) {
  if (!animation) return;
  animation->SetFrame(i);
  const uint32_t keep = flags & TEXTURE_FLAG_ANIMATED;
  format = animation->format;
  kind = animation->kind;
  width = animation->width;
  height = animation->height;
  askedWidth = animation->askedWidth;
  askedHeight = animation->askedHeight;
  pitch = animation->pitch;
  device = animation->device;
  byteSize = animation->byteSize;
  mipmapValue = animation->mipmapValue;
  paletteNumber = animation->paletteNumber;
  paletteCount = animation->paletteCount;
  flags = animation->flags | keep;
  addressU = animation->addressU;
  addressV = animation->addressV;
  filter = animation->filter;
}

void QEN_AniTextureRef::Advance() {
  if (!animation || animation->frameCount == 0) return;
  if (currentFrame + 1 < animation->frameCount) {
    ++currentFrame;
  } else {
    currentFrame = animation->loopFrame;
    ++loops;
  }
  SetFrame(currentFrame);
}

int QEN_AniTextureRef::Tick(uint32_t now) {
  if (!animation || currentFrame >= animation->frameCount) return 0;
  if (now - frameStart < animation->frames[currentFrame].duration) return 0;
  frameStart = now;
  Advance();
  return 1;
}

void QEN_AniTextureRef::Update() {
  Render* r = owner ? owner : animation ? animation->owner : nullptr;
  clock = r ? static_cast<float>(r->Frame().TotalTime()) : 0.0f;
  frameStart = static_cast<uint32_t>(clock);
  currentFrame = 0;
  loops = 0;
  SetFrame(0);
}

void QEN_AniTextureRef::RecreateFrames() {
  if (animation) animation->RecreateFrames();
}

// --- Renderer entries

QEN_AniTextureRef* Render::AddAniTexture(const QEN_String& name, uint32_t count) {
  auto* animation = new QEN_AniTexture();
  animation->frameCount = count;
  if (count) {
    const size_t bytes = sizeof(QEN_AniTexture::Frame) * count;
    animation->frames = static_cast<QEN_AniTexture::Frame*>(MemAlloc(bytes));
    if (!animation->frames) {
      animation->frameCount = 0;
      delete animation;
      return nullptr;
    }
    std::memset(animation->frames, 0, bytes);
  }
  RegisterResource(name.CStr(), animation, RENDER_RESOURCE_ANITEXTURE);
  auto* ref = new QEN_AniTextureRef(animation);
  RegisterResource(name.CStr(), ref, RENDER_RESOURCE_ANITEXTURE_REF);
  resources_.CountAniTexture(1);
  return ref;
}

QEN_AniTextureRef* Render::NewAniTextureRef(const char* name) {
  auto* animation = static_cast<QEN_AniTexture*>(ResourceSystem::Find(name, RENDER_RESOURCE_ANITEXTURE));
  if (!animation) return nullptr;
  auto* ref = new QEN_AniTextureRef(animation);
  ref->owner = this;
  ref->SetFrame(0);
  RegisterResource(name, ref, RENDER_RESOURCE_ANITEXTURE_REF);
  return ref;
}

QEN_AniTextureRef* Render::LoadIFLTexture(const QEN_String& name, File* file, uint32_t kind, bool reuse,
                                          const QEN_String* folder) {
  FrameList list;
  if (file) {
    ReadFrameList(file, &list);
    FileSystemClose(file);
  }
  const uint32_t count = static_cast<uint32_t>(list.entries.size());
  // An animation without frames would show nothing it could stand for.
  if (count == 0) {
    Log("[Render::LoadIFLTexture]-> No frames in <%s>", name.CStr());
    return nullptr;
  }
  QEN_AniTextureRef* ref = AddAniTexture(name, count);
  if (!ref) {
    Log("[Render::LoadIFLTexture]-> No memory for frames <%d>", static_cast<int>(count));
    return nullptr;
  }
  QEN_AniTexture* animation = ref->animation;
  ref->flags |= TEXTURE_FLAG_ANIMATED;
  animation->loopFrame = (list.stay || list.loop >= count) ? count - 1 : list.loop;
  for (uint32_t i = 0; i < count; ++i) {
    const ListEntry& e = list.entries[i];
    QEN_Texture* frame = LoadTexture(QEN_String(e.name.c_str()), kind, reuse, folder);
    if (!frame) {
      Log("[Render::LoadIFLTexture]-> Error when loading %s", e.name.c_str());
      // Nothing of a list that failed stays behind: the reference releases
      // the animation, which releases the frames loaded so far.
      animation->frameCount = i;
      ReleaseResource(ref);
      return nullptr;
    }
    animation->frames[i] = {frame, e.duration, e.event};
    animation->flags |= frame->flags & TEXTURE_FLAG_ALPHA;
  }
  animation->SetFrame(0);
  animation->flags |= TEXTURE_FLAG_ANIMATED;
  ref->SetFrame(0);
  return ref;
}
