// The game's folders as scripts, the 3-D scene and the cameras ask for them.
#include "app/config/game_folders.h"

#include <string>

#include "app/config/game_config.h"
#include "app/config/system_params.h"
#include "foundation/files/file_system.h"

namespace {

// Folder slot of each directory number (0, the home folder, has none).
constexpr int32_t kDirectorySlots[] = {
    -1,           FOLDER_GAME,    FOLDER_SOUND,  FOLDER_MUSIC,    FOLDER_KINEMATIC,
    FOLDER_CAMERA, FOLDER_SCRIPT, FOLDER_VIDEO,  FOLDER_TEXTURE,  FOLDER_SHADER,
    FOLDER_MESSAGE, FOLDER_FONT,  FOLDER_SCENE,  FOLDER_MESH,     FOLDER_SAVE,
};

}  // namespace

void GameFolders::SetDirectory(int32_t number, const QEN_String& text) {
  if (number < 0 || number > DIRECTORY_SAVE) return;
  std::string folder = text.CStr();
  for (char& ch : folder)
    if (ch == '\\') ch = '/';
  if (!folder.empty() && folder.back() != ':' && folder.back() != '/') folder += '/';
  int32_t slot = kDirectorySlots[number];
  if (slot >= 0) {
    GameConfig& c = links_.config();
    c.folders[slot] = QEN_String(folder.c_str());
    if (number == DIRECTORY_SCRIPT) links_.set_script_folder(c.folders[slot]);
    if (number == DIRECTORY_SAVE && !folder.empty()) FileSystemMakeDir(folder.c_str());
  }
  links_.apply();
}

QEN_String& GameFolders::GetDirectory(QEN_String& out, int32_t number) {
  out.Clear();
  if (number == DIRECTORY_HOME) out = links_.home_folder();
  else if (number > 0 && number <= DIRECTORY_SAVE) out = links_.config().folders[kDirectorySlots[number]];
  return out;
}

QEN_String GameFolders::Folder(int32_t slot) { return links_.config().folders[slot]; }
QEN_String GameFolders::GamePath(int32_t slot) { return Folder(FOLDER_GAME) + Folder(slot); }

QEN_String GameFolders::GetGameDirectory() { return Folder(FOLDER_GAME); }
QEN_String GameFolders::GetScriptDirectory() { return Folder(FOLDER_SCRIPT); }
QEN_String GameFolders::GetSoundDirectory() { return Folder(FOLDER_SOUND); }
QEN_String GameFolders::GetMeshDirectory() { return Folder(FOLDER_MESH); }
QEN_String GameFolders::GetKinematicDirectory() { return Folder(FOLDER_KINEMATIC); }
QEN_String GameFolders::GetTextureDirectory() { return Folder(FOLDER_TEXTURE); }
QEN_String GameFolders::GetCameraDirectory() { return Folder(FOLDER_CAMERA); }
QEN_String GameFolders::GetSoundPath() { return GamePath(FOLDER_SOUND); }
QEN_String GameFolders::GetMeshPath() { return GamePath(FOLDER_MESH); }
QEN_String GameFolders::GetKinematicPath() { return GamePath(FOLDER_KINEMATIC); }
QEN_String GameFolders::GetTexturePath() { return GamePath(FOLDER_TEXTURE); }
QEN_String GameFolders::GetCameraPath() { return GamePath(FOLDER_CAMERA); }
QEN_String GameFolders::GetMusicPath() { return GamePath(FOLDER_MUSIC); }
QEN_String GameFolders::GetScenePath() { return GamePath(FOLDER_SCENE); }
QEN_String GameFolders::GetScriptPath() { return GamePath(FOLDER_SCRIPT); }
QEN_String GameFolders::GetShaderPath() { return GamePath(FOLDER_SHADER); }
QEN_String GameFolders::GetVideoPath() { return GamePath(FOLDER_VIDEO); }
QEN_String GameFolders::GetFontPath() { return GamePath(FOLDER_FONT); }
QEN_String GameFolders::GetMessagePath() { return GamePath(FOLDER_MESSAGE); }
QEN_String GameFolders::GetMusicFolder() { return Folder(FOLDER_MUSIC); }
QEN_String GameFolders::GetSceneFolder() { return Folder(FOLDER_SCENE); }
QEN_String GameFolders::GetShaderFolder() { return Folder(FOLDER_SHADER); }
QEN_String GameFolders::GetVideoFolder() { return Folder(FOLDER_VIDEO); }
QEN_String GameFolders::GetSaveDirectory() { return Folder(FOLDER_SAVE); }

void GameFolders::SetSaveFolderName(const QEN_String& name) {
  save_folder_name_ = name;
  if (name.IsEmpty()) return;
  const QEN_String folder = GetSaveDirectory();
  if (!folder.IsEmpty()) FileSystemMakeDir(folder.CStr());
}
