// TextDoc: the engine's rich-text document and editor. A flat list of text
// items (characters, spaces, tabs, line breaks, images, links, colours and one
// end item), a table of numbered styles, the line tables one layout routine
// fills, a cursor, a selection, scrolling and an undo/redo stack. Documents
// report their changes only through their events.
#pragma once
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "foundation/core/qen_string.h"

class Render;
class QEN_Font;
class QEN_Texture;
class QEN_ScriptValue;
class TextDoc;

enum TextDocItemType : uint8_t {
  TEXTDOC_ITEM_TYPE_RETURN = 0,
  TEXTDOC_ITEM_TYPE_IMAGE = 1,
  TEXTDOC_ITEM_TYPE_CHAR = 2,
  TEXTDOC_ITEM_TYPE_CHAREX = 3,
  TEXTDOC_ITEM_TYPE_SPACE = 4,
  TEXTDOC_ITEM_TYPE_TAB = 5,
  TEXTDOC_ITEM_TYPE_LINK = 6,
  TEXTDOC_ITEM_TYPE_COLOR = 7,
  TEXTDOC_ITEM_TYPE_EOF = 8,
};

enum TextDocEvent : int {
  TEXTDOC_EVENT_SCROLLH = 0,
  TEXTDOC_EVENT_SCROLLV = 1,
  TEXTDOC_EVENT_CURSOR_MOVE = 2,
  TEXTDOC_EVENT_LINK_ENTER = 3,
  TEXTDOC_EVENT_LINK_LEAVE = 4,
  TEXTDOC_EVENT_VISUAL_UPDATE = 5,
  TEXTDOC_EVENT_UNDO = 6,
  TEXTDOC_EVENT_REDO = 7,
  TEXTDOC_EVENT_COUNT = 8,
};

enum TextDocAction : int {
  TEXTDOC_ACTION_LEFT = 0,
  TEXTDOC_ACTION_RIGHT,
  TEXTDOC_ACTION_UP,
  TEXTDOC_ACTION_DOWN,
  TEXTDOC_ACTION_WORD_LEFT,
  TEXTDOC_ACTION_WORD_RIGHT,
  TEXTDOC_ACTION_END_OF_LINE,
  TEXTDOC_ACTION_BEGIN_OF_LINE,
  TEXTDOC_ACTION_PAGE_UP,
  TEXTDOC_ACTION_PAGE_DOWN,
  TEXTDOC_ACTION_BEGIN,
  TEXTDOC_ACTION_END,
  TEXTDOC_ACTION_BACKSPACE,
  TEXTDOC_ACTION_SCROLL_UP,
  TEXTDOC_ACTION_SCROLL_DOWN,
  TEXTDOC_ACTION_UNDO,
  TEXTDOC_ACTION_REDO,
  TEXTDOC_ACTION_COPY,
  TEXTDOC_ACTION_PASTE_ = 18,  // no constant is registered for it
  TEXTDOC_ACTION_BEGIN_UNDO_GROUP = 19,
  TEXTDOC_ACTION_END_UNDO_GROUP = 20,
};

enum TextDocProperty : unsigned {
  TEXTDOC_CURSOR_POS = 0, TEXTDOC_CURSOR_LINE, TEXTDOC_CURSOR_COL, TEXTDOC_CURSOR_SIZE, TEXTDOC_CURSOR_BLINK,
  TEXTDOC_CURSOR_COLOR, TEXTDOC_CURSOR_VISIBLE, TEXTDOC_CURSOR_XF, TEXTDOC_CURSOR_YF, TEXTDOC_CURSOR_HF,
  TEXTDOC_SCROLL_X, TEXTDOC_SCROLL_Y, TEXTDOC_SCROLL_NX, TEXTDOC_SCROLL_NY, TEXTDOC_SELECTION_BEGIN,
  TEXTDOC_SELECTION_END, TEXTDOC_SELECTION_COLOR_FG, TEXTDOC_SELECTION_COLOR_BG, TEXTDOC_ALPHA,
  TEXTDOC_SPACE_WIDTH, TEXTDOC_TAB_WIDTH, TEXTDOC_CURSOR_LINE_COLOR, TEXTDOC_CURSOR_LINE_TEXT_COLOR,
  TEXTDOC_MULTILINE, TEXTDOC_WORDWRAP, TEXTDOC_MAXLEN, TEXTDOC_SCALE_FACTOR, TEXTDOC_PASSWORD_MODE,
  TEXTDOC_ALIGN, TEXTDOC_NUM_LINES_VISIBLE, TEXTDOC_NUM_LINES_STYLE, TEXTDOC_CURSOR_LINE_POS,
  TEXTDOC_SCROLL_DELTA, TEXTDOC_SHOW_SPECIAL_CHARS, TEXTDOC_BLINK_TIME,
};

enum TextDocStat : unsigned {
  TEXTDOC_STAT_NUM_CHARS = 0, TEXTDOC_STAT_NUM_WORDS, TEXTDOC_STAT_NUM_LINES, TEXTDOC_STAT_NUM_RETURNS,
  TEXTDOC_STAT_NUM_SPACES, TEXTDOC_STAT_NUM_TABS_, TEXTDOC_STAT_NUM_IMAGES_, TEXTDOC_STAT_NUM_ITEMS,
  TEXTDOC_STAT_NUM_UNDOS, TEXTDOC_STAT_MAX_WIDTH, TEXTDOC_STAT_MAX_HEIGHT, TEXTDOC_STAT_CUR_LINE,
  TEXTDOC_STAT_WIDTH, TEXTDOC_STAT_HEIGHT, TEXTDOC_STAT_SIZE, TEXTDOC_STAT_MINLINEVISIBLE,
  TEXTDOC_STAT_MAXLINEVISIBLE, TEXTDOC_STAT_NUMLINES_WIDTH,
};

constexpr int32_t TEXTDOC_FONT_FLAG_BLINK = 256;
enum TextDocIconSym : int { TEXTDOC_ICONSYM_RETURN = 0, TEXTDOC_ICONSYM_SPACE, TEXTDOC_ICONSYM_TAB, TEXTDOC_ICONSYM_EOF };

// One entry of the style table.
struct TextDocStyle {
  int32_t id = 0;
  uint32_t colorFG = 0, colorBG = 0;
  QEN_String fontName;
  float fontWidth = 0.0f, fontHeight = 0.0f;
  int32_t fontFlags = 0;
  QEN_Font* font = nullptr;
};

// Text from 16-bit units. Width 0: 8-bit when every unit fits in a byte, else
// UTF-16; 1: always 8-bit (low bytes); 2: always UTF-16.
QEN_String TextDocUnitsToString(const std::u16string& units, int width = 0);

// --- Items

class QEN_TextItem {
 public:
  explicit QEN_TextItem(uint8_t k) : kind(k) {}
  virtual ~QEN_TextItem() = default;
  virtual bool IsCharacter() const { return false; }
  virtual bool IsTextual() const { return false; }
  virtual bool IsChar() const { return false; }
  virtual bool IsWordChar() const { return false; }
  virtual uint16_t GetCharCode() const { return 0; }
  virtual QEN_String GetText() const { return QEN_String(); }

  uint8_t kind;
  float width = 0.0f;
  float height = 0.0f;
  TextDocStyle* style = nullptr;
};

class QEN_TextItem_Return : public QEN_TextItem {
 public:
  QEN_TextItem_Return() : QEN_TextItem(TEXTDOC_ITEM_TYPE_RETURN) {}
  bool IsCharacter() const override { return true; }
  uint16_t GetCharCode() const override { return 10; }
  QEN_String GetText() const override { return QEN_String("\n"); }
};

class QEN_TextItem_Image : public QEN_TextItem {
 public:
  QEN_TextItem_Image() : QEN_TextItem(TEXTDOC_ITEM_TYPE_IMAGE) {}
  QEN_Texture* texture = nullptr;
  int32_t offsetX = 0, offsetY = 0;
  // The size the tag asked for, kept apart from the laid-out width and height
  // so that layouts at a scale factor do not compound.
  float tagWidth = 0.0f, tagHeight = 0.0f;
};

class QEN_TextItem_Char : public QEN_TextItem {
 public:
  explicit QEN_TextItem_Char(uint16_t c, uint8_t k = TEXTDOC_ITEM_TYPE_CHAR) : QEN_TextItem(k), code(c) {}
  bool IsCharacter() const override { return true; }
  bool IsTextual() const override { return true; }
  bool IsChar() const override { return true; }
  bool IsWordChar() const override {
    return (code >= 'A' && code <= 'Z') || (code >= 'a' && code <= 'z') || (code >= '0' && code <= '9') ||
           code == '_';
  }
  uint16_t GetCharCode() const override { return code; }
  QEN_String GetText() const override;
  uint16_t code;
};

class QEN_TextItem_CharEx : public QEN_TextItem_Char {
 public:
  explicit QEN_TextItem_CharEx(uint16_t c) : QEN_TextItem_Char(c, TEXTDOC_ITEM_TYPE_CHAREX) {}
};

class QEN_TextItem_Space : public QEN_TextItem {
 public:
  QEN_TextItem_Space() : QEN_TextItem(TEXTDOC_ITEM_TYPE_SPACE) {}
  bool IsCharacter() const override { return true; }
  bool IsTextual() const override { return true; }
  uint16_t GetCharCode() const override { return 32; }
  QEN_String GetText() const override { return QEN_String(" "); }
};

class QEN_TextItem_Tab : public QEN_TextItem {
 public:
  QEN_TextItem_Tab() : QEN_TextItem(TEXTDOC_ITEM_TYPE_TAB) {}
  bool IsTextual() const override { return true; }
  uint16_t GetCharCode() const override { return 9; }
  QEN_String GetText() const override { return QEN_String("\t"); }
};

class QEN_TextItem_Link : public QEN_TextItem {
 public:
  QEN_TextItem_Link(bool opens, const QEN_String& u) : QEN_TextItem(TEXTDOC_ITEM_TYPE_LINK), open(opens), url(u) {}
  uint8_t open;
  QEN_String url;
};

class QEN_TextItem_Color : public QEN_TextItem {
 public:
  QEN_TextItem_Color() : QEN_TextItem(TEXTDOC_ITEM_TYPE_COLOR) {}
  uint8_t hasForeground = 0, hasBackground = 0;
  uint32_t foreground = 0, background = 0;
};

class QEN_TextItem_EOF : public QEN_TextItem {
 public:
  QEN_TextItem_EOF() : QEN_TextItem(TEXTDOC_ITEM_TYPE_EOF) {}
};

// --- Undo commands

class QEN_TextUndoCommand {
 public:
  QEN_TextUndoCommand(TextDoc* doc, int32_t k) : document(doc), kind(k) {}
  virtual ~QEN_TextUndoCommand() = default;
  TextDoc* document;
  int32_t kind;  // 0 insert, 1 delete, 2 group
};

class QEN_TextUndoCommand_Insert : public QEN_TextUndoCommand {
 public:
  explicit QEN_TextUndoCommand_Insert(TextDoc* doc) : QEN_TextUndoCommand(doc, 0) {}
  QEN_String text;
  uint8_t tags = 0, escapes = 0;
  int32_t position = 0, count = 0;
};

class QEN_TextUndoCommand_Delete : public QEN_TextUndoCommand {
 public:
  explicit QEN_TextUndoCommand_Delete(TextDoc* doc) : QEN_TextUndoCommand(doc, 1) {}
  ~QEN_TextUndoCommand_Delete() override;  // deletes its items, releasing image textures
  int32_t first = 0, last = 0;
  std::vector<QEN_TextItem*> removed;
};

class QEN_TextUndoCommand_Group : public QEN_TextUndoCommand {
 public:
  explicit QEN_TextUndoCommand_Group(TextDoc* doc) : QEN_TextUndoCommand(doc, 2) {}
  ~QEN_TextUndoCommand_Group() override { Clear(); }
  QEN_TextUndoCommand_Group(const QEN_TextUndoCommand_Group&) = delete;
  QEN_TextUndoCommand_Group& operator=(const QEN_TextUndoCommand_Group&) = delete;
  void Push(QEN_TextUndoCommand* command);
  void Undo();
  void Redo();
  void Clear();
  std::vector<QEN_TextUndoCommand*> commands;
  int32_t position = 0;
  int32_t depth = 0;
};

// What a document needs from the game above the renderer: fonts, the mouse,
// the frame time, the blink timer and the document's event handlers. The
// defaults give no fonts, no mouse, no timer and no handlers.
class TextDocHost {
 public:
  virtual ~TextDocHost() = default;
  virtual QEN_Font* NewFont(const QEN_String& /*name*/, float /*w*/, float /*h*/, int32_t /*flags*/) { return nullptr; }
  virtual void DeleteFont(QEN_Font* /*font*/) {}
  virtual bool IsMouseInRect(float /*x*/, float /*y*/, float /*w*/, float /*h*/) { return false; }
  virtual float FrameTime() { return 0.0f; }
  // The blink timer calls TextDoc::OnCursorTimer every period while started.
  virtual void StartCursorTimer(TextDoc* /*doc*/, int32_t /*periodMs*/) {}
  virtual void StopCursorTimer(TextDoc* /*doc*/) {}
  virtual void SetCursorTimerPeriod(TextDoc* /*doc*/, int32_t /*periodMs*/) {}
  virtual void DeleteCursorTimer(TextDoc* /*doc*/) {}
  virtual bool HasHandler(TextDoc* /*doc*/, int /*event*/) { return false; }
  virtual void FireEvent(TextDoc* /*doc*/, int /*event*/, const char* /*argument*/) {}
  // The handle and a text from the document's markup as two ready values, so
  // a "|" inside the text cannot add fields.
  virtual void FireTextEvent(TextDoc* /*doc*/, int /*event*/, const QEN_String& /*text*/) {}
};

class TextDoc {
 public:
  static constexpr uint64_t kTypeMask = 0x10000;

  explicit TextDoc(Render* render, TextDocHost* host = nullptr);
  ~TextDoc();
  TextDoc(const TextDoc&) = delete;
  TextDoc& operator=(const TextDoc&) = delete;

  // --- Model (text_doc.cpp)
  void Clear();
  void Reset();
  void SetStyle(int id, const QEN_String& fontName, float width, float height, int flags, uint32_t colorFG,
                uint32_t colorBG);
  void SetStyleWithFont(int id, QEN_Font* font, uint32_t colorFG, uint32_t colorBG);
  TextDocStyle* NewStyle(int id, const QEN_String& fontName, float width, float height, int flags,
                         uint32_t colorFG, uint32_t colorBG);
  TextDocStyle* NewStyleWithFont(int id, QEN_Font* font, uint32_t colorFG, uint32_t colorBG);
  TextDocStyle* GetStyleById(int id) const;
  TextDocStyle* FindStyle(const QEN_String& fontName, float width, float height, int flags, uint32_t colorFG,
                          uint32_t colorBG) const;
  void GetStyle(int id, TextDocStyle& out) const;
  void ClearStyles();
  void SetDefaultStyles();

  static void AddVariable(const QEN_String& name, const QEN_String& value);
  static QEN_String GetVariable(const QEN_String& name);
  static void FreeVariables();

  void Undo() { undoRoot.Undo(); }
  void Redo() { undoRoot.Redo(); }
  QEN_TextUndoCommand_Group* GetUndoTarget() { return openGroup ? openGroup : &undoRoot; }
  void UndoCommand(QEN_TextUndoCommand* command);
  void RedoCommand(QEN_TextUndoCommand* command);

  QEN_TextItem* GetItem(int index) const;
  int GetItemCount() const { return static_cast<int>(items.size()); }
  int GetLineCount() const { return static_cast<int>(lineStarts.size()); }
  int GetLineStart(int line) const;
  float GetLineHeight(int line) const;
  void DeleteItem(QEN_TextItem* item);
  bool SetLineIcon(int line, int ignored, QEN_Texture* icon);
  QEN_Texture* GetLineIcon(int line) const;
  bool SetIconSym(int symbol, QEN_Texture* icon);
  float GetTextAreaWidth() const { return viewWidth - GetLineNumberWidth(); }
  float GetLineNumberWidth() const;
  void NotifyVisualUpdate();
  void OnCursorTimer();
  uint32_t GetHandle() const { return handle; }

  // --- Markup (text_doc_markup.cpp)
  bool ParseMarkup(bool escapes, bool tags);
  bool ParseString(const QEN_String& text, int position, bool escapes, bool tags);
  bool SetText(const QEN_String& text, bool escapes);
  bool SetHTMLText(const QEN_String& text);
  bool Load(const QEN_String& folder, const QEN_String& name, bool escapes, bool tags);
  bool GetHTMLText(QEN_String& out, int position, int count);
  static QEN_String FormatColor(uint32_t color);

  // --- Layout and drawing (text_doc_layout.cpp)
  void Draw(float x, float y, bool measure, float hitX, float hitY, int* hitIndex);
  void Relayout();
  void SetSize(float width, float height);
  QEN_TextItem* ConvertScreenToPos(unsigned x, unsigned y, int* pos);
  void ConvertPosToScreen(int pos, float* x, float* y);
  void DrawCursorBar(float x, float y, float height);

  // --- Editing (text_doc_edit.cpp)
  bool InsertText(const QEN_String& text, int position, bool escapes, bool tags);
  bool DeleteText(int position, unsigned count);
  bool MoveCursor(int position);
  bool MoveCursorToLine(int line, int column);
  void SetScrollNX(float fraction);
  void SetScrollNY(float fraction);
  void ScrollUp() { SetScrollNY(scrollNY + scrollStep); }
  void ScrollDown() { SetScrollNY(scrollNY - scrollStep); }
  bool DoAction(int action);
  void Copy();
  void Paste();
  void SetMultiline(bool on);
  void SetWordWrap(uint32_t wrap);
  void SetMaxLen(int max);

  // --- Properties and queries (text_doc_query.cpp)
  bool SetProperty(unsigned property, const QEN_ScriptValue& value);
  bool GetProperty(unsigned property, QEN_ScriptValue& out);
  float GetStat(unsigned stat) const;
  int CountWords() const;
  bool GetText(QEN_String& out, int position, int count, int ignored = 0) const;
  int FindText(const QEN_String& text, int start, int end, bool matchCase, bool wholeWord, bool ignored, int mode,
               const QEN_String& replacement);
  int GetLineFromPos(int position) const;
  int GetLineNumItems(int line) const;
  int GetCursorColumn(int position) const;
  TextDocStyle* GetStyleFromPos(int position);
  void ApplyStyleFromPos(int position, int count, int styleId);

  // --- Fields
  uint64_t typeMask = kTypeMask;
  std::vector<QEN_TextItem*> items;
  Render* render;
  TextDocHost* host;
  // The source being parsed: bytes, or UTF-16 units when sourceWide is set.
  std::vector<uint8_t> sourceData;
  uint8_t sourceWide = 0;
  int32_t sourceSize = 0;
  int32_t sourcePos = 0;
  int32_t insertIndex = 0;
  std::vector<int32_t> lineStarts;
  std::vector<float> lineWidths;
  std::vector<float> lineHeights;
  std::vector<TextDocStyle*> lineStyles;
  std::unordered_map<int32_t, QEN_Texture*> lineIcons;
  uint8_t stickyColumnSet = 0;
  int32_t stickyColumn = 0;
  int32_t firstVisibleLine = -1, lastVisibleLine = -1;
  uint8_t multiline = 1;
  uint32_t wordWrap = 0xFFFFFFFFu;
  int32_t maxLength = -1;
  int32_t nextStyleId = 1;
  TextDocStyle* currentStyle = nullptr;
  float reportedCursorX = -1.0f, reportedCursorY = -1.0f;
  int32_t reportedCursorLine = -1;
  uint32_t align = 0;
  QEN_TextItem* hoveredLink = nullptr;
  QEN_TextUndoCommand_Group undoRoot{this};
  QEN_TextUndoCommand_Group* openGroup = nullptr;
  uint8_t recordUndo = 1;
  float scrollStep = 0.1f;
  QEN_String clipboard;
  QEN_Texture* specialCharIcons[4] = {};
  uint8_t showSpecialChars = 0;
  float textBlinkCountdown = 0.0f;
  uint8_t textBlinkPhase = 0;
  int32_t textBlinkPeriod = 0;
  uint8_t eventsEnabled = 1;
  uint8_t inCursorEvent = 0;
  float alpha = 1.0f;
  std::vector<TextDocStyle*> styles;
  float contentHeight = 0.0f, contentWidth = 0.0f;
  int32_t backspacing = 0;
  uint8_t cursorVisible = 0;
  int32_t cursorPos = 0, cursorLine = 0;
  int32_t cursorBlinkTime = 100;
  int32_t cursorMoveTime = 0;
  uint8_t cursorBlinkOn = 0;
  uint32_t cursorSize = 2;
  uint32_t cursorColor = 0xFFFFFFFFu;
  uint32_t cursorLineColor = 0xFF0000C8u;
  uint32_t cursorLineTextColor = 0xFFFFFFFFu;
  float cursorX = 0.0f, cursorY = 0.0f, cursorHeight = 0.0f;
  int32_t selectionBegin = 0, selectionEnd = 0;
  uint32_t selectionTextColor = 0;
  uint32_t selectionColor = 0xFF0000FFu;
  float scrollNX = 0.0f, scrollNY = 0.0f;
  float scrollX = 0.0f, scrollY = 0.0f;
  float spaceWidth = 1.0f;
  uint32_t tabWidth = 4;
  float scale = 1.0f;
  float viewWidth = 1024.0f, viewHeight = 768.0f;
  uint8_t passwordMode = 0;
  uint8_t lineNumbersVisible = 0;
  TextDocStyle* lineNumberStyle = nullptr;
  int32_t lastUpdateFrame = 0;

  // Internal helpers shared by the source files.
  void Fire(int event, const char* argument);
  void FireWithHandle(int event);
  void InsertItem(QEN_TextItem* item);
  void RemoveItems(int first, int last, std::vector<QEN_TextItem*>* keep);
  void ReleaseItemTexture(QEN_TextItem* item);
  void ForgetStyles();
  float GutterCharWidth() const;

 private:
  uint32_t ReadChar();
  void UnreadChar();
  bool CanAddCharacter() const { return maxLength < 0 || GetItemCount() < maxLength; }
  void ParseTag(bool& linkOpen);
  void ApplyStyleTag(const void* attributes);
  uint32_t handle = 0;
};
