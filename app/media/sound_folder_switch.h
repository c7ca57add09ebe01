// Switches the sound device's load folder and the configuration's sound
// folder to the folder of a name for one load, and puts both back; the name
// keeps only its file part meanwhile.
#pragma once
#include "app/config/game_config.h"
#include "app/sound/music.h"
#include "foundation/files/file_path.h"

class SoundFolderSwitch {
 public:
  SoundFolderSwitch(GameConfig& config, Music& music, QEN_String& name)
      : config_(config),
        music_(music),
        device_folder_(music.sound_folder),
        config_folder_(config.folders[FOLDER_SOUND]) {
    QEN_String folder = music.sound_folder;
    GetFolderName(folder, name);
    music.sound_folder = folder;
    config.folders[FOLDER_SOUND] = folder;
  }
  ~SoundFolderSwitch() {
    music_.sound_folder = device_folder_;
    config_.folders[FOLDER_SOUND] = config_folder_;
  }
  SoundFolderSwitch(const SoundFolderSwitch&) = delete;
  SoundFolderSwitch& operator=(const SoundFolderSwitch&) = delete;

 private:
  GameConfig& config_;
  Music& music_;
  QEN_String device_folder_, config_folder_;
};
