// The game's side of the Music, Sound, SoundMixer and TTS natives: the
// installed AudioHost, over the sound device and the sound and music back
// ends of the application class, and the speech objects with their poll timers.
#pragma once

class GameMedia;
class GameTimers;

// The application object installs it with the concerns it serves while it
// lives; the speech objects a script left undeleted go with it.
void InstallGameAudioHost(GameMedia& media, GameTimers& timers);
void UninstallGameAudioHost();
// The sound device is about to close: speech stops being heard there.
void DetachSpeechOutput();
