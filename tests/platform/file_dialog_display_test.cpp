// The file dialogs on a real display: the CTest entry runs this suite under
// xvfb-run, and a helper answers each zenity dialog the way a person would,
// through xdotool (focus the dialog, press a key). Without a display, zenity
// or xdotool the suite is skipped.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/file_dialog.h"
#include "tests/support/test_support.h"

namespace {

bool CanRun() {
  return std::getenv("DISPLAY") && plat::FileDialogAvailable() &&
         kt::RunCommand("command -v xdotool >/dev/null 2>&1") == 0;
}

// Waits for the window titled `title` (the dialog may take long to start on
// a loaded machine: up to two minutes), focuses it and presses `key`.
void Answer(const std::string& title, const std::string& key) {
  const std::string find = "xdotool search --name '^" + title + "$' 2>/dev/null | head -1";
  kt::RunCommand("for i in $(seq 1 600); do w=$(" + find +
                 "); [ -n \"$w\" ] && break; sleep 0.2; done; [ -n \"$w\" ] || exit 1; sleep 1;"
                 " xdotool windowfocus --sync $w; sleep 0.3; xdotool key " +
                 key);
}

std::vector<std::string> ShowAnswered(const plat::FileDialogRequest& request, const std::string& key) {
  std::thread answer(Answer, request.title, key);
  std::vector<std::string> chosen = plat::ShowFileDialog(request);
  answer.join();
  return chosen;
}

}  // namespace

TEST(FileDialogDisplay, ChoicesComeBackAsFullPathsAndCancelAsNothing) {
  if (!CanRun()) GTEST_SKIP() << "no display, zenity or xdotool";
  kt::TempDir dir;
  kt::WriteFileText(dir.File("scene.txt"), "x");
  struct Case {
    const char* title;
    int flags;
    const char* name;  // preset in the folder
    const char* key;
    std::vector<std::string> want;  // names in the folder; "" is the folder itself
  };
  const Case cases[] = {
      {"Open one", 0, "scene.txt", "Return", {"scene.txt"}},
      {"Open several", plat::kDialogMultiSelect, "scene.txt", "Return", {"scene.txt"}},
      {"Save new", plat::kDialogSave, "saved.txt", "Return", {"saved.txt"}},
      {"Cancelled", 0, "scene.txt", "Escape", {}},
      {"Cancelled save", plat::kDialogSave, "other.txt", "Escape", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    plat::FileDialogRequest request;
    request.title = c.title;
    request.folder = dir.path();
    request.name = c.name;
    request.flags = c.flags;
    request.filters = {{"Text", "*.txt"}, {"All", "*"}};
    std::vector<std::string> want;
    for (const std::string& name : c.want) want.push_back(dir.File(name));
    EXPECT_EQ(ShowAnswered(request, c.key), want);
  }
}
