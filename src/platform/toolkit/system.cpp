// Operating-system services: the program's own file, the current directory, the
// error codes of file operations, sleeping and the clocks.
#include "platform/toolkit/system.h"

#include "platform/toolkit/exceptions.h"

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <ctime>
#include <thread>
#include <unistd.h>

QByteArray LinkTarget(const char* link, std::size_t capacity)
{
    QByteArray target(qsizetype(capacity), Qt::Uninitialized);
    const ssize_t length = readlink(link, target.data(), capacity);
    if (length < 0)
        throw InOutErrorFor(errno);
    // readlink cuts a longer target at the buffer's end without a word: a target
    // that fills the buffer may have been cut.
    if (std::size_t(length) >= capacity)
        throw EInOutError(QStringLiteral("Path too long for its buffer of %1 bytes: %2...")
                              .arg(QString::number(capacity), QString::fromLocal8Bit(target.left(80))),
                          InOutErrorCode(ENAMETOOLONG));
    target.truncate(length);
    return target;
}

QByteArray ProgramFileName()
{
    // The kernel's link already names the real file, with every symbolic link
    // resolved. Its bytes are kept as they are: a folder name that is no valid UTF-8
    // (an old archive unpacked under a Latin-1 name) would not survive a round trip
    // through text.
    return LinkTarget("/proc/self/exe", PATH_MAX);
}

QByteArray ExtractFilePath(const QByteArray& path) { return path.left(path.lastIndexOf('/') + 1); }

int InOutErrorCode(int errnoValue)
{
    switch (errnoValue) {
    case ENOENT:
        return 2;
    case ENOTDIR:
    case ENAMETOOLONG:
    case EINVAL:
    case ELOOP:
        return 3;
    case EMFILE:
    case ENFILE:
        return 4;
    case EACCES:
    case EPERM:
        return 5;
    default:
        return 0;
    }
}

EInOutError InOutErrorFor(int errnoValue)
{
    if (const int code = InOutErrorCode(errnoValue))
        return EInOutError(InOutErrorText(code), code);
    // No code of the table stands for this cause (a failing disk, an interrupted
    // call, ...): the system's own words for it, never a code that means another.
    return EInOutError(QStringLiteral("I/O error: %1 (errno %2)")
                           .arg(QString::fromLocal8Bit(std::strerror(errnoValue)), QString::number(errnoValue)),
                       0);
}

QString InOutErrorText(int code)
{
    switch (code) {
    case 2:
        return QStringLiteral("File not found");
    case 3:
        return QStringLiteral("Invalid filename");
    case 4:
        return QStringLiteral("Too many open files");
    case 5:
        return QStringLiteral("File access denied");
    case 100:
        return QStringLiteral("Read beyond end of file");
    case 101:
        return QStringLiteral("Disk full");
    case 106:
        return QStringLiteral("Invalid numeric input");
    default:
        return QStringLiteral("I/O error %1").arg(code);
    }
}

void SetCurrentDir(const QByteArray& dir)
{
    const int result = dir.isEmpty() ? (errno = ENOENT, -1) : chdir(dir.constData());
    if (result != 0)
        throw InOutErrorFor(errno);
}

void Sleep(unsigned milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

bool QueryPerformanceCounter(std::int64_t& counter)
{
    timespec now{};
    if (clock_gettime(CLOCK_MONOTONIC, &now) != 0)
        return false;
    counter = std::int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
    return true;
}

std::uint32_t GetTickCount()
{
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    return std::uint32_t(std::uint64_t(now.tv_sec) * 1000 + std::uint64_t(now.tv_nsec) / 1000000);
}
