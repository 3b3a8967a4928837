#pragma once
// Operating-system services the program relies on.
#include "exceptions.h"

#include <QString>
#include <cstdint>

// Full path of the running program file, symbolic links resolved.
QString ProgramFileName();

// Everything up to and including the last '/' of a path ("" when there is none).
QString ExtractFilePath(const QString& path);

// Makes dir the process's current directory; raises EInOutError on failure.
void SetCurrentDir(const QString& dir);

// The message of an EInOutError for an error code, and the code for an errno value
// (0 when no code of the table stands for it).
QString InOutErrorText(int code);
int InOutErrorCode(int errnoValue);
// The failure to raise for an errno value: the table's code and text where the table
// has one, otherwise code 0 and a text naming the system's cause.
EInOutError InOutErrorFor(int errnoValue);

void Sleep(unsigned milliseconds);

// High-resolution monotonic counter; false when the clock cannot be read.
bool QueryPerformanceCounter(std::int64_t& counter);
// Milliseconds since the system started.
std::uint32_t GetTickCount();
