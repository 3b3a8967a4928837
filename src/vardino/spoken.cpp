// The phrases the screen reader says for a pupil who cannot see the window. The
// window is the model here too: every number is read back from its field.
#include "vardino/hops.h"
#include "vardino/lessonwindow.h"
#include "vardino/unit1.h"

namespace {
QString Find(const QString& number) { return QStringLiteral("trova sulla linea il numero %1.").arg(number); }

// Edit4 holds the second operand with its sign; 0 has none, and then the
// operation chosen tells the word.
QString SignedSecond()
{
    const QString q = Form1->Edit4->Text();
    const bool minus =
        q.startsWith(QLatin1Char('-')) || (!q.startsWith(QLatin1Char('+')) && !Form1->RadioButton1->Checked());
    QString magnitude = q;
    if (q.startsWith(QLatin1Char('-')) || q.startsWith(QLatin1Char('+')))
        magnitude.remove(0, 1);
    return (minus ? QStringLiteral("meno ") : QStringLiteral("più ")) + magnitude;
}

// An exercise with its result in words, as the hops say it too: "7 più 5 fa 12".
QString SpokenWithResult(const TLessonExercise& e)
{
    const std::int64_t magnitude = e.Second < 0 ? -std::int64_t(e.Second) : e.Second;
    return QStringLiteral("%1 %2 %3 fa %4")
        .arg(QString::number(e.First), e.Addition ? QStringLiteral("più") : QStringLiteral("meno"),
             QString::number(magnitude), QString::number(std::int64_t(e.First) + e.Second));
}

// The way the hops show, said as a pupil counts it on the line: each landing
// number, then the sum in words, then what to press.
QString Way()
{
    const THopPlan plan = PlanHops(TextToInteger(Form1->Edit1->Text()), TextToInteger(Form1->Edit4->Text()),
                                   Form1->RadioButton1->Checked());
    QStringList landings;
    for (const std::int32_t n : plan.Landings)
        landings << IntegerToText(n);
    const QString start = landings.isEmpty()
                              ? QStringLiteral("Nessun salto: ")
                              : QStringLiteral("Guarda i salti: %1. ").arg(landings.join(QStringLiteral(", ")));
    return start + QStringLiteral("%1 %2 fa %3. Premi %3.")
                       .arg(Form1->Edit1->Text(), SignedSecond(), IntegerToText(plan.Result));
}
} // namespace

QString ExercisePhrase() { return QStringLiteral("Trova sulla linea il numero %1.").arg(Form1->Edit1->Text()); }

QString OperationPhrase()
{
    return QStringLiteral("%1 %2: trova il risultato.").arg(Form1->Edit1->Text(), SignedSecond());
}

QString VerdictPhrase(bool right)
{
    const QString verdict = right ? QStringLiteral("Giusto! Risposte giuste: %1.").arg(Form1->Edit2->Text())
                                  : QStringLiteral("Sbagliato. Risposte sbagliate: %1.").arg(Form1->Edit3->Text());
    // In a lesson the next exercise is named by its number, or the summary follows.
    if (SummaryShown())
        return verdict + QLatin1Char(' ') + SummaryPhrase();
    if (LessonRunning())
        return verdict + QLatin1Char(' ') + ProgressText() + QStringLiteral(": ") + Find(Form1->Edit1->Text());
    return verdict + QStringLiteral(" Nuovo esercizio: ") + Find(Form1->Edit1->Text());
}

QString HopsPhrase() { return QStringLiteral("Sbagliato. Risposte sbagliate: %1. ").arg(Form1->Edit3->Text()) + Way(); }

QString TryAgainPhrase() { return QStringLiteral("No, riprova: ") + Find(Form1->Edit1->Text()); }

QString CountersResetPhrase()
{
    return QStringLiteral("Punteggio azzerato: risposte giuste %1, risposte sbagliate %2.")
        .arg(Form1->Edit2->Text(), Form1->Edit3->Text());
}

QString NewExercisePhrase() { return QStringLiteral("Nuovo esercizio: ") + Find(Form1->Edit1->Text()); }

QString StandingPhrase()
{
    if (SummaryShown())
        return SummaryPhrase();
    if (HopsShowing())
        return Way();
    const QString now = Form1->Edit4->Visible() ? OperationPhrase() : ExercisePhrase();
    return LessonRunning() ? ProgressText() + QStringLiteral(". ") + now : now;
}

QString SummaryPhrase()
{
    const QString title = Form1->Label8->Caption();
    QString phrase =
        title.isEmpty() ? QStringLiteral("Fine della lezione.") : QStringLiteral("Fine della lezione: %1.").arg(title);
    phrase += QStringLiteral(" %1. %2.").arg(Form1->Label9->Caption(), Form1->Label10->Caption());
    QStringList wrong;
    for (const TLessonExercise& e : LessonWrong())
        wrong << SpokenWithResult(e);
    if (!wrong.isEmpty())
        phrase += QStringLiteral(" Da rivedere: %1.").arg(wrong.join(QStringLiteral(", ")));
    return phrase;
}
