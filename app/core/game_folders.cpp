// The game's folders as the 3-D scene and the cameras ask for them.
#include "app/core/game.h"
#include "app/config/game_config.h"
#include "app/scene/game_scene_host.h"
#include "foundation/files/file_system.h"

QEN_String Game::GetGameDirectory() { return Config().folders[FOLDER_GAME]; }
QEN_String Game::GetScriptDirectory() { return Config().folders[FOLDER_SCRIPT]; }
QEN_String Game::GetSoundDirectory() { return Config().folders[FOLDER_SOUND]; }
QEN_String Game::GetMeshDirectory() { return Config().folders[FOLDER_MESH]; }
QEN_String Game::GetKinematicDirectory() { return Config().folders[FOLDER_KINEMATIC]; }
QEN_String Game::GetTextureDirectory() { return Config().folders[FOLDER_TEXTURE]; }
QEN_String Game::GetCameraDirectory() { return Config().folders[FOLDER_CAMERA]; }
QEN_String Game::GetSoundPath() { return GetGameDirectory() + GetSoundDirectory(); }
QEN_String Game::GetMeshPath() { return GetGameDirectory() + GetMeshDirectory(); }
QEN_String Game::GetKinematicPath() { return GetGameDirectory() + GetKinematicDirectory(); }
QEN_String Game::GetTexturePath() { return GetGameDirectory() + GetTextureDirectory(); }
QEN_String Game::GetCameraPath() { return GetGameDirectory() + GetCameraDirectory(); }
QEN_String Game::GetSaveDirectory() { return Config().folders[FOLDER_SAVE]; }

void Game::SetSaveFolderName(const QEN_String& name) {
  save_folder_name_ = name;
  if (name.IsEmpty()) return;
  const QEN_String folder = GetSaveDirectory();
  if (!folder.IsEmpty()) FileSystemMakeDir(folder.CStr());
}

SceneHostLinks Game::LinksOfSceneHost() {
  SceneHostLinks links;
  links.frame_time = [this] { return Config().ftime; };
  links.script_directory = [this] { return GetScriptDirectory(); };
  links.mesh_path = [this] { return GetMeshPath(); };
  links.kinematic_path = [this] { return GetKinematicPath(); };
  links.texture_path = [this] { return GetTexturePath(); };
  links.sound_path = [this] { return GetSoundPath(); };
  return links;
}
