// FilePath splits a path text into drive, directory, name and extension and puts
// it back together. '/' and '\' are both separators, and a drive is any prefix
// up to the first ':' (so a web address keeps its scheme as its drive).
#pragma once

class QEN_String;

constexpr int kFilePathFieldSize = 256;

// Splits text into its four parts, each cut to 255 characters. Outputs are
// buffers of kFilePathFieldSize bytes; any but the drive may be null.
void SplitPath(const char* text, char* drive, char* directory, char* name, char* extension);

class FilePath {
 public:
  FilePath();
  FilePath(const char* text, bool collapse = false);
  FilePath(const QEN_String& text, bool collapse = false);

  // A null or empty text clears the four parts. With collapse, every run of
  // separators in the directory becomes its first separator.
  void Set(const char* text, bool collapse = false);

  QEN_String GetDrive() const;
  QEN_String GetDirectory() const;
  QEN_String GetName() const;
  QEN_String GetExtension() const;
  QEN_String GetFileName() const;  // name + extension
  QEN_String GetFolder() const;    // drive + directory
  QEN_String GetFullPath() const;
  QEN_String ToString() const;
  // The full path into a caller's buffer of size bytes (always terminated).
  char* ToBuffer(char* buffer, int size) const;
  bool Exists() const;
  QEN_String GetLastFolder() const;
  QEN_String GetFirstFolder() const;

  char drive[kFilePathFieldSize];
  char directory[kFilePathFieldSize];
  char name[kFilePathFieldSize];
  char extension[kFilePathFieldSize];
};

// The absolute form of path (the working folder for a null or empty path) in a
// buffer of size bytes, with '/' appended when there is room and it does not end
// with a separator. Null (and an empty buffer) when it does not fit.
char* FullPathWithSlash(char* buffer, const char* path, int size);

// Splits a script path into the folder later requests are relative to and the
// file name; both are read and written. A path of 1289 characters or more is
// refused with a log line.
void GetFolderName(QEN_String& folder, QEN_String& path);
