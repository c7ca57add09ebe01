// The System natives over the disk, the engine's file system and its packs.
// They take their rows in the System family's table (system_natives.cpp).
#pragma once
#include "script/runtime/native_library.h"

namespace system_files {

QEN_ScriptValue* FindFiles(QEN_Array* a, QEN_ScriptContext* c);
QEN_ScriptValue* FindFolders(QEN_Array* a, QEN_ScriptContext* c);
QEN_ScriptValue* DetectDrives(QEN_Array* a, QEN_ScriptContext* c);
QEN_ScriptValue* GetDirInfo(QEN_Array* a, QEN_ScriptContext* c);
QEN_ScriptValue* MatchFileName(QEN_Array* a, QEN_ScriptContext* c);
QEN_ScriptValue* DeleteFile(QEN_Array* a, QEN_ScriptContext* c);
QEN_ScriptValue* CopyFile(QEN_Array* a, QEN_ScriptContext* c);
QEN_ScriptValue* RenameFile(QEN_Array* a, QEN_ScriptContext* c);
QEN_ScriptValue* MakeDir(QEN_Array* a, QEN_ScriptContext* c);
QEN_ScriptValue* RemoveDir(QEN_Array* a, QEN_ScriptContext* c);
QEN_ScriptValue* ExistsDir(QEN_Array* a, QEN_ScriptContext* c);
QEN_ScriptValue* ChangeDir(QEN_Array* a, QEN_ScriptContext* c);
QEN_ScriptValue* GetCurDir(QEN_Array* a, QEN_ScriptContext* c);
QEN_ScriptValue* CreateTmpFileName(QEN_Array* a, QEN_ScriptContext* c);
QEN_ScriptValue* CompressFile(QEN_Array* a, QEN_ScriptContext* c);
QEN_ScriptValue* UnCompressFile(QEN_Array* a, QEN_ScriptContext* c);
QEN_ScriptValue* ExtractFile(QEN_Array* a, QEN_ScriptContext* c);
QEN_ScriptValue* ExtractFiles(QEN_Array* a, QEN_ScriptContext* c);
QEN_ScriptValue* AddRenameFileExt(QEN_Array* a, QEN_ScriptContext* c);
QEN_ScriptValue* RemoveRenameFileExt(QEN_Array* a, QEN_ScriptContext* c);
QEN_ScriptValue* SetDirectory(QEN_Array* a, QEN_ScriptContext* c);
QEN_ScriptValue* GetDirectory(QEN_Array* a, QEN_ScriptContext* c);
QEN_ScriptValue* GetPublicDirectory(QEN_Array* a, QEN_ScriptContext* c);
QEN_ScriptValue* AddPackage(QEN_Array* a, QEN_ScriptContext* c);
QEN_ScriptValue* FindPackage(QEN_Array* a, QEN_ScriptContext* c);
QEN_ScriptValue* RemovePackage(QEN_Array* a, QEN_ScriptContext* c);
QEN_ScriptValue* RunPackage(QEN_Array* a, QEN_ScriptContext* c);

}  // namespace system_files
