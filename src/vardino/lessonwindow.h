#pragma once
// A lesson in the main window. The lesson fixes the operation and the highest
// number, which are shown and locked, and owns the counters, which Azzera and Esc
// no longer reset; the progress stands beside the exercise, and once the last
// exercise is answered the summary takes the line's place. The controls hold what
// the pupil sees, as everywhere in the window; the lesson's course holds what is
// still to come. Without a lesson nothing of this exists.
#include "vardino/lesson.h"

#include <QString>
#include <cstdint>
#include <optional>

class TForm1;

// The lesson the window is to run, given before the window is built; none for the drill alone.
void GiveLesson(std::optional<TLesson> lesson);
bool LessonRunning();

// While the window is built, before its handlers are bound: the lesson's controls,
// its values in the operation and the highest number, and the locks.
void ApplyLesson(TForm1* form);

// The lesson's next exercise (a new one drawn as PickOperands draws, or one coming
// back), its operation shown in the operation box and its number in the progress.
void NextLessonExercise(std::int32_t& p, std::int32_t& q);

// A result judged, with its exercise still in Edit1 and Edit4: the lesson's next
// exercise is shown, or the summary when the lesson is done.
void LessonAnswered(bool right);

// Whether the summary stands.
bool SummaryShown();
// "Esercizio 3 di 10", as the progress shows it.
QString ProgressText();
// The exercises answered wrong, each once, as the summary names them.
const std::vector<TLessonExercise>& LessonWrong();
// An exercise with its right result: "7 + 5 = 12", "9 - 4 = 5".
QString ExerciseWithResult(const TLessonExercise& exercise);
