// The host-driven service: its Move and Draw call the host's move and draw
// functions when they are set, and do nothing otherwise.
#pragma once
#include <functional>
#include <utility>

#include "app/services/game_service.h"

class ExternalService : public ScriptGameService {
 public:
  // The host's functions are asked for each time: the host may set them later.
  ExternalService(GameServices* tree, std::function<void()> move, std::function<void()> draw)
      : ScriptGameService(tree, nullptr), move_(std::move(move)), draw_(std::move(draw)) {}
  void Move() override;
  void Draw() override;
  bool HasMove() override { return true; }

 private:
  std::function<void()> move_;
  std::function<void()> draw_;
};
