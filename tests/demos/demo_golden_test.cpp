// The demo games, run headless under the test clock the way the kolven
// program runs them, with scripted input; the engine's screenshots at a few
// frames must match the golden pictures in tests/data/demos/ pixel for pixel
// (the software device draws the same bytes on every machine).
//
// One row per demo. To add one: put the demo in demos/NN-name/, write its
// input (platform/input_test_feed.h, poll n = frame n) in tests/demos/NN-name.input,
// add a row below, and make the goldens with KOLVEN_UPDATE_GOLDENS=1 (look at them).
#include <gtest/gtest.h>
#include <png.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/core/engine.h"
#include "app/core/game.h"
#include "foundation/core/qen_string.h"
#include "platform/fs.h"
#include "tests/app/headless_folder.h"
#include "tests/support/test_support.h"

namespace {

struct Shot {
  int frame;           // after this many frames
  const char* golden;  // tests/data/demos/<golden>
};

// A second player for a networked demo: a loopback client of the test's own.
struct Join {
  int frame = 0;  // joins before this frame; 0: nobody joins
  int port = 0;   // the demo's game port
  std::vector<std::pair<int32_t, int32_t>> positions;  // sent as soon as connected
};

struct DemoRow {
  const char* folder;  // demos/<folder>/main.pi, run from its built copy (with its made assets)
  int frames;          // frames run in all; the demo must still be running after them
  const char* input;   // tests/demos/<input>: keys and mouse by frame; "" for none
  std::vector<Shot> shots;
  Join join = {};
};

// Connects to the host demo and sends its own positions as the demo frames
// them (a little-endian length, then x and y as 32-bit integers); they wait in
// the connection until the host accepts it. Reads what the host sends until
// the host closes or the test ends.
class SecondPlayer {
 public:
  explicit SecondPlayer(const Join& join) : join_(join), thread_([this] { Run(); }) {}
  ~SecondPlayer() {
    stop_ = true;
    if (fd_ >= 0) shutdown(fd_, SHUT_RDWR);
    thread_.join();
    if (fd_ >= 0) close(fd_);
  }
  // True once the positions are on the wire; waits a generous while for a loaded machine.
  bool WaitSent() const {
    for (int i = 0; i < 1000 && !sent_; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return sent_;
  }

 private:
  void Run() {
    for (int attempt = 0; attempt < 500 && !stop_; ++attempt) {
      const int fd = socket(AF_INET, SOCK_STREAM, 0);
      sockaddr_in address{};
      address.sin_family = AF_INET;
      address.sin_port = htons(static_cast<uint16_t>(join_.port));
      address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        fd_ = fd;
        break;
      }
      close(fd);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (fd_ < 0) return;
    std::string frames;
    for (const auto& [x, y] : join_.positions) {
      for (const uint32_t word : {8u, static_cast<uint32_t>(x), static_cast<uint32_t>(y)}) {
        for (int shift = 0; shift < 32; shift += 8) frames.push_back(static_cast<char>(word >> shift));
      }
    }
    if (send(fd_, frames.data(), frames.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(frames.size())) return;
    sent_ = true;
    uint8_t drain[256];
    while (!stop_ && recv(fd_, drain, sizeof drain, 0) > 0) {
    }
  }

  const Join join_;
  std::atomic<bool> stop_{false}, sent_{false};
  std::atomic<int> fd_{-1};
  std::thread thread_;
};

const std::vector<DemoRow>& Rows() {
  static const std::vector<DemoRow> rows = {
      {"01-boxes", 40, "01-boxes.input", {{1, "01-boxes-start.png"}, {40, "01-boxes-moved.png"}}},
      {"02-platformer", 240, "02-platformer.input",
       {{2, "02-platformer-start.png"}, {100, "02-platformer-bricks.png"}, {240, "02-platformer-bridge.png"}}},
      {"03-scene3d", 70, "03-scene3d.input",
       {{2, "03-scene3d-start.png"}, {45, "03-scene3d-turned.png"}, {70, "03-scene3d-jumped.png"}}},
      {"04-richtext", 36, "04-richtext.input",
       {{2, "04-richtext-start.png"}, {20, "04-richtext-edited.png"}, {30, "04-richtext-wheel.png"}, {36, "04-richtext-paged.png"}}},
      {"05-msx2", 200, "05-msx2.input",
       {{40, "05-msx2-boot.png"}, {150, "05-msx2-cartridge.png"}, {200, "05-msx2-turned.png"}}},
      // The demo is the host; the test's second player joins at frame 20.
      {"06-network", 90, "06-network.input", {{10, "06-network-start.png"}, {90, "06-network-scores.png"}},
       {20, 47061, {{300, 200}, {340, 240}, {380, 280}}}},
  };
  return rows;
}

struct Picture {
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> rgba;
};

bool ReadPng(const std::string& path, Picture* out) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  image.format = PNG_FORMAT_RGBA;
  out->width = image.width;
  out->height = image.height;
  out->rgba.assign(PNG_IMAGE_SIZE(image), 0);
  const bool ok = png_image_finish_read(&image, nullptr, out->rgba.data(), 0, nullptr) != 0;
  png_image_free(&image);
  return ok;
}

bool Exists(const std::string& path) {
  plat::FileStat stat;
  return plat::StatPath(path, &stat);
}

// "01-boxes" -> "Demo01Boxes": a suite name that a test filter can hold.
std::string SuiteName(const std::string& folder) {
  std::string name = "Demo";
  bool upper = true;
  for (char c : folder) {
    if (!std::isalnum(static_cast<unsigned char>(c))) {
      upper = true;
      continue;
    }
    name.push_back(upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c);
    upper = false;
  }
  return name;
}

class DemoGolden : public testing::Test {
 public:
  explicit DemoGolden(const DemoRow& row) : row_(row) {}

  void TestBody() override {
    const std::string data = std::string(KOLVEN_TEST_DATA) + "/demos/";
    const std::string main_pi = std::string(KOLVEN_DEMOS_BUILT) + "/" + row_.folder + "/main.pi";
    ASSERT_TRUE(Exists(main_pi)) << main_pi << " is not built (the demos target makes it)";
    if (*row_.input) {
      setenv("KOLVEN_TEST_INPUT", (std::string(KOLVEN_DEMO_INPUTS) + "/" + row_.input).c_str(), 1);
    } else {
      unsetenv("KOLVEN_TEST_INPUT");
    }
    const std::string log = dir_.File("log.txt");
    std::vector<const char*> args = {"kolven", "-run", main_pi.c_str(), "-noSound", "-extUpdate", "-log", log.c_str()};
    VUDOduzoz_Init();
    ASSERT_EQ(Engine_Start(nullptr, static_cast<int>(args.size()), args.data()), 1) << row_.folder;
    const bool update =
        std::getenv("KOLVEN_UPDATE_GOLDENS") && std::strcmp(std::getenv("KOLVEN_UPDATE_GOLDENS"), "1") == 0;
    size_t next = 0;
    for (int frame = 1; frame <= row_.frames; ++frame) {
      if (row_.join.frame && frame == row_.join.frame) player_ = std::make_unique<SecondPlayer>(row_.join);
      // The host gets ten frames more to take in what was sent, whatever the machine's load.
      if (player_ && frame == row_.join.frame + 10) {
        ASSERT_TRUE(player_->WaitSent()) << "the second player never joined";
      }
      ASSERT_EQ(Engine_Frame(), 0) << row_.folder << " ended at frame " << frame << "; its log:\n" << ReadLog(log);
      while (next < row_.shots.size() && row_.shots[next].frame == frame) {
        Compare(row_.shots[next], data, update);
        ++next;
      }
    }
    EXPECT_EQ(next, row_.shots.size()) << "a shot's frame is beyond the run or out of order";
  }

  void SetUp() override { saved_ = kt::EnterHeadlessFolder(dir_); }
  void TearDown() override {
    player_.reset();
    Engine_End();
    unsetenv("KOLVEN_TEST_INPUT");
    kt::LeaveHeadlessFolder(saved_);
  }

 private:
  static std::string ReadLog(const std::string& path) {
    const std::string text = Exists(path) ? kt::ReadFileText(path) : std::string();
    return text.size() > 6000 ? text.substr(text.size() - 6000) : text;
  }

  void Compare(const Shot& shot, const std::string& data, bool update) {
    const std::string got = dir_.File(shot.golden);
    Game* game = Engine_GetGame();
    ASSERT_NE(game, nullptr);
    ASSERT_TRUE(game->SaveScreenshot(QEN_String(got.c_str()))) << "no screenshot at frame " << shot.frame;
    const std::string golden = data + shot.golden;
    if (update) {
      ASSERT_TRUE(plat::CopyFile(got, golden)) << golden;
      return;
    }
    Picture want, have;
    ASSERT_TRUE(ReadPng(got, &have)) << got;
    const bool same =
        ReadPng(golden, &want) && want.width == have.width && want.height == have.height && want.rgba == have.rgba;
    // The differing picture is kept where the build keeps its own files.
    const std::string kept_dir = std::string(KOLVEN_DEMO_DIFFERENCES);
    const std::string kept = kept_dir + "/" + shot.golden;
    if (same) {
      plat::DeleteFile(kept);  // one a past run kept
      return;
    }
    plat::MakeDir(kept_dir);
    plat::CopyFile(got, kept);
    size_t first = 0;
    while (first < want.rgba.size() && first < have.rgba.size() && want.rgba[first] == have.rgba[first]) ++first;
    const uint32_t width = have.width ? have.width : 1;
    ADD_FAILURE() << row_.folder << " frame " << shot.frame << " differs from " << golden << " (golden " << want.width
                  << "x" << want.height << ", got " << have.width << "x" << have.height << ", first difference at x "
                  << (first / 4) % width << " y " << (first / 4) / width << "); the differing picture is saved at "
                  << kept;
  }

  const DemoRow& row_;
  std::unique_ptr<SecondPlayer> player_;
  kt::TempDir dir_;
  std::string saved_;
};

// One suite per row, so each demo is its own CTest entry.
const bool registered = [] {
  for (const DemoRow& row : Rows()) {
    testing::RegisterTest(SuiteName(row.folder).c_str(), "GoldenFrames", nullptr, nullptr, __FILE__, __LINE__,
                          [&row]() -> testing::Test* { return new DemoGolden(row); });
  }
  return true;
}();

}  // namespace
