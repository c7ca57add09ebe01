// Web views and the game's web window over a browser host that records what it
// is asked: placement over the game window's client area, following the game
// window, one browser window at a time, values kept without a window, and the
// Web natives' scaling of script coordinates in a headless game.
#include "api/services/web_view.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "api/core/native_registrars.h"
#include "api/core/register_all_natives.h"
#include "api/core/system_host.h"
#include "app/core/engine.h"
#include "app/core/game_app.h"
#include "platform/clock.h"
#include "platform/fs.h"
#include "platform/window_messages.h"
#include "render/render.h"
#include "script/runtime/native_library.h"
#include "script/runtime/qen_script.h"
#include "script/runtime/qen_script_list.h"
#include "script/runtime/qen_script_object_property.h"
#include "script/runtime/qen_script_value.h"
#include "script/runtime/script_list_helpers.h"
#include "script/runtime/script_types.h"
#include "tests/support/native_call.h"
#include "tests/support/test_support.h"

namespace {

// Every call as one line of text, windows numbered from 1.
class RecordingBrowser final : public WebBrowserHost {
 public:
  WebPoint GameClientOrigin() override { return origin; }
  WebWindowId OpenWindow(int32_t x, int32_t y, uint32_t width, uint32_t height) override {
    if (refuse_windows) return 0;
    Record("open " + Place(x, y, width, height));
    return ++last_window;
  }
  void CloseWindow(WebWindowId window) override { Record("close " + std::to_string(window)); }
  void MoveWindow(WebWindowId window, int32_t x, int32_t y, uint32_t width, uint32_t height, bool repaint) override {
    Record("move " + std::to_string(window) + " " + Place(x, y, width, height) + (repaint ? " repaint" : ""));
  }
  void ShowWindow(WebWindowId window, bool visible) override {
    Record((visible ? "show " : "hide ") + std::to_string(window));
  }
  void InvalidateWindow(WebWindowId window) override { Record("invalidate " + std::to_string(window)); }
  void FocusGameWindow() override { Record("focus game"); }
  int32_t Embed(WebWindowId window, int32_t left, int32_t top) override {
    Record("embed " + std::to_string(window) + " " + std::to_string(left) + "," + std::to_string(top));
    return embed_result;
  }
  void Destroy(WebWindowId window) override { Record("destroy " + std::to_string(window)); }
  int32_t Navigate(WebWindowId window, const QEN_String& address) override {
    Record("navigate " + std::to_string(window) + " " + address.CStr());
    return 0;
  }
  int32_t WriteHTML(WebWindowId window, const QEN_String& html) override {
    Record("html " + std::to_string(window) + " " + html.CStr());
    return 0;
  }
  void Resize(WebWindowId window, int32_t width, int32_t height) override {
    Record("resize " + std::to_string(window) + " " + std::to_string(width) + "x" + std::to_string(height));
  }

  static std::string Place(int32_t x, int32_t y, uint32_t width, uint32_t height) {
    return std::to_string(x) + "," + std::to_string(y) + " " + std::to_string(width) + "x" + std::to_string(height);
  }
  void Record(const std::string& line) { calls.push_back(line); }
  std::vector<std::string> Take() {
    std::vector<std::string> out;
    out.swap(calls);
    return out;
  }

  WebPoint origin{30, 40};
  bool refuse_windows = false;
  int32_t embed_result = 0;
  WebWindowId last_window = 0;
  std::vector<std::string> calls;
};

using Lines = std::vector<std::string>;

QEN_ScriptValue* IntValue(int32_t n) {
  auto* v = new QEN_ScriptValue();
  v->SetInt(n);
  return v;
}

// A script list value of the given ints.
QEN_ScriptValue* ListValue(const std::vector<int32_t>& items) {
  auto* v = new QEN_ScriptValue();
  QEN_ScriptList* list = ScriptList_MakeValue(v);
  for (int32_t n : items) ScriptList_AddInt(n, list, nullptr);
  return v;
}

void SetProperty(WebView& view, uint32_t id, QEN_ScriptValue* value) {
  view.SetProperty(id, *value);
  ReleaseScriptValue(value);
}

}  // namespace

TEST(WebView, ANewViewCoversAHundredPixelsAtTheClientOriginAndIsVisible) {
  RecordingBrowser browser;
  GameWebViews views(&browser);
  WebView* view = views.NewWebView();
  EXPECT_EQ(HandleLookup(view->GetHandle(), kWebViewTypeMask), view);
  EXPECT_EQ(view->GetWindow(), 0u);
  EXPECT_TRUE(view->Init());
  EXPECT_EQ(browser.Take(), (Lines{"open 0,0 100x100", "embed 1 0,0", "move 1 30,40 100x100 repaint",
                                   "resize 1 100x100", "focus game", "show 1", "show 1"}));
  // The game window moves: the view keeps its place over the client area.
  browser.origin = {-5, 700};
  views.GameWindowMoved();
  EXPECT_EQ(browser.Take(), (Lines{"move 1 -5,700 100x100 repaint", "resize 1 100x100"}));
}

TEST(WebView, PropertiesAreStoredWithoutAWindowAndMoveAnOpenOne) {
  RecordingBrowser browser;
  GameWebViews views(&browser);
  WebView* view = views.NewWebView();
  SetProperty(*view, WEB_X, IntValue(12));
  SetProperty(*view, WEB_W, IntValue(300));
  SetProperty(*view, WEB_RECT, ListValue({7, 8}));  // missing items read as 0
  SetProperty(*view, WEB_RECT, IntValue(5));        // not a list: nothing
  SetProperty(*view, WEB_VISIBLE, IntValue(0));
  auto* scale = new QEN_ScriptValue();
  scale->SetFloat(2.5f);
  SetProperty(*view, WEB_SCALE, scale);
  SetProperty(*view, 40, IntValue(9));
  EXPECT_TRUE(browser.Take().empty());
  EXPECT_EQ(view->x(), 7);
  EXPECT_EQ(view->y(), 8);
  EXPECT_EQ(view->width(), 0u);
  EXPECT_EQ(view->height(), 0u);
  EXPECT_FALSE(view->visible());
  EXPECT_FLOAT_EQ(view->scale(), 2.5f);

  // The next window opens with the stored values, hidden.
  SetProperty(*view, WEB_RECT, ListValue({1, 2, 30, 40}));
  ASSERT_TRUE(view->Init());
  EXPECT_EQ(browser.Take(), (Lines{"open 1,2 30x40", "embed 1 0,0", "move 1 31,42 30x40", "resize 1 30x40",
                                   "focus game", "hide 1", "hide 1"}));
  SetProperty(*view, WEB_H, IntValue(90));
  SetProperty(*view, WEB_VISIBLE, IntValue(1));
  SetProperty(*view, WEB_SCALE, IntValue(3));
  EXPECT_EQ(browser.Take(), (Lines{"move 1 31,42 30x90", "resize 1 30x90", "show 1"}));

  // Reading back: the rectangle as int, int, uint, uint.
  QEN_ScriptValue rect;
  view->GetProperty(WEB_RECT, rect);
  const QEN_ScriptList* items = rect.GetList();
  ASSERT_NE(items, nullptr);
  ASSERT_EQ(items->GetCount(), 4u);
  const int32_t types[] = {TYPE_INT, TYPE_INT, TYPE_UINT, TYPE_UINT};
  const int32_t values[] = {1, 2, 30, 90};
  for (uint32_t i = 0; i < 4; ++i) {
    EXPECT_EQ(items->GetValue(i)->GetType(), types[i]) << i;
    EXPECT_EQ(items->GetValue(i)->GetInt(), values[i]) << i;
  }
  QEN_ScriptValue unknown;
  view->GetProperty(7, unknown);
  EXPECT_EQ(unknown.GetType(), TYPE_UNDEFINED);
}

TEST(WebView, ActionsReachTheBrowserOnlyWithAWindow) {
  RecordingBrowser browser;
  GameWebViews views(&browser);
  WebView* view = views.NewWebView();
  QEN_ScriptValue list;
  ScriptList_AddString(QEN_String("http://example.org/"), ScriptList_MakeValue(&list), nullptr);
  for (uint32_t id = 0; id < 14; ++id) view->DoAction(id, list.GetList());
  EXPECT_TRUE(browser.Take().empty());

  ASSERT_TRUE(view->Init());
  browser.Take();
  struct Case {
    uint32_t id;
    bool with_list;
    Lines expected;
  };
  const Case cases[] = {
      {WEB_ACTION_OPEN_URL, true, {"navigate 1 http://example.org/"}},
      {WEB_ACTION_OPEN_HTML, true, {"html 1 http://example.org/"}},
      {WEB_ACTION_OPEN_URL, false, {}},
      {WEB_ACTION_OPEN_HTML, false, {}},
      {WEB_ACTION_UPDATE, false, {"invalidate 1"}},
      {WEB_ACTION_GO_BACK, true, {}},
      {WEB_ACTION_REFRESH, true, {}},
      {WEB_ACTION_FOCUS_LEAVE, true, {}},
      {12, true, {}},
  };
  for (const Case& c : cases) {
    view->DoAction(c.id, c.with_list ? list.GetList() : nullptr);
    EXPECT_EQ(browser.Take(), c.expected) << c.id;
  }
}

TEST(WebView, OneBrowserWindowAtATimeOverTheGame) {
  RecordingBrowser browser;
  GameWebViews views(&browser);
  WebView* first = views.NewWebView();
  WebView* second = views.NewWebView();
  ASSERT_TRUE(first->Init());
  browser.Take();
  EXPECT_FALSE(second->Init());
  EXPECT_FALSE(views.ShowWindow(QEN_String("http://a/"), false, 0, 0, 10, 10));
  EXPECT_TRUE(browser.Take().empty());  // the first window is left as it was
  EXPECT_EQ(first->GetWindow(), 1u);

  // Init of the open view closes its window before opening the next.
  EXPECT_TRUE(first->Init());
  EXPECT_EQ(browser.Take()[0], "destroy 1");
  EXPECT_EQ(first->GetWindow(), 2u);

  views.DeleteWebView(first);
  EXPECT_EQ(browser.Take(), (Lines{"destroy 2", "close 2"}));
  views.DeleteWebView(first);  // no longer listed: nothing
  EXPECT_TRUE(browser.Take().empty());
  EXPECT_TRUE(second->Init());
  browser.Take();
  EXPECT_FALSE(views.ShowWindow(QEN_String("<p>"), true, 0, 0, 10, 10));
  views.FreeAll();
  EXPECT_EQ(browser.Take(), (Lines{"destroy 3", "close 3"}));
  EXPECT_EQ(views.Count(), 0u);
  EXPECT_FALSE(browser.BrowserWindowOpen());
}

// A window that could not hold a browser would be an empty box over the game.
TEST(WebView, AWindowWithoutABrowserIsClosedAndReportsFalse) {
  RecordingBrowser browser;
  browser.embed_result = -3;
  GameWebViews views(&browser);
  WebView* view = views.NewWebView();
  EXPECT_FALSE(view->Init());
  EXPECT_EQ(browser.Take(), (Lines{"open 0,0 100x100", "embed 1 0,0", "close 1"}));
  EXPECT_EQ(view->GetWindow(), 0u);
  EXPECT_FALSE(views.ShowWindow(QEN_String("http://a/"), false, 1, 2, 3, 4));
  EXPECT_EQ(browser.Take(), (Lines{"open 31,42 3x4", "embed 2 0,0", "close 2"}));
  // Nothing is left claimed: a browser that embeds now opens.
  browser.embed_result = 0;
  EXPECT_TRUE(view->Init());
  views.DeleteWebView(view);
  browser.refuse_windows = true;
  EXPECT_FALSE(views.ShowWindow(QEN_String("http://a/"), false, 0, 0, 1, 1));
  EXPECT_FALSE(browser.BrowserWindowOpen());
}

TEST(WebView, TheGamesWebWindowShowsItsPageAndFollowsTheGameWindow) {
  RecordingBrowser browser;
  GameWebViews views(&browser);
  WebView* view = views.NewWebView();
  EXPECT_TRUE(views.ShowWindow(QEN_String("http://example.org/"), false, 5, 6, 70, 80));
  EXPECT_EQ(browser.Take(), (Lines{"open 35,46 70x80", "embed 1 0,0", "focus game", "navigate 1 http://example.org/"}));
  // A second show closes the first window.
  EXPECT_TRUE(views.ShowWindow(QEN_String("<b>hi</b>"), true, 0, 0, 10, 20));
  EXPECT_EQ(browser.Take(),
            (Lines{"destroy 1", "close 1", "open 30,40 10x20", "embed 2 0,0", "focus game", "html 2 <b>hi</b>"}));
  browser.origin = {100, 200};
  views.GameWindowMoved();
  // The view without a window only keeps its values; the web window moves.
  EXPECT_EQ(browser.Take(), (Lines{"move 2 100,200 10x20 repaint"}));
  EXPECT_EQ(view->x(), 0);
  views.HideWindow();
  views.HideWindow();
  EXPECT_EQ(browser.Take(), (Lines{"destroy 2", "close 2"}));
}

// Pages come from the web or from files only: any other address opens no
// window and loads nothing, and the log names its scheme, never the rest.
TEST(WebView, OnlyWebAndFileAddressesAreOpened) {
  struct Case {
    const char* address;
    bool opened;
    const char* logged;  // the refusal's line, when refused
  };
  const Case cases[] = {
      {"http://example.org/", true, nullptr},
      {"HTTPS://user:secret@example.org/", true, nullptr},
      {"file:///tmp/page.html", true, nullptr},
      {"ftp://user:secret@example.org/", false, "web view: a \"ftp\" address is refused"},
      {"javascript:alert(1)", false, "web view: a \"javascript\" address is refused"},
      {"about:blank", false, "web view: a \"about\" address is refused"},
      {"page.html", false, "web view: an address without http, https or file is refused"},
      {"", false, "web view: an address without http, https or file is refused"},
  };
  for (const Case& c : cases) {
    RecordingBrowser browser;
    GameWebViews views(&browser);
    WebView* view = views.NewWebView();
    ASSERT_TRUE(view->Init());
    browser.Take();
    kt::LogCapture log;
    QEN_ScriptList arguments;
    QEN_ScriptValue address;
    address.SetString(QEN_String(c.address));
    arguments.Push(&address);
    view->DoAction(WEB_ACTION_OPEN_URL, &arguments);
    const Lines navigated = browser.Take();
    EXPECT_EQ(views.ShowWindow(QEN_String(c.address), false, 0, 0, 10, 10), false) << "one window at a time";
    view->Destroy();
    browser.Take();
    EXPECT_EQ(views.ShowWindow(QEN_String(c.address), false, 0, 0, 10, 10), c.opened) << c.address;
    const Lines shown = browser.Take();
    if (c.opened) {
      EXPECT_EQ(navigated, (Lines{std::string("navigate 1 ") + c.address})) << c.address;
      EXPECT_EQ(shown.back(), std::string("navigate 2 ") + c.address);
    } else {
      EXPECT_TRUE(navigated.empty()) << c.address;
      EXPECT_TRUE(shown.empty()) << c.address;
      EXPECT_TRUE(log.Contains(c.logged)) << c.address;
    }
    for (const std::string& line : log.lines()) EXPECT_EQ(line.find("secret"), std::string::npos) << line;
  }
}

TEST(WebView, FreeAllDestroysTheLastMadeFirst) {
  RecordingBrowser browser;
  GameWebViews views(&browser);
  views.NewWebView();
  views.NewWebView();
  WebView* c = views.NewWebView();
  const EngineHandle handle = c->GetHandle();
  ASSERT_TRUE(c->Init());
  browser.Take();
  views.FreeAll();
  EXPECT_EQ(browser.Take(), (Lines{"destroy 1", "close 1"}));
  EXPECT_EQ(HandleLookup(handle, kWebViewTypeMask), nullptr);
}

TEST(WebRegistrar, TenNativesWithTheirBoundsAndNineteenConstants) {
  QEN_Script script;
  NativeLibrary library(&script);
  RegisterWebNatives(&library);
  struct Native {
    const char* name;
    int32_t min_args, max_args, type;
  };
  const Native natives[] = {
      {"Web_Show", 1, 5, TYPE_BOOL},       {"Web_ShowHTML", 1, 5, TYPE_BOOL},   {"Web_Open", 1, 1, TYPE_BOOL},
      {"Web_Hide", 0, 0, TYPE_VOID},       {"Web_New", 0, 0, TYPE_POINTER},     {"Web_Init", 1, 1, TYPE_BOOL},
      {"Web_Delete", 1, 1, TYPE_VOID},     {"Web_DoAction", 2, 3, TYPE_VALUE},  {"Web_SetProperty", 3, 3, TYPE_VOID},
      {"Web_GetProperty", 2, 2, TYPE_VALUE},
  };
  EXPECT_EQ(library.GetFunctions().GetCount(), std::size(natives));
  for (const Native& n : natives) {
    for (int32_t count = n.min_args; count <= n.max_args; ++count) {
      NativeFunction* f = library.FindFunction(QEN_String(n.name), count);
      ASSERT_NE(f, nullptr) << n.name << " " << count;
      EXPECT_EQ(f->return_type.type_code, n.type) << n.name;
    }
    EXPECT_EQ(library.FindFunction(QEN_String(n.name), n.max_args + 1), nullptr) << n.name;
  }
  const char* const constants[] = {"WEB_X",
                                   "WEB_Y",
                                   "WEB_W",
                                   "WEB_H",
                                   "WEB_RECT",
                                   "WEB_SCALE",
                                   "WEB_VISIBLE",
                                   "WEB_ACTION_GO_FORWARD",
                                   "WEB_ACTION_GO_BACK",
                                   "WEB_ACTION_STOP",
                                   "WEB_ACTION_GO_HOME",
                                   "WEB_ACTION_REFRESH",
                                   "WEB_ACTION_OPEN_URL",
                                   "WEB_ACTION_OPEN_HTML",
                                   "WEB_ACTION_UPDATE",
                                   "WEB_ACTION_ENTER",
                                   "WEB_ACTION_LEAVE",
                                   "WEB_ACTION_FOCUS_ENTER",
                                   "WEB_ACTION_FOCUS_LEAVE"};
  EXPECT_EQ(library.GetConstants().GetCount(), std::size(constants));
  // The properties count from 0, the actions from 0 again.
  for (size_t i = 0; i < std::size(constants); ++i) {
    QEN_ScriptObjectProperty* constant = library.FindConstant(QEN_String(constants[i]));
    ASSERT_NE(constant, nullptr) << constants[i];
    EXPECT_EQ(constant->GetInt(), static_cast<int32_t>(i < 7 ? i : i - 7)) << constants[i];
  }
}

// --- The natives and the game, headless.

namespace {

class WebCall : public kt::NativeArgs<WebCall> {
 public:
  QEN_ScriptValue* Run(NativeCallback native) { return Invoke(native); }
};

class WebNativesInGame : public testing::Test {
 protected:
  void SetUp() override {
    saved_ = plat::CurrentDir();
    plat::ChangeDir(dir_.path());
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    kt::WriteFileText(dir_.File("main.pi"), "class Main {\n  state \"Initial\" { }\n}\n");
    VUDOduzoz_Init();
    const char* args[] = {"kolven", "-run", "main.pi", "-noSound", "-extUpdate", "-debug", "-res", "320", "240"};
    Engine_Start(nullptr, static_cast<int>(std::size(args)), args);
    game_ = dynamic_cast<GameApp*>(Engine_GetGame());
    ASSERT_NE(game_, nullptr);
    game_->Media().WebViews().SetHost(&browser_);
    Render* r = game_->GetRender();
    ASSERT_NE(r, nullptr);
    // A fitted picture: scaled and moved inside the window.
    RenderScreen screen = r->Screen();
    screen.screenScaleX = 2.0f;
    screen.screenScaleY = 0.5f;
    screen.offset2DX = 7;
    screen.offset2DY = 9;
    r->SetScreen(screen);
    ASSERT_TRUE(r->SetDeviceViewport(7, 9, 300, 200));
    library_ = std::make_unique<NativeLibrary>(&script_);
    RegisterWebNatives(library_.get());
    browser_.origin = {0, 0};
  }
  void TearDown() override {
    if (Engine_GetGame()) Engine_End();
    library_.reset();
    plat::ChangeDir(saved_);
  }
  NativeCallback Native(const char* name, int32_t count) {
    NativeFunction* f = library_->FindFunction(QEN_String(name), count);
    return f ? reinterpret_cast<NativeCallback>(f->target) : nullptr;
  }

  kt::TempDir dir_;
  std::string saved_;
  GameApp* game_ = nullptr;
  RecordingBrowser browser_;
  QEN_Script script_;
  std::unique_ptr<NativeLibrary> library_;
};

}  // namespace

TEST_F(WebNativesInGame, ShowScalesScriptCoordinatesAndAddsTheViewportOriginOnlyForAnAddress) {
  struct Case {
    const char* native;
    std::vector<float> numbers;
    Lines expected;
  };
  const Case cases[] = {
      {"Web_Show", {}, {"open 7,9 300x200", "embed 1 0,0", "focus game", "navigate 1 http://page/"}},
      // -1 × 0.5 truncates to 0, which is no negative size.
      {"Web_Show", {10, 20, -1, -1}, {"open 27,19 300x0", "embed 1 0,0", "focus game", "navigate 1 http://page/"}},
      {"Web_Show",
       {10.9f, 20, 50.7f, 61},
       {"open 28,19 101x30", "embed 1 0,0", "focus game", "navigate 1 http://page/"}},
      {"Web_Show", {-3.2f, 1}, {"open 1,9 300x200", "embed 1 0,0", "focus game", "navigate 1 http://page/"}},
      {"Web_ShowHTML", {10, 20}, {"open 20,10 300x200", "embed 1 0,0", "focus game", "html 1 page"}},
      {"Web_ShowHTML", {0, 0, 5, -8}, {"open 0,0 10x200", "embed 1 0,0", "focus game", "html 1 page"}},
  };
  for (const Case& c : cases) {
    browser_.last_window = 0;
    WebCall call;
    call.Text(std::string(c.native) == "Web_Show" ? "http://page/" : "page");
    for (float n : c.numbers) call.Float(n);
    NativeCallback native = Native(c.native, static_cast<int32_t>(c.numbers.size()) + 1);
    ASSERT_NE(native, nullptr) << c.native;
    EXPECT_EQ(kt::DescribeResult(call.Run(native)), "bool:true") << c.native;
    EXPECT_EQ(browser_.Take(), c.expected) << c.native << " " << c.numbers.size();
    WebCall hide;
    hide.Run(Native("Web_Hide", 0));
    browser_.Take();
  }
}

TEST_F(WebNativesInGame, ViewsFollowTheGameWindowAndDeletedHandlesAreIgnored) {
  WebCall make;
  QEN_ScriptValue* made = make.Run(Native("Web_New", 0));
  ASSERT_NE(made, nullptr);
  const EngineHandle handle = made->GetPointerHandle();
  ReleaseScriptValue(made);
  ASSERT_NE(HandleLookup(handle, kWebViewTypeMask), nullptr);
  WebCall init;
  EXPECT_EQ(kt::DescribeResult(init.Handle(handle).Run(Native("Web_Init", 1))), "bool:true");
  browser_.Take();
  browser_.origin = {40, 50};
  game_->WindowProc(WM_MOVE, 0, 0);
  EXPECT_EQ(browser_.Take(), (Lines{"move 1 40,50 100x100 repaint", "resize 1 100x100"}));

  // Only one browser window: the game's web window cannot open beside the view.
  WebCall show;
  EXPECT_EQ(kt::DescribeResult(show.Text("http://page/").Run(Native("Web_Show", 1))), "bool:false");
  EXPECT_TRUE(browser_.Take().empty());

  for (int round = 0; round < 2; ++round) {
    WebCall erase;
    erase.Handle(handle).Run(Native("Web_Delete", 1));
  }
  EXPECT_EQ(browser_.Take(), (Lines{"destroy 1", "close 1"}));
  EXPECT_EQ(game_->Media().WebViews().Count(), 0u);
}

TEST_F(WebNativesInGame, MediaPlaySetsTheVideoRectangleBeforeThePlayerFails) {
  library_ = std::make_unique<NativeLibrary>(&script_);
  RegisterAllNatives(library_.get(), 0);
  struct Case {
    std::vector<int32_t> numbers;
    int32_t left, top, width, height;
  };
  const Render* r = game_->GetRender();
  const Case cases[] = {
      {{}, 7, 9, r->Screen().width, r->Screen().height},
      {{10, 20}, 17, 29, r->Screen().width, r->Screen().height},
      {{-4, 0, 64, 48}, 3, 9, 64, 48},
  };
  for (const Case& c : cases) {
    WebCall call;
    call.Text("clip.ogg");
    for (int32_t n : c.numbers) call.Int(n);
    NativeCallback play = Native("MMedia_Play", static_cast<int32_t>(c.numbers.size()) + 1);
    ASSERT_NE(play, nullptr);
    EXPECT_EQ(kt::DescribeResult(call.Run(play)), "bool:false");
    const GameConfig& config = game_->Config();
    EXPECT_EQ(config.video_left, c.left);
    EXPECT_EQ(config.video_top, c.top);
    EXPECT_EQ(config.video_right, c.width);
    EXPECT_EQ(config.video_bottom, c.height);
  }
  WebCall playing;
  EXPECT_EQ(kt::DescribeResult(playing.Run(Native("MMedia_IsPlaying", 0))), "bool:false");
}
