// The engine's one text type: 8-bit characters or UTF-16 units in one owned,
// counted buffer. Results are exact-size so thousands of names stay small;
// spare room exists only after an explicit reservation.
#pragma once
#include <cstdint>

class QEN_String {
 public:
  // Buffers of at most this many bytes (terminator included) are blocks of
  // the shared pools; larger ones are heap blocks.
  static constexpr uint32_t kPooledBytes = 32;

  // --- Construction (every result is exact-size and narrow unless said otherwise)
  QEN_String() = default;
  QEN_String(const QEN_String& other);
  QEN_String(QEN_String&& other) noexcept;
  QEN_String(const char* text);      // null gives the empty string (no buffer)
  QEN_String(const char16_t* text);  // wide; null gives an empty wide string
  explicit QEN_String(char c);       // a zero character gives the empty text
  explicit QEN_String(bool value);   // "true" / "false"
  explicit QEN_String(int value);
  explicit QEN_String(unsigned int value);
  explicit QEN_String(long value);
  explicit QEN_String(unsigned long value);
  explicit QEN_String(long long value);
  explicit QEN_String(unsigned long long value);
  explicit QEN_String(float value);   // "%f"
  explicit QEN_String(double value);  // "%lf"
  ~QEN_String();

  // --- Assignment
  QEN_String& operator=(const QEN_String& other);
  QEN_String& operator=(QEN_String&& other) noexcept;
  QEN_String& operator=(const char* text);
  QEN_String& operator=(const char16_t* text);
  QEN_String& operator=(int value);

  // --- Storage
  // Frees the buffer and allocates n bytes (n units): length n - 1 for a caller
  // that fills the buffer and then calls UpdateLength or SetLength. Null on failure.
  char* Allocate(int n);
  char16_t* AllocateWide(int n);
  char* Reserve(int n);  // room for n characters, empty text
  char16_t* ReserveWide(int n);
  char* AssignReserve(const char* text, int capacity);
  char16_t* AssignWideReserve(const char16_t* text, int capacity);
  void SetLength(int n) { length_ = static_cast<uint32_t>(n); }
  void UpdateLength();
  void Clear();
  void Release() { Clear(); }

  // --- Access
  char* GetText() const { return data_; }
  char* GetBuffer() const { return data_; }
  char16_t* GetWideText() const { return reinterpret_cast<char16_t*>(data_); }
  const char* CStr() const { return data_ ? data_ : ""; }
  const char16_t* WCStr() const { return data_ ? GetWideText() : u""; }
  int GetLength() const { return static_cast<int>(length_); }
  int GetCapacity() const { return static_cast<int>(capacity_); }
  bool IsWide() const { return wide_ != 0; }
  bool IsEmpty() const { return length_ == 0; }
  // No bounds checks: callers keep indexes below the length.
  char& operator[](int index) const { return data_[index]; }
  char& At(int index) const { return data_[index]; }
  int SetChar(int index, char c) {
    data_[index] = c;
    return index;
  }
  int SetWideChar(int index, char16_t unit) {
    GetWideText()[index] = unit;
    return index;
  }
  char LastChar() const { return length_ ? data_[length_ - 1] : 0; }
  char16_t LastWideChar() const { return length_ ? GetWideText()[length_ - 1] : 0; }

  // --- Width and case
  char16_t* ToWide();   // bytes sign-extended; returns the buffer
  char* ToNarrow();     // keeps the low byte of each unit; returns the buffer
  bool IsSingleByte() const;
  void ToLower();
  void ToUpper();

  // --- Comparison of buffers
  int CompareExact(const QEN_String& other) const;
  int CompareNoCase(const QEN_String& other) const;

  // --- In-place appending (uses spare room left by a reservation)
  QEN_String& operator+=(char c);
  QEN_String& operator+=(char16_t unit);
  QEN_String& operator+=(const QEN_String& other);
  // The same, but a full buffer grows by half so repeated appends stay linear;
  // the text keeps the spare room (copies of it are exact again).
  QEN_String& AppendGrowing(const QEN_String& other);
  QEN_String& AppendChar(char c) { return *this += c; }

  // --- Text to numbers
  int64_t ParseDecimal() const;  // digits before the first '.', '-' negates
  uint64_t ParseHex() const;
  uint64_t ParseOctal() const;
  uint64_t ParseBinary() const;
  int32_t ToInt() const;
  int64_t ToInt64() const;
  double ToDouble() const;
  float ToFloat() const;

  // --- Text operations (new exact-size strings in the same width)
  QEN_String& Format(const char* format, ...) __attribute__((format(printf, 2, 3)));
  QEN_String TrimLeft() const;
  QEN_String TrimRight() const;
  QEN_String RemoveSpaces() const;
  QEN_String Mid(int start, int count = -1) const;
  QEN_String Left(int n) const;
  QEN_String Right(int n) const;
  QEN_String Insert(int index, const QEN_String& text) const;
  QEN_String Delete(int index, int count) const;
  // 1-based position of the first match at or after the 0-based start; 0 when absent.
  int Find(const QEN_String& text, bool case_sensitive = false, int start = 0,
           bool whole_word = false) const;
  QEN_String Replace(const QEN_String& search, const QEN_String& replacement, int start = 0,
                     bool whole_word = false, const char* extra_word_chars = nullptr) const;
  // Text from start up to the next delimiter; next gets the index after it, or -1.
  QEN_String GetToken(int start, const QEN_String& delimiters, int& next) const;
  // count holds the capacity of fields on entry and the fields written on return.
  void Split(const char* separators, const char* quotes, QEN_String* fields, int& count) const;
  int Count(const QEN_String& text, int start, int count) const;
  int CountChar(char c, int start, int count) const;
  int FindChar(char c, int start = 0, int end = -1) const;
  int FindWideChar(char16_t unit, int start = 0, int end = -1) const;
  QEN_String Reverse() const;
  void Fill(char c);
  uint32_t Hash() const;
  bool IsInteger() const;

  // --- Encodings
  QEN_String& FromUTF8(const char* text, int count);
  QEN_String ToUTF8() const;
  QEN_String& DecodeHTML(const char* text, int capacity);
  QEN_String EncodeHTML() const;
  QEN_String& SetHex(const void* bytes, int count);
  QEN_String EncodeHex() const;
  QEN_String DecodeHex() const;
  QEN_String& SetBase64(const void* bytes, int count);
  QEN_String EncodeBase64() const;
  QEN_String DecodeBase64() const;

 private:
  bool AssignNarrow(const char* text, uint32_t length);
  bool AssignWide(const char16_t* text, uint32_t length);
  void Adopt(char* data, bool wide, uint32_t length, uint32_t capacity);
  void StealFrom(QEN_String& other);
  QEN_String& AppendUnitInPlaceOrRebuild(char16_t unit);
  template <class T>
  void AssignNumber(const char* format, T value);

  char* data_ = nullptr;
  uint8_t wide_ = 0;
  uint32_t length_ = 0;
  uint32_t capacity_ = 0;
};

// Case tables: 'A'-'Z' <-> 'a'-'z', every other byte maps to itself. They are
// usable from the start; the file system's start rebuilds them.
void QEN_StringInitCaseTables();
char ToLowerChar(char c);
// ToLowerChar's table, indexed by the byte taken unsigned: for loops over many
// characters, which would otherwise make a call per character.
const unsigned char* LowerCaseTable();
char ToUpperChar(char c);

// Comparison operators ignore ASCII case; null texts are unequal to every string.
bool operator==(const QEN_String& a, const QEN_String& b);
bool operator==(const QEN_String& a, const char* b);
bool operator==(const char* a, const QEN_String& b);
bool operator==(const QEN_String& a, const char16_t* b);
bool operator==(const char16_t* a, const QEN_String& b);
bool operator!=(const QEN_String& a, const QEN_String& b);
bool operator!=(const QEN_String& a, const char* b);
bool operator!=(const char* a, const QEN_String& b);
bool operator!=(const QEN_String& a, const char16_t* b);
bool operator!=(const char16_t* a, const QEN_String& b);
bool operator>(const QEN_String& a, const QEN_String& b);
bool operator>=(const QEN_String& a, const QEN_String& b);
bool operator<(const QEN_String& a, const QEN_String& b);
bool operator<=(const QEN_String& a, const QEN_String& b);

// Concatenation: exact-size results, wide when either side is wide.
QEN_String operator+(const QEN_String& a, const QEN_String& b);
QEN_String operator+(const QEN_String& a, const char* b);
QEN_String operator+(const char* a, const QEN_String& b);
QEN_String operator+(const QEN_String& a, char c);
QEN_String operator+(const QEN_String& a, char16_t unit);
QEN_String operator+(char c, const QEN_String& b);
QEN_String operator+(const QEN_String& a, int value);
QEN_String operator+(int value, const QEN_String& b);

// Numbers to text. IntToText writes at most 34 bytes (base 2, negative); the
// engine calls it with base 10 and a 32-byte buffer.
char* IntToText(int value, char* buffer, int base, bool negative);
QEN_String UIntToHexString(uint32_t value);
QEN_String UIntToOctalString(uint32_t value);
QEN_String UIntToBinaryString(uint32_t value);
QEN_String UInt64ToString(uint64_t value);
QEN_String Int64ToString(int64_t value);

// C texts.
void TextCopy(char* destination, const char* source);
int TextLength(const char* text);
void TextAppend(char* destination, const char* source);
int TextCompare(const char* a, const char* b);
int TextCompareNoCase(const char* a, const char* b);
// Whether text begins with prefix, ignoring ASCII case.
bool TextStartsWithNoCase(const char* text, const char* prefix);
int WideTextLength(const char16_t* text);
int WideTextLengthBounded(const char16_t* text, int max_count);
void WideTextCopy(char16_t* destination, const char16_t* source);
void WideTextAppend(char16_t* destination, const char16_t* source);
void WideTextAppendNarrow(char16_t* destination, const char* source);
int WideTextCompare(const char16_t* a, const char16_t* b);  // -1, 0 or 1
int WideTextCompareNoCase(const char16_t* a, const char16_t* b);
const char* TextFind(const char* text, const char* pattern);
const char* TextFindNoCase(const char* text, const char* pattern);
const char16_t* WideTextFind(const char16_t* text, const char16_t* pattern);
const char16_t* WideTextFindNoCase(const char16_t* text, const char16_t* pattern);

// 'A'-'Z', 'a'-'z', '_' or one of extra (digits are not word characters).
bool IsWordChar(char c, const char* extra);
bool IsWordChar(char16_t unit, const char16_t* extra);

// Value of one n-byte UTF-8 sequence (n from 2 to 6), low 16 bits.
char16_t DecodeUTF8Char(const unsigned char* bytes, int n);
