#pragma once
// The teacher's lesson: a small text file of "chiave = valore" lines that fixes the
// drill (the operation, the highest number, how many exercises, whether wrong ones
// come back, the kiosk), and the course of a lesson, exercise by exercise. Plain
// C++ with no window, so that every line a teacher may write and every course a
// lesson may take can be checked quickly.
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

enum class TLessonOperation { Addition, Subtraction, Both };

// Every key is optional; these are the values of a key left out.
struct TLesson {
    std::string Title; // UTF-8, at most kLessonTitleMax characters
    TLessonOperation Operation = TLessonOperation::Addition;
    int HighestNumber = 20;
    int Exercises = 10;
    bool RepeatWrong = false; // ripeti_sbagliati
    bool Kiosk = false;       // chiosco
    bool Hops = false;        // salti
    bool operator==(const TLesson&) const = default;
};

inline constexpr int kLessonTitleMax = 60;
inline constexpr int kLessonHighestMin = 1, kLessonHighestMax = 20;
inline constexpr int kLessonExercisesMin = 1, kLessonExercisesMax = 100;
// A lesson is a few lines; anything larger is no lesson file.
inline constexpr std::size_t kLessonFileMax = 64 * 1024;

// A lesson read, or why not: one line "FILE:LINE: what is wrong" (or "FILE: what is
// wrong" when the fault is the file's as a whole), with no "vardino: " before it.
struct TLessonRead {
    std::optional<TLesson> Lesson;
    std::string Error;
};

// Reads the lesson file at path. Only a regular file is read (a pipe or a device
// would hold the start up, or never end), and never more than one byte past the limit.
TLessonRead ReadLessonFile(const std::string& path);
// Reads a lesson from the bytes of a file; name is the file's name as the messages give it.
TLessonRead ParseLesson(const std::string& name, std::string_view bytes);

// One exercise as drawn: the first operand and the signed second (negative in a
// subtraction), and its operation, which a second operand of 0 does not tell.
struct TLessonExercise {
    std::int32_t First = 0, Second = 0;
    bool Addition = true;
    bool operator==(const TLessonExercise&) const = default;
};

// The course of a lesson: which exercise comes next, how long the lesson now is,
// and which exercises went wrong. With ripeti_sbagliati an exercise answered wrong
// comes back once, after at least one other where one is still to come, and the
// lesson grows by one for it.
class TLessonCourse {
public:
    // A number from 0 to n - 1, for n of 1 or more.
    using TRandom = std::function<std::int32_t(std::int32_t n)>;

    TLessonCourse(const TLesson& lesson, TRandom random);

    struct TNext {
        bool Again = false;   // an exercise answered wrong, coming back as Exercise
        bool Addition = true; // otherwise a new one, of this operation
        TLessonExercise Exercise;
    };
    // The exercise after the one answered; only while !Done().
    TNext Next();
    // The exercise at hand has been answered.
    void Answered(const TLessonExercise& exercise, bool right);

    // The exercise at hand, from 1; 0 before the first.
    int Number() const { return FNumber; }
    // How many exercises the lesson has, the ones coming back included.
    int Length() const { return FNumber + int(FComing.size()); }
    // Every exercise answered: the summary's turn.
    bool Done() const { return FComing.empty() && FAnswered; }
    // The exercises answered wrong, each once, in the order they first went wrong.
    const std::vector<TLessonExercise>& Wrong() const { return FWrong; }

    // The same lesson again from its first exercise.
    void Restart();

private:
    TLesson FLesson;
    TRandom FRandom;
    // What is still to come: a new exercise (empty) or one coming back.
    std::deque<std::optional<TLessonExercise>> FComing;
    std::vector<TLessonExercise> FWrong;
    int FNumber = 0;
    bool FAgain = false;   // the exercise at hand came back
    bool FAnswered = true; // the exercise at hand has been answered
};
