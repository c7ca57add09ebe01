// SDL2's side of the sprite benchmarks: its software renderer over a frame
// sized ARGB surface, with the atlas as a blending texture. Apart from
// sprite_scene.h so that the benchmarks without SDL2 need not link it.
#pragma once
#include <SDL.h>

#include "bench/sprite_scene.h"

namespace sprite_scene {

class SdlTarget {
 public:
  SdlTarget() = default;
  SdlTarget(const SdlTarget&) = delete;
  SdlTarget& operator=(const SdlTarget&) = delete;

  bool Init() {
    target_ = SDL_CreateRGBSurfaceWithFormat(0, kWidth, kHeight, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_Surface* atlas = SDL_CreateRGBSurfaceWithFormat(0, kAtlas, kAtlas, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!target_ || !atlas) return false;
    FillAtlas(atlas->pixels, atlas->pitch);
    renderer_ = SDL_CreateSoftwareRenderer(target_);
    if (!renderer_) return false;
    atlas_ = SDL_CreateTextureFromSurface(renderer_, atlas);
    SDL_FreeSurface(atlas);
    if (!atlas_) return false;
    SDL_SetTextureBlendMode(atlas_, SDL_BLENDMODE_BLEND);
    return true;
  }
  ~SdlTarget() {
    if (atlas_) SDL_DestroyTexture(atlas_);
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (target_) SDL_FreeSurface(target_);
  }

 protected:
  SDL_Surface* target_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* atlas_ = nullptr;
};

}  // namespace sprite_scene
