// Pack mounting: puts pack readers into the file system's ordered list of
// mounted packs, each with the PackMount record that says which requests it
// serves. Mounting a mounted path again only counts a reference. A scrambled
// .pak pack carries its XOR key byte in plain as its last byte. Also the
// readers of the ZIP natives, which are never mounted. Every reader made here
// reads its pack file through FileSystemOpen, so a pack may lie inside another.
#pragma once
#include <cstdint>

#include "foundation/files/file_system.h"

class CInnerUnzip;

// Mounts the pack at the position (appended when negative); false and a log
// line when it cannot be opened. A path already mounted gets the new folders
// and tag and one more reference; its reader and key stay.
bool AddZIP(const char* pack_path, const char* mount_folder, const char* inner_folder, const char* tag,
            uint8_t key, int position);
// AddZIP with the key byte read from the pack's last byte.
bool AddEncryptedZIP(const char* pack_path, const char* mount_folder, const char* inner_folder, const char* tag,
                     int position);
// The last byte of the file; 0 and a log line when it cannot be opened.
uint8_t EncryptFileGetKey(const char* pack_path);

int FindZIP(const char* pack_path);
PackMount* GetZIP(int position);
int GetZIPCount();
// Drops one reference; the pack is unmounted when none is left.
bool RemoveZIP(int position);
bool RemoveZIPByName(const char* pack_path);
bool SetZIPMountFolderAny(int position);
// Unmounts every pack whatever its count; with keep flag 0 a "data.pak"
// mounted at position 0 stays (the game's own pack).
void RemoveAllZIP(int keep_flag);

// --- Readers for the ZIP natives
// A reader opened on the pack: null (nothing kept) when it cannot be opened.
CInnerUnzip* OpenZIP(const char* path, uint8_t key);
// Lets the reader go: deleted now, or when the last File open on it closes.
void CloseZIP(CInnerUnzip* reader);
// A pack-entry File over one entry of the reader; null when it cannot be opened.
File* OpenZIPEntry(CInnerUnzip* reader, const char* name, int encoding);
// A listing of the reader's entries directly in the folder whose names match
// the pattern, with the first one in info; null when none matches. The listing
// is a user of the reader, so CloseZIP while it is open leaves the reader to
// FileSystemFindClose. FileSystemFindNext goes on with it.
FileFindHandle* FindFirstZIPFile(CInnerUnzip* reader, const char* folder, const char* pattern, FileInfo* info);
