#pragma once
// Operating-system services the program relies on.
#include <QString>
#include <cstdint>

// Full path of the running program file, symbolic links resolved.
QString ProgramFileName();

// Everything up to and including the last '/' of a path ("" when there is none).
QString ExtractFilePath(const QString& path);

// Makes dir the process's current directory; raises EInOutError on failure.
void SetCurrentDir(const QString& dir);

// The message of an EInOutError for an error code, and the code for an errno value.
QString InOutErrorText(int code);
int InOutErrorCode(int errnoValue);

void Sleep(unsigned milliseconds);

// The processor the calling thread runs on now (-1 when unknown).
int CurrentProcessor();
// Moves the calling thread off the given processor, where the thread that started
// it goes on working, onto another it may run on, and leaves it free to move
// again. Returns the processor it moved to, or -1 when it stays (the processor
// unknown, or no other allowed).
int MoveOffProcessor(int processor);

// High-resolution monotonic counter; false when the clock cannot be read.
bool QueryPerformanceCounter(std::int64_t& counter);
// Milliseconds since the system started.
std::uint32_t GetTickCount();
