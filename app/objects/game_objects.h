// The objects scripts create through natives, kept by the application class
// in one list per kind, and the create, delete and release back ends that
// file them there. The lists never free their items: the delete back ends,
// the release pass and the final step do.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <unordered_map>
#include <utility>

#include "foundation/containers/qen_array.h"
#include "foundation/core/qen_string.h"
#include "textdoc/text_doc.h"

class Buffer;
class File;
class EventManager;
class GameService;
struct GameTimer;
class GameTimers;
class Internet;
class QEN_ArrayClass;
class QEN_Font;
class QEN_RenderObject;
class QEN_RenderTarget;
class Render;
class QEN_ScriptContext;
class QEN_ScriptValue;
class QEN_Texture;
struct Vec3;
class VirtualTexture;
class ScriptDictionary;
struct Pad;

// An object whose deletion waits for the release pass (network sockets): it
// is destroyed once the garbage-collection id equals its stamp.
class GameEndedObject {
 public:
  virtual ~GameEndedObject() = default;
  int32_t gc_stamp = 0;
};

// Texture buffer layouts of CreateTextureFromBuffer.
enum TextureBufferFormat : int32_t {
  TF_BGRA_8888 = 0,
  TF_ARGB_8888 = 1,
  TF_RGBA_8888 = 2,
  TF_JPG = 3,
  TF_JPG_DHT = 4,
  TF_PNG = 5,
  TF_TGA = 6,
  TF_PCX = 7,
  TF_BMP = 8,
  TF_GIF = 9,
  TF_SC2 = 10,
  TF_PAL_44 = 11,
  TF_GRB_332 = 12,
  TF_PAL_8 = 13,
  TF_PAL_16 = 14,
  TF_YJK = 15,
  TF_YJE = 16,
  TF_ZX_SCR = 17,
  TF_BGRA_4444 = 18,
  TF_ARGB_4444 = 19,
  TF_RGBA_4444 = 20,
  TF_MKI = 21,
  TF_MAG = 22,
};

// MSX YJK to opaque ARGB.
uint32_t YjkToArgb(int32_t y, int32_t j, int32_t k);

// What the lists reach of the game that holds them: its garbage-collection
// id, its leak trace, the input that sets a new pad up, the renderer, the
// frame time, the folder fonts load from, the mouse in render pixels, the
// service destroy that takes a deleted class off the list, the timers that
// blink document cursors, and the released render object the game forgets
// (its cursor image).
struct ObjectLinks {
  std::function<int32_t()> gc_id;
  std::function<void(QEN_ScriptContext*, const QEN_String&, void*)> trace;
  std::function<void(void*)> untrace;
  std::function<void(Pad&)> init_pad;
  std::function<Render*()> render;
  std::function<float()> frame_time;
  std::function<QEN_String()> font_folder;
  std::function<bool(int32_t, int32_t, int32_t, int32_t)> mouse_in_rect;
  std::function<void(GameService*)> destroy_service;
  std::function<GameTimers&()> timers;
  std::function<void(const void*)> render_object_released;
};

// The lists are also the host of the text documents the game makes: their
// fonts come from the game's font list. The application holds one; release,
// pause by type mask and the final step over every concern are its own.
class GameObjects : public TextDocHost {
 public:
  explicit GameObjects(ObjectLinks links) : links_(std::move(links)) {}
  ~GameObjects() override;
  GameObjects(const GameObjects&) = delete;
  GameObjects& operator=(const GameObjects&) = delete;

  // --- Simple kinds: filed, traced, deleted at once.
  Pad* NewPad(const QEN_String& name, QEN_ScriptContext* context);
  void DeletePad(Pad* pad);
  TextDoc* NewTextDoc(QEN_ScriptContext* context);
  void DeleteTextDoc(TextDoc* doc);
  Internet* NewInternet(QEN_ScriptContext* context);
  void DeleteInternet(Internet* internet);
  // Arrays, dictionaries and buffers live in the script containers' lists,
  // beside the natives that reach them by handle.
  QEN_ArrayClass* NewArray(QEN_ScriptContext* context);
  void DeleteArray(QEN_ArrayClass* array, QEN_ScriptContext* context);
  ScriptDictionary* NewDictionary(QEN_ScriptContext* context);
  void DeleteDictionary(ScriptDictionary* dictionary);
  Buffer* NewBuffer(uint32_t size, QEN_ScriptContext* context);
  // Negative when the buffer was not listed.
  int32_t DeleteBuffer(Buffer* buffer);

  // --- Deferred kinds: stamped with the garbage-collection id.
  EventManager* NewEventManager(uint32_t count, QEN_ScriptContext* context);
  void DeleteEventManager(EventManager* manager);
  bool IsEventManagerPending(const EventManager* manager) const;
  void AddEndedObject(GameEndedObject* object);
  // A script-class service queued for deletion (the class-delete back end).
  void AddDeletedClass(GameService* service);
  void ForgetDeletedClass(GameService* service) { deleted_classes_.Remove(service); }
  void ReleasePendingEventManagers();
  void ReleaseEndedObjects();
  void ReleaseDeletedClasses();

  bool IsLiveRenderObject(void* object, uint32_t low_mask, uint32_t high_mask);

  // --- Textures, render targets and fonts (texture_backends.cpp).
  QEN_Texture* LoadTexture(const QEN_String& name, int32_t flags, QEN_ScriptContext* context);
  void ReleaseRenderObject(QEN_RenderObject* object);
  // Traced as "Texture::" + its name (textures the natives make from others).
  void TraceTexture(QEN_Texture* texture, QEN_ScriptContext* context);
  QEN_Texture* CreateTextureFromBuffer(QEN_Texture* texture, const QEN_String& name, int32_t width, int32_t height,
                                       int32_t format, const Buffer* buffer);
  QEN_Texture* NewTexture(int32_t width, int32_t height, uint32_t kind, QEN_ScriptContext* context);
  void DeleteTexture(QEN_Texture* texture);
  QEN_RenderTarget* NewColorTarget(int32_t width, int32_t height, uint32_t kind, QEN_ScriptContext* context);
  QEN_RenderTarget* NewDepthTarget(int32_t width, int32_t height, QEN_ScriptContext* context);
  void DeleteTarget(QEN_RenderTarget* target);
  QEN_Font* LoadFont(const QEN_String& name, float size, float second_size, int32_t flags,
                     QEN_ScriptContext* context);
  QEN_Font* CloneFont(QEN_Font* font, QEN_ScriptContext* context);
  bool ReleaseFont(QEN_Font* font);
  void PrintText(QEN_Font* font, float x, float y, const QEN_String& text, uint32_t colour, uint32_t flags);
  QEN_Texture* LoadTextureFromFile(const QEN_String& name, int32_t format, File* file);
  // "arial" at 64, then sized 8 by 16; the final step forgets it.
  void LoadGameDefaultFont();
  QEN_Font* DefaultFont() const { return default_font_; }
  QEN_Font* NewFont(const QEN_String& name, float w, float h, int32_t flags) override;
  void DeleteFont(QEN_Font* font) override;
  float FrameTime() override;
  // A blink timer per document on the game clock.
  void StartCursorTimer(TextDoc* doc, int32_t period_ms) override;
  void StopCursorTimer(TextDoc* doc) override;
  void SetCursorTimerPeriod(TextDoc* doc, int32_t period_ms) override;
  void DeleteCursorTimer(TextDoc* doc) override;
  // A document's handlers live in its own event table, made on first use.
  EventManager* TextDocEvents(TextDoc* doc);
  bool HasHandler(TextDoc* doc, int event) override;
  bool IsMouseInRect(float x, float y, float w, float h) override;
  void FireEvent(TextDoc* doc, int event, const char* argument) override;
  void FireTextEvent(TextDoc* doc, int event, const QEN_String& text) override;
  // Virtual textures: listed and traced as "VirtualTexture::" + name.
  VirtualTexture* LoadVirtualTexture(const QEN_String& name, int32_t kind, QEN_ScriptContext* context);
  VirtualTexture* NewVirtualTexture(const QEN_String& name, int32_t width, int32_t height, int32_t tile_width,
                                    int32_t tile_height, QEN_ScriptContext* context);
  void DeleteVirtualTexture(VirtualTexture* texture);
  uint32_t CountVirtualTextures() const { return virtual_textures_.GetCount(); }
  // Held for a whole texture load: the loader thread and the game thread
  // load one at a time.
  std::recursive_mutex& TextureLock() { return texture_lock_; }

  // --- The final step, in the order the game frees the lists between the
  // other concerns: documents, virtual textures, fonts and pads; then the
  // Internet objects; then event managers and whatever still waits.
  void FreeDocumentsFontsAndPads();
  void FreeInternets();
  void FreeEventManagersAndWaiting();

  uint32_t CountPads() const { return pads_.GetCount(); }
  uint32_t CountTextDocs() const { return text_docs_.GetCount(); }
  uint32_t CountInternets() const { return internets_.GetCount(); }
  uint32_t CountFonts() const { return fonts_.GetCount(); }
  uint32_t CountEventManagers() const { return event_managers_.GetCount(); }
  uint32_t CountPendingEventManagers() const { return pending_event_managers_.GetCount(); }
  uint32_t CountEndedObjects() const { return ended_objects_.GetCount(); }
  uint32_t CountDeletedClasses() const { return deleted_classes_.GetCount(); }

 private:
  ObjectLinks links_;
  int32_t GcId();
  Render* RenderOf() { return links_.render ? links_.render() : nullptr; }
  void Trace(QEN_ScriptContext* context, const QEN_String& label, void* object);
  void Untrace(void* object);
  void DestroyFont(QEN_Font* font);
  bool FontUsable(const QEN_Font* font) const;

  QEN_Array pads_{0, 8};
  QEN_Array text_docs_{0, 8};
  QEN_Array internets_{0, 8};
  QEN_Array fonts_{0, 8};
  QEN_Array event_managers_{0, 8};
  QEN_Array pending_event_managers_{0, 8};
  QEN_Array deleted_classes_{0, 8};
  QEN_Array ended_objects_{0, 8};
  // Event managers keep the id current at their creation here.
  std::unordered_map<const void*, int32_t> gc_stamps_;
  std::recursive_mutex texture_lock_;
  QEN_Font* default_font_ = nullptr;
  GameTimer* CursorTimerOf(TextDoc* doc, int32_t period_ms);
  std::map<TextDoc*, GameTimer*> cursor_timers_;
  std::map<TextDoc*, EventManager*> doc_events_;
  QEN_Array virtual_textures_{0, 8};
  void FreeTextDoc(TextDoc* doc);
};
