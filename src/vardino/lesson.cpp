// Reading a lesson file, and the course of a lesson.
#include "vardino/lesson.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
constexpr std::array<const char*, 7> kKeys = {
    "titolo", "operazione", "numero_piu_alto", "esercizi", "ripeti_sbagliati", "chiosco", "salti"};
// A value quoted back in a message is cut here, so that a runaway line stays one line to read.
constexpr std::size_t kQuotedMax = 40;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view Trim(std::string_view s)
{
    while (!s.empty() && IsBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

// The length of the UTF-8 sequence at the start of s, or 0 when it is none
// (a stray byte, a cut sequence, an overlong form, a surrogate, beyond U+10FFFF).
std::size_t Utf8SequenceLength(std::string_view s)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char b = byte(0);
    if (b < 0x80)
        return 1;
    std::size_t n = 0;
    unsigned lowest = 0, highest = 0xBF; // the range of the second byte
    if (b >= 0xC2 && b <= 0xDF) {
        n = 2;
        lowest = 0x80;
    } else if (b >= 0xE0 && b <= 0xEF) {
        n = 3;
        lowest = b == 0xE0 ? 0xA0 : 0x80;
        highest = b == 0xED ? 0x9F : 0xBF;
    } else if (b >= 0xF0 && b <= 0xF4) {
        n = 4;
        lowest = b == 0xF0 ? 0x90 : 0x80;
        highest = b == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (s.size() < n || byte(1) < lowest || byte(1) > highest)
        return 0;
    for (std::size_t i = 2; i < n; ++i)
        if (byte(i) < 0x80 || byte(i) > 0xBF)
            return 0;
    return n;
}

bool IsUtf8(std::string_view s)
{
    while (!s.empty()) {
        const std::size_t n = Utf8SequenceLength(s);
        if (n == 0)
            return false;
        s.remove_prefix(n);
    }
    return true;
}

// Characters, not bytes, of valid UTF-8.
std::size_t Characters(std::string_view s)
{
    std::size_t count = 0;
    for (const char c : s)
        count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return count;
}

// s in quotes, cut after kQuotedMax characters.
std::string Quoted(std::string_view s)
{
    std::size_t characters = 0, i = 0;
    while (i < s.size() && characters < kQuotedMax) {
        i += Utf8SequenceLength(s.substr(i));
        ++characters;
    }
    return "'" + std::string(s.substr(0, i)) + (i < s.size() ? "...'" : "'");
}

// A whole number of one to three digits, in range; nullopt for anything else.
std::optional<int> Number(std::string_view s, int lowest, int highest)
{
    if (s.empty() || s.size() > 3)
        return std::nullopt;
    int value = 0;
    for (const char c : s) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (value < lowest || value > highest)
        return std::nullopt;
    return value;
}

// The spellings of yes and no that teachers write; nullopt for anything else.
std::optional<bool> YesNo(std::string_view s)
{
    if (s == "sì" || s == "si" || s == "Sì")
        return true;
    if (s == "no" || s == "No")
        return false;
    return std::nullopt;
}

std::optional<TLessonOperation> Operation(std::string_view s)
{
    if (s == "addizione")
        return TLessonOperation::Addition;
    if (s == "sottrazione")
        return TLessonOperation::Subtraction;
    if (s == "entrambe")
        return TLessonOperation::Both;
    return std::nullopt;
}

std::string KeyList()
{
    std::string list;
    for (const char* key : kKeys)
        list += std::string(list.empty() ? "" : ", ") + key;
    return list;
}

// Takes one key's value into lesson; returns what is wrong with it, or nothing.
std::string TakeValue(TLesson& lesson, std::string_view key, std::string_view value)
{
    const std::string k(key);
    const auto range = [&](int lowest, int highest) {
        return k + " takes a number from " + std::to_string(lowest) + " to " + std::to_string(highest) + ", not " +
               Quoted(value);
    };
    if (key == "titolo") {
        if (const std::size_t n = Characters(value); n > std::size_t(kLessonTitleMax))
            return k + " takes at most " + std::to_string(kLessonTitleMax) + " characters, not " + std::to_string(n);
        lesson.Title = std::string(value);
    } else if (key == "operazione") {
        const std::optional<TLessonOperation> operation = Operation(value);
        if (!operation)
            return k + " takes addizione, sottrazione or entrambe, not " + Quoted(value);
        lesson.Operation = *operation;
    } else if (key == "numero_piu_alto") {
        const std::optional<int> n = Number(value, kLessonHighestMin, kLessonHighestMax);
        if (!n)
            return range(kLessonHighestMin, kLessonHighestMax);
        lesson.HighestNumber = *n;
    } else if (key == "esercizi") {
        const std::optional<int> n = Number(value, kLessonExercisesMin, kLessonExercisesMax);
        if (!n)
            return range(kLessonExercisesMin, kLessonExercisesMax);
        lesson.Exercises = *n;
    } else {
        const std::optional<bool> yes = YesNo(value);
        if (!yes)
            return k + " takes sì or no, not " + Quoted(value);
        (key == "ripeti_sbagliati" ? lesson.RepeatWrong : key == "chiosco" ? lesson.Kiosk : lesson.Hops) = *yes;
    }
    return {};
}

std::string FileError(const std::string& name, const std::string& what) { return name + ": " + what; }
} // namespace

TLessonRead ParseLesson(const std::string& name, std::string_view bytes)
{
    if (bytes.size() > kLessonFileMax)
        return {std::nullopt, FileError(name, "is larger than 64 KiB, too large for a lesson file")};
    // A byte order mark, as some editors write it, is no part of the first line.
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF")
        bytes.remove_prefix(3);
    TLesson lesson;
    std::array<int, kKeys.size()> givenOn{}; // the line each key was given on, 0 for none
    int number = 0;
    while (!bytes.empty()) {
        ++number;
        const std::size_t end = bytes.find('\n');
        const std::string_view raw = bytes.substr(0, end);
        bytes.remove_prefix(end == std::string_view::npos ? bytes.size() : end + 1);
        const auto refuse = [&](const std::string& what) {
            return TLessonRead{std::nullopt, name + ":" + std::to_string(number) + ": " + what};
        };
        if (!IsUtf8(raw))
            return refuse("the line is not UTF-8 text");
        const std::string_view line = Trim(raw);
        if (line.empty() || line.front() == '#')
            continue;
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos)
            return refuse("no '=' in " + Quoted(line) + " (each line is 'chiave = valore')");
        const std::string_view key = Trim(line.substr(0, equals));
        const std::string_view value = Trim(line.substr(equals + 1));
        std::size_t k = 0;
        while (k < kKeys.size() && key != kKeys[k])
            ++k;
        if (k == kKeys.size())
            return refuse("unknown key " + Quoted(key) + " (the keys are " + KeyList() + ")");
        if (givenOn[k] != 0)
            return refuse(std::string(kKeys[k]) + " given twice (first on line " + std::to_string(givenOn[k]) + ")");
        givenOn[k] = number;
        if (const std::string wrong = TakeValue(lesson, key, value); !wrong.empty())
            return refuse(wrong);
    }
    return {lesson, {}};
}

TLessonRead ReadLessonFile(const std::string& path)
{
    // Not blocking: a pipe given as the lesson would otherwise hold the open until a
    // writer came.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return {std::nullopt, FileError(path, std::string("cannot be read: ") + std::strerror(errno))};
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat status {};
    if (::fstat(fd, &status) != 0)
        return {std::nullopt, FileError(path, std::string("cannot be read: ") + std::strerror(errno))};
    if (S_ISDIR(status.st_mode))
        return {std::nullopt, FileError(path, "is a folder, not a lesson file")};
    if (!S_ISREG(status.st_mode))
        return {std::nullopt, FileError(path, "is no regular file, not a lesson file")};
    // One byte past the limit tells a file too large, whatever its size said when asked.
    std::string bytes(kLessonFileMax + 1, '\0');
    std::size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return {std::nullopt, FileError(path, std::string("cannot be read: ") + std::strerror(errno))};
        if (n == 0)
            break;
        got += std::size_t(n);
    }
    bytes.resize(got);
    return ParseLesson(path, bytes);
}

TLessonCourse::TLessonCourse(const TLesson& lesson, TRandom random) : FLesson(lesson), FRandom(std::move(random))
{
    Restart();
}

void TLessonCourse::Restart()
{
    FComing.assign(std::size_t(FLesson.Exercises), std::nullopt);
    FWrong.clear();
    FNumber = 0;
    FAgain = false;
    FAnswered = true;
}

TLessonCourse::TNext TLessonCourse::Next()
{
    TNext next;
    const std::optional<TLessonExercise> coming = FComing.front();
    FComing.pop_front();
    ++FNumber;
    FAnswered = false;
    FAgain = coming.has_value();
    if (coming) {
        next.Again = true;
        next.Exercise = *coming;
        next.Addition = coming->Addition;
        return next;
    }
    switch (FLesson.Operation) {
    case TLessonOperation::Addition:
        next.Addition = true;
        break;
    case TLessonOperation::Subtraction:
        next.Addition = false;
        break;
    case TLessonOperation::Both:
        next.Addition = FRandom(2) == 0;
        break;
    }
    return next;
}

void TLessonCourse::Answered(const TLessonExercise& exercise, bool right)
{
    FAnswered = true;
    if (right)
        return;
    bool named = false;
    for (const TLessonExercise& e : FWrong)
        named = named || e == exercise;
    if (!named)
        FWrong.push_back(exercise);
    if (!FLesson.RepeatWrong || FAgain)
        return; // an exercise comes back once
    // After at least one other exercise, where one is still to come.
    const std::size_t place = FComing.empty() ? 0 : 1 + std::size_t(FRandom(std::int32_t(FComing.size())));
    FComing.insert(FComing.begin() + std::ptrdiff_t(place), exercise);
}
