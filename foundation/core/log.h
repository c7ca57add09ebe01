// The engine log: one printf-style entry point whose texts go, by the log mode,
// to standard output, standard error or a message box, always to the open log
// file, and then to a host callback.
#pragma once
#include <cstdint>
#include <string>

#include "foundation/core/qen_string.h"

using LogCallback = int (*)(const char* text);

enum LogMode : int32_t {
  LOG_MODE_FILE = 0,
  LOG_MODE_STDOUT = 1,
  LOG_MODE_STDERR = 2,
  LOG_MODE_MESSAGEBOX = 3,
};

constexpr int kLogBufferSize = 8192;

// Created by the file system's start and destroyed by its end.
void LogInit();
void LogExit();

void Log(const char* format, ...) __attribute__((format(printf, 1, 2)));
int LogText(const char* text);
void LogWriteLine(const char* text);
void LogWrite(const char* text);

bool LogOpen(const char* name, bool read_write);
void LogClose();
void LogRestart();
uint32_t LogGetSize();
QEN_String LogGetFileName();

void LogSetMode(int32_t mode);
int32_t LogGetMode();
void LogSetErrorMode(int32_t mode);
int32_t LogGetErrorMode();
void LogSetCallback(LogCallback callback);
LogCallback LogGetCallback();
void LogSetNewLine(bool on);
bool LogGetNewLine();

// Error reports switch to the error mode for their text and back.
void LogError(const char* text);
