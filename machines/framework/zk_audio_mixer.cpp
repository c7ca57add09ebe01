// The mixer's stream and clock.
#include "machines/framework/zk_audio_mixer.h"

#include "machines/framework/machine_host.h"

ZK_AudioMixer::ZK_AudioMixer(ZK_Machine* machine) : machine_(machine) {
  MachineHost& host = GetMachineHost();
  stream_ = host.NewSoundStream(2, kRate, kMixBytes);
  host.StopSoundStream(stream_);
}

ZK_AudioMixer::~ZK_AudioMixer() { GetMachineHost().DeleteSoundStream(stream_); }

void ZK_AudioMixer::Restart(uint32_t cpu_time) {
  output_level_ = 0;
  last_time_ = cpu_time;
  remainder_ = 0;
  pending_ = 0;
}

void ZK_AudioMixer::PlayStream() { GetMachineHost().PlaySoundStream(stream_); }
void ZK_AudioMixer::StopStream() { GetMachineHost().StopSoundStream(stream_); }
