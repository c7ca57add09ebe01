// What lower layers call back into the game through: event handlers that run
// in a service's context go through that service, the renderer's events go
// to the game's render event manager, and foundation code's 2-D lines to the
// renderer.
#pragma once
#include "events/event_manager.h"
#include "foundation/maths/line_sink.h"
#include "render/render.h"
#include "scene3d/qen_mesh.h"

class Game;

class GameServiceEvents : public EventServiceCaller {
 public:
  explicit GameServiceEvents(Game* game) : game_(game) {}
  void* FindService(QEN_ScriptContext* context) override;
  QEN_ScriptValue* CallService(void* service, QEN_ScriptObjectFunction* function, QEN_ScriptList* arguments,
                               int32_t service_argument) override;

 private:
  Game* game_;
};

class GameRenderEvents : public RenderEventSink {
 public:
  explicit GameRenderEvents(EventManager* events) : events_(events) {}
  void Init(int event_count) override;
  void Fire(int event, const char* argument) override;

 private:
  EventManager* events_;
};

class GameRenderLines : public LineSink {
 public:
  explicit GameRenderLines(Game* game) : game_(game) {}
  void DrawLine(float x0, float y0, float x1, float y1, uint32_t colour) override;

 private:
  Game* game_;
};

// Finished meshes reach the game thread as the game's signals of kind 1; a
// freed mesh withdraws its listeners.
class GameMeshEvents : public MeshEventSink {
 public:
  explicit GameMeshEvents(Game* game) : game_(game) {}
  void PostDeferredEvent(int32_t kind, void* object) override;
  void CancelDeferredEvents(int32_t kind, void* object) override;
  void RegisterDeferredListener(int32_t kind, MeshEventListener callback, void* object,
                                const QEN_Array* arguments) override;

 private:
  Game* game_;
};

struct GameSeams {
  explicit GameSeams(Game* game, EventManager* render_events)
      : services(game), render_events(render_events), lines(game), meshes(game) {}
  GameServiceEvents services;
  GameRenderEvents render_events;
  GameRenderLines lines;
  GameMeshEvents meshes;
};
