// Sound readers: RIFF WAVE files, Ogg Vorbis through vorbisfile, and raw PCM
// held in memory. A reader hands out little-endian PCM, starts again from its
// loop start when asked to loop, and zero-fills what it cannot deliver.
#pragma once
#include <atomic>
#include <cstdint>
#include <vector>

class File;

class QEN_SoundFile {
 public:
  QEN_SoundFile() = default;
  // Closes the File it holds.
  virtual ~QEN_SoundFile();
  QEN_SoundFile(const QEN_SoundFile&) = delete;
  QEN_SoundFile& operator=(const QEN_SoundFile&) = delete;

  // Delivers n bytes (zero-filled past the end); returns the bytes of sound.
  virtual uint32_t Read(void* destination, uint32_t n);
  virtual void Seek(uint32_t position) = 0;

  std::atomic<bool> loop{false};  // also set while its stream thread reads
  bool stereo = false;
  bool bits16 = true;
  uint32_t rate = 0;
  uint32_t data_size = 0;
  uint32_t loop_start = 0;
  File* file = nullptr;
  uint32_t position = 0;  // bytes since the last (re)start; the Ogg reader keeps it
  std::atomic<bool> end{false};
  // The bytes a memory File reads; freed after the File is closed.
  std::vector<uint8_t> backing;

 protected:
  // Up to n bytes from the source; 0 at its end or on a decoding error.
  virtual uint32_t ReadSome(uint8_t* destination, uint32_t n) = 0;
  // Called when the reader starts again from its loop start.
  virtual void OnRestart() {}
};

class QEN_SoundFileWAV : public QEN_SoundFile {
 public:
  void Seek(uint32_t position) override;
  uint32_t data_end = 0;  // file offset just past the "data" chunk

 protected:
  uint32_t ReadSome(uint8_t* destination, uint32_t n) override;
};

struct OggVorbis_File;

class QEN_SoundFileOGG : public QEN_SoundFile {
 public:
  QEN_SoundFileOGG();
  ~QEN_SoundFileOGG() override;
  void Seek(uint32_t position) override;
  OggVorbis_File* decoder = nullptr;
  bool opened = false;

 protected:
  uint32_t ReadSome(uint8_t* destination, uint32_t n) override;
  void OnRestart() override { position = 0; }
};

class QEN_SoundFileMEM : public QEN_SoundFile {
 public:
  void Seek(uint32_t position) override;
  std::vector<uint8_t> bytes;
  uint32_t offset = 0;

 protected:
  uint32_t ReadSome(uint8_t* destination, uint32_t n) override;
};
