// The game's folders as scripts set and read them by number, the paths made
// of the game folder and one of them, and the save folder's name. It reaches
// the game only through its links.
#pragma once
#include <cstdint>
#include <functional>
#include <utility>

#include "foundation/core/qen_string.h"

struct GameConfig;

struct FolderLinks {
  // The current record: a master service's folders are its own.
  std::function<GameConfig&()> config;
  // The script engine looks for sources in the script folder.
  std::function<void(const QEN_String&)> set_script_folder;
  std::function<QEN_String()> home_folder;
  // The running system takes up the changed folders.
  std::function<void()> apply;
};

class GameFolders {
 public:
  explicit GameFolders(FolderLinks links) : links_(std::move(links)) {}

  // Backslashes become slashes and a folder ends with a slash (or a colon);
  // the save folder is made on disk at once.
  void SetDirectory(int32_t number, const QEN_String& text);
  QEN_String& GetDirectory(QEN_String& out, int32_t number);
  // Copies of the record's folders; a "path" is the game folder followed
  // directly by the folder of that kind.
  QEN_String GetGameDirectory();
  QEN_String GetScriptDirectory();
  QEN_String GetSoundDirectory();
  QEN_String GetMeshDirectory();
  QEN_String GetKinematicDirectory();
  QEN_String GetTextureDirectory();
  QEN_String GetCameraDirectory();
  QEN_String GetSoundPath();
  QEN_String GetMeshPath();
  QEN_String GetKinematicPath();
  QEN_String GetTexturePath();
  QEN_String GetCameraPath();
  QEN_String GetMusicPath();
  QEN_String GetScenePath();
  QEN_String GetScriptPath();
  QEN_String GetShaderPath();
  QEN_String GetVideoPath();
  QEN_String GetFontPath();
  QEN_String GetMessagePath();
  QEN_String GetMusicFolder();
  QEN_String GetSceneFolder();
  QEN_String GetShaderFolder();
  QEN_String GetVideoFolder();
  QEN_String GetSaveDirectory();
  // Stores the save-folder name; a name that is not empty makes the save
  // directory on disk.
  void SetSaveFolderName(const QEN_String& name);
  const QEN_String& GetSaveFolderName() const { return save_folder_name_; }

 private:
  QEN_String Folder(int32_t slot);
  QEN_String GamePath(int32_t slot);

  FolderLinks links_;
  QEN_String save_folder_name_;
};
