#pragma once
// Operating-system services the program relies on.
#include "platform/toolkit/exceptions.h"

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>

// Full path of the running program file, symbolic links resolved, as the bytes the
// system names it by (not necessarily UTF-8). Raises EInOutError when it cannot be
// read or does not fit the system's longest path.
QByteArray ProgramFileName();

// The target of the symbolic link at link, read whole into at most capacity bytes.
// Raises EInOutError when it cannot be read, or when it fills the buffer and so may
// have been cut.
QByteArray LinkTarget(const char* link, std::size_t capacity);

// Everything up to and including the last '/' of a path ("" when there is none).
QByteArray ExtractFilePath(const QByteArray& path);

// Makes dir (the system's bytes) the process's current directory; raises
// EInOutError on failure.
void SetCurrentDir(const QByteArray& dir);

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
