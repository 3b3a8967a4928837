// The lesson file as a teacher writes it, and the course a lesson takes.
#include "vardino/lesson.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

// Makes TLesson usable as a column of test data. It has to stand at global scope and ahead of the
// first addColumn or QFETCH that names the type.
Q_DECLARE_METATYPE(TLesson)

namespace {
// Starts from a default lesson and applies the change, so a row states just what differs from the
// defaults. A lambda passed here must capture nothing, since it converts to a plain function
// pointer.
TLesson With(void (*change)(TLesson&))
{
    TLesson lesson;
    change(lesson);
    return lesson;
}

// A random source that answers from a script, then 0, and notes each question.
struct ScriptedRandom {
    std::vector<std::int32_t> Answers;
    // Lets a test check how often the course drew and out of how many, not just what came of it.
    std::vector<std::int32_t> Asked; // the n of each question
    std::size_t Next = 0;
    // The function handed out keeps a pointer to this object, so the object must stay in place and
    // outlive the course that draws from it. The tests declare it before the course for that
    // reason.
    TLessonCourse::TRandom Source()
    {
        return [this](std::int32_t n) {
            Asked.push_back(n);
            const std::int32_t answer = Next < Answers.size() ? Answers[Next++] : 0;
            // Caps a scripted answer at n - 1, the highest a real draw below n could give: a
            // scripted 1 asked with n = 1 becomes 0. A script can thus say "the latest" without
            // knowing n.
            return answer < n ? answer : n - 1;
        };
    }
};

// Runs a course to its end: right is asked for each exercise shown (by its number),
// and the n-th new exercise is drawn as First = n, Second = +1 or -1 by its operation.
struct Walk {
    // The three vectors run in step: index i in each belongs to the same answered exercise.
    std::vector<TLessonExercise> Shown;
    std::vector<bool> Again;
    std::vector<int> Lengths; // the length after each answer
};
// Plays the part of the window: asks the course what comes next, makes up an exercise if it is a
// new one, and reports the answer. The course is left at its end, so the caller can still look at
// its number, length and wrong exercises.
Walk RunCourse(TLessonCourse& course, const std::function<bool(int)>& right)
{
    Walk walk;
    int drawn = 0;
    while (!course.Done()) {
        const TLessonCourse::TNext next = course.Next();
        // A returning exercise is taken as the course hands it back and does not move the counter.
        // New ones are numbered 1, 2, 3 and so on, so a First that appears twice means an exercise
        // that came back.
        const TLessonExercise e =
            next.Again ? next.Exercise : TLessonExercise{++drawn, next.Addition ? 1 : -1, next.Addition};
        walk.Shown.push_back(e);
        walk.Again.push_back(next.Again);
        // Number is read after Next and before Answered, so right gets the position of the
        // exercise now shown, counted from 1. That position is not First once an exercise has come
        // back.
        course.Answered(e, right(course.Number()));
        walk.Lengths.push_back(course.Length());
        // The longest lesson has 100 exercises and at most doubles to 200, so 1000 is out of reach
        // for a course that ends.
        if (walk.Shown.size() > 1000)
            break; // a course that never ends is a fault, not a hang
    }
    return walk;
}
} // namespace

// The tests climb in three steps: ParseLesson on bytes in memory, ReadLessonFile on real files,
// then TLessonCourse driven by RunCourse with a scripted random source. Each test builds its own
// objects, so their order does not matter.
class TestLesson : public QObject {
    Q_OBJECT
private slots:
    // Every key, every default, the spellings of yes and no, comments, blanks and spaces.
    void parsed_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<TLesson>("expected");
        QTest::newRow("empty file: every default") << QByteArray() << TLesson{};
        QTest::newRow("comments and blank lines only") << QByteArray("# una lezione\n\n   \n\t# ancora\n") << TLesson{};
        QTest::newRow("titolo") << QByteArray("titolo = Sottrazioni fino a 10\n")
                                << With([](TLesson& l) { l.Title = "Sottrazioni fino a 10"; });
        // Each è takes two bytes in UTF-8, so this title has 120 bytes but 60 characters. A limit
        // that counted bytes would refuse it.
        QTest::newRow("titolo of 60 characters, accents counted once")
            << QByteArray("titolo=" + QByteArray("è").repeated(60))
            << With([](TLesson& l) { l.Title = QByteArray("è").repeated(60).toStdString(); });
        QTest::newRow("titolo empty") << QByteArray("titolo =\n") << TLesson{};
        // The line splits at its first '=', and a '#' opens a comment only where the line's text
        // starts; later ones belong to the value.
        QTest::newRow("titolo keeps an '=' and a '#' of its own")
            << QByteArray("titolo = 3 + 4 = 7 # prova") << With([](TLesson& l) { l.Title = "3 + 4 = 7 # prova"; });
        QTest::newRow("operazione addizione") << QByteArray("operazione = addizione") << TLesson{};
        QTest::newRow("operazione sottrazione")
            << QByteArray("operazione = sottrazione")
            << With([](TLesson& l) { l.Operation = TLessonOperation::Subtraction; });
        QTest::newRow("operazione entrambe")
            << QByteArray("operazione = entrambe") << With([](TLesson& l) { l.Operation = TLessonOperation::Both; });
        QTest::newRow("numero_piu_alto 1")
            << QByteArray("numero_piu_alto = 1") << With([](TLesson& l) { l.HighestNumber = 1; });
        QTest::newRow("numero_piu_alto 20") << QByteArray("numero_piu_alto = 20") << TLesson{};
        // A leading zero does not mean octal: 010 is ten, not eight.
        QTest::newRow("numero_piu_alto 010")
            << QByteArray("numero_piu_alto = 010") << With([](TLesson& l) { l.HighestNumber = 10; });
        QTest::newRow("esercizi 1") << QByteArray("esercizi = 1") << With([](TLesson& l) { l.Exercises = 1; });
        QTest::newRow("esercizi 100") << QByteArray("esercizi = 100") << With([](TLesson& l) { l.Exercises = 100; });
        // The accent may be missing and the first letter may be a capital. Every spelling is tried
        // on each key alone, so a key that set the wrong field would show.
        for (const char* yes : {"sì", "si", "Sì"}) {
            QTest::addRow("ripeti_sbagliati %s", yes)
                << QByteArray("ripeti_sbagliati = ") + yes << With([](TLesson& l) { l.RepeatWrong = true; });
            QTest::addRow("chiosco %s", yes)
                << QByteArray("chiosco = ") + yes << With([](TLesson& l) { l.Kiosk = true; });
            QTest::addRow("salti %s", yes) << QByteArray("salti = ") + yes << With([](TLesson& l) { l.Hops = true; });
        }
        // No is the default for all three keys, so the expected lesson is an untouched one.
        for (const char* no : {"no", "No"})
            QTest::addRow("every yes-or-no key %s", no)
                << QByteArray("ripeti_sbagliati = ") + no + "\nchiosco = " + no + "\nsalti = " + no << TLesson{};
        // The byte order mark stands right before a '#', so it must be dropped before the line is
        // judged, or the comment would be taken for a line without '='. The last line has no line
        // end and must still count.
        QTest::newRow("every key, spaces, tabs, CRLF and a byte order mark")
            << QByteArray("\xEF\xBB\xBF# Per la 2A\r\n  titolo\t=  Entrambe fino a 20  \r\n"
                          "operazione=entrambe\r\n numero_piu_alto = 20\r\nesercizi =15\r\n\r\n"
                          "ripeti_sbagliati = sì\r\nchiosco = Sì\r\nsalti = si")
            << With([](TLesson& l) {
                   l.Title = "Entrambe fino a 20";
                   l.Operation = TLessonOperation::Both;
                   l.Exercises = 15;
                   l.RepeatWrong = l.Kiosk = l.Hops = true;
               });
    }
    void parsed()
    {
        QFETCH(QByteArray, text);
        QFETCH(TLesson, expected);
        // The view gets its length from the array and does not rely on a closing zero byte. It
        // points into text, which lives until the end of the test.
        const TLessonRead read = ParseLesson("l.vardino", std::string_view(text.constData(), size_t(text.size())));
        // On failure the parser's own message is printed, which tells why a row that should pass
        // was refused.
        QVERIFY2(read.Lesson.has_value(), read.Error.c_str());
        QCOMPARE(read.Error, std::string());
        // The title is compared on its own first because QCOMPARE prints both values, while the
        // whole-lesson check below can only say that something differs.
        QCOMPARE(read.Lesson->Title, expected.Title);
        QVERIFY(*read.Lesson == expected);
    }

    // Every refusal, with its line and its words.
    void refused_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("error");
        // Both rows for an unknown key end in this list, in the order the parser gives it.
        const QString keys = "(the keys are titolo, operazione, numero_piu_alto, esercizi, ripeti_sbagliati, "
                             "chiosco, salti)";
        QTest::newRow("bytes that are no UTF-8, on their line")
            << QByteArray("titolo = Prova\n# commento\ntitolo = Citt\xE0\n")
            << "l.vardino:3: the line is not UTF-8 text";
        // C0 AF is an overlong form of '/', which UTF-8 forbids. The encoding is checked before a
        // comment is passed over.
        QTest::newRow("no UTF-8 even in a comment") << QByteArray("# \xC0\xAF\n")
                                                    << "l.vardino:1: the line is not "
                                                       "UTF-8 text";
        // E2 82 opens a three-byte sequence whose last byte never comes; the end of the text must
        // not let it through.
        QTest::newRow("a cut sequence at the end")
            << QByteArray("titolo = a\xE2\x82") << "l.vardino:1: the line is not UTF-8 text";
        QTest::newRow("a line without =") << QByteArray("\n\nesercizi 10\n")
                                          << "l.vardino:3: no '=' in 'esercizi 10' (each line is 'chiave = valore')";
        // Of the 50 characters the message quotes the first 40 and adds three dots.
        QTest::newRow("a long line without =, cut in the message")
            << QByteArray(50, 'x')
            << "l.vardino:1: no '=' in '" + QString(40, 'x') + "...' (each line is 'chiave = valore')";
        QTest::newRow("unknown key") << QByteArray("titolo = a\nTitolo = b")
                                     << "l.vardino:2: unknown key 'Titolo' " + keys;
        QTest::newRow("no key") << QByteArray("= 5") << "l.vardino:1: unknown key '' " + keys;
        // Even the same value a second time is refused. The message names both lines, and the
        // blank line between them is counted.
        QTest::newRow("a key given twice")
            << QByteArray("esercizi = 5\n\nesercizi = 5") << "l.vardino:3: esercizi given twice (first on line 1)";
        QTest::newRow("titolo too long") << QByteArray("titolo = " + QByteArray(61, 'a'))
                                         << "l.vardino:1: titolo takes at most 60 characters, not 61";
        QTest::newRow("unknown operation") << QByteArray("operazione = moltiplicazione")
                                           << "l.vardino:1: operazione takes addizione, sottrazione or entrambe, "
                                              "not 'moltiplicazione'";
        QTest::newRow("operation in capitals") << QByteArray("operazione = Addizione")
                                               << "l.vardino:1: operazione takes addizione, sottrazione or "
                                                  "entrambe, not 'Addizione'";
        // Beside the values just outside each range stand a sign, a word, an empty value, an inner
        // space, a fraction and a number too large for 32 bits. All get the same wording with the
        // value quoted as written.
        const struct {
            const char* key;
            const char* value;
            const char* range;
        } numbers[] = {
            {"numero_piu_alto", "0", "1 to 20"},  {"numero_piu_alto", "21", "1 to 20"},
            {"numero_piu_alto", "-5", "1 to 20"}, {"numero_piu_alto", "dieci", "1 to 20"},
            {"numero_piu_alto", "", "1 to 20"},   {"numero_piu_alto", "1 0", "1 to 20"},
            {"esercizi", "0", "1 to 100"},        {"esercizi", "101", "1 to 100"},
            {"esercizi", "+10", "1 to 100"},      {"esercizi", "99999999999", "1 to 100"},
            {"esercizi", "7.5", "1 to 100"},
        };
        for (const auto& n : numbers)
            QTest::addRow("%s = '%s'", n.key, n.value)
                << QByteArray("# prima\n") + n.key + " = " + n.value
                << QStringLiteral("l.vardino:2: %1 takes a number from %2, not '%3'").arg(n.key, n.range, n.value);
        // SI and NO in full capitals are refused although Sì and No pass, and so is sí with the
        // acute accent.
        for (const char* key : {"ripeti_sbagliati", "chiosco", "salti"})
            for (const char* value : {"SI", "NO", "sí", "yes", "1", ""})
                QTest::addRow("%s = '%s'", key, value)
                    << QByteArray(key) + " = " + value
                    << QStringLiteral("l.vardino:1: %1 takes sì or no, not '%2'").arg(key, QString::fromUtf8(value));
        // The first line alone would be valid, yet the size decides before any line is read, and
        // so the message carries no line number.
        QTest::newRow("over 64 KiB, however it starts")
            << QByteArray("titolo = a\n") + QByteArray(64 * 1024, '#')
            << "l.vardino: is larger than 64 KiB, too large for a lesson file";
    }
    void refused()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, error);
        const TLessonRead read = ParseLesson("l.vardino", std::string_view(text.constData(), size_t(text.size())));
        // A refusal brings no lesson at all, not even the part read before the faulty line.
        QVERIFY(!read.Lesson.has_value());
        QCOMPARE(QString::fromStdString(read.Error), error);
    }

    // The file as the program reads it: what is no readable lesson file is refused by name.
    void readFile()
    {
        // The folder and what the test puts in it are removed when this object goes out of scope.
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const auto write = [&](const QString& name, const QByteArray& bytes) {
            QFile file(dir.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            QCOMPARE(file.write(bytes), bytes.size());
        };
        const auto read = [&](const QString& name) { return ReadLessonFile(dir.filePath(name).toStdString()); };
        const auto error = [&](const QString& name) { return QString::fromStdString(read(name).Error); };

        write("ok.vardino", "esercizi = 3\n");
        QVERIFY(read("ok.vardino").Lesson.has_value());
        QCOMPARE(read("ok.vardino").Lesson->Exercises, 3);
        // The limit itself is still allowed: 65536 bytes pass and one more does not. The content
        // is a single long comment, so nothing but the size can decide.
        write("exactly.vardino", QByteArray(64 * 1024, '#'));
        QVERIFY(read("exactly.vardino").Lesson.has_value());
        write("over.vardino", QByteArray(64 * 1024 + 1, '#'));
        QCOMPARE(error("over.vardino"), dir.filePath("over.vardino") + ": is larger than 64 KiB, too large for a "
                                                                       "lesson file");
        write("bad.vardino", "esercizi = 3\nesercizi = 4\n");
        // The path stands in front of the line number just as the caller gave it, in the place
        // that "l.vardino" takes in the parser tests.
        QCOMPARE(error("bad.vardino"), dir.filePath("bad.vardino") + ":2: esercizi given twice (first on line 1)");
        QCOMPARE(error("missing.vardino"), dir.filePath("missing.vardino") + ": cannot be read: No such file or "
                                                                             "directory");
        QVERIFY(QDir(dir.path()).mkdir("folder.vardino"));
        QCOMPARE(error("folder.vardino"), dir.filePath("folder.vardino") + ": is a folder, not a lesson file");
        // A pipe with no writer would hold a reader forever.
        QCOMPARE(::mkfifo(QFile::encodeName(dir.filePath("pipe.vardino")).constData(), 0600), 0);
        QCOMPARE(error("pipe.vardino"), dir.filePath("pipe.vardino") + ": is no regular file, not a lesson file");
        // This device never comes to an end, so reading until the end of the file would not
        // return; the kind of file has to be settled first.
        QCOMPARE(QString::fromStdString(ReadLessonFile("/dev/zero").Error),
                 QString("/dev/zero: is no regular file, not a lesson file"));
        write("locked.vardino", "esercizi = 3\n");
        // Takes away all permissions, so that opening the file fails although it exists and holds
        // a valid lesson.
        QVERIFY(QFile::setPermissions(dir.filePath("locked.vardino"), QFileDevice::Permissions()));
        // QSKIP leaves the whole test function, so this check comes last; anything placed after it
        // would not run for root.
        if (::geteuid() == 0)
            QSKIP("root reads a file without read permission");
        QCOMPARE(error("locked.vardino"), dir.filePath("locked.vardino") + ": cannot be read: Permission denied");
    }

    // A lesson is as long as it says, of its operation, and ends.
    void courseLength_data()
    {
        QTest::addColumn<int>("exercises");
        // The operation travels as an int and is cast back to the enumeration in the test.
        QTest::addColumn<int>("operation");
        QTest::addColumn<bool>("repeat");
        QTest::newRow("default 10, addition") << 10 << int(TLessonOperation::Addition) << false;
        QTest::newRow("1, subtraction") << 1 << int(TLessonOperation::Subtraction) << false;
        QTest::newRow("100, subtraction, all right with ripeti_sbagliati")
            << 100 << int(TLessonOperation::Subtraction) << true;
    }
    void courseLength()
    {
        QFETCH(int, exercises);
        QFETCH(int, operation);
        QFETCH(bool, repeat);
        TLesson lesson;
        lesson.Exercises = exercises;
        lesson.Operation = TLessonOperation(operation);
        lesson.RepeatWrong = repeat;
        ScriptedRandom random;
        TLessonCourse course(lesson, random.Source());
        // No exercise is shown before the first call of Next, so the number starts at 0 while the
        // length is already the full one.
        QCOMPARE(course.Number(), 0);
        QCOMPARE(course.Length(), exercises);
        QVERIFY(!course.Done());
        const Walk walk = RunCourse(course, [](int) { return true; });
        QCOMPARE(int(walk.Shown.size()), exercises);
        for (std::size_t i = 0; i < walk.Shown.size(); ++i) {
            // RunCourse writes the sign from what the course asked for, so this checks the
            // operation of each exercise.
            QCOMPARE(walk.Shown[i].Second, lesson.Operation == TLessonOperation::Addition ? 1 : -1);
            // Right answers never lengthen a lesson, not even in the row with RepeatWrong set.
            QCOMPARE(walk.Lengths[i], exercises);
        }
        QCOMPARE(course.Number(), exercises);
        QVERIFY(course.Done());
        QVERIFY(course.Wrong().empty());
        QVERIFY(random.Asked.empty()); // one operation and nothing coming back: nothing to draw
    }

    // With entrambe each new exercise's operation is drawn, one of two.
    void courseBoth()
    {
        TLesson lesson;
        lesson.Operation = TLessonOperation::Both;
        lesson.Exercises = 6;
        ScriptedRandom random;
        // An answer of 0 makes an addition and 1 a subtraction, as the signs compared at the end
        // show.
        random.Answers = {0, 1, 1, 0, 1, 0};
        TLessonCourse course(lesson, random.Source());
        const Walk walk = RunCourse(course, [](int) { return true; });
        // Six questions with n = 2: one draw for each new exercise and no other.
        QCOMPARE(random.Asked, std::vector<std::int32_t>(6, 2));
        std::vector<std::int32_t> signs;
        for (const TLessonExercise& e : walk.Shown)
            signs.push_back(e.Second);
        QCOMPARE(signs, (std::vector<std::int32_t>{1, -1, -1, 1, -1, 1}));
    }

    // With ripeti_sbagliati a wrong exercise comes back once, later, after at least one
    // other, and the lesson grows by one for it; without, it does not come back.
    void courseRepeatWrong_data()
    {
        QTest::addColumn<bool>("repeat");
        QTest::addColumn<int>("exercises");
        QTest::addColumn<std::vector<std::int32_t>>("answers"); // the random source's
        // These are positions in the course, not values of First: once an exercise has come back,
        // the two differ.
        QTest::addColumn<std::vector<int>>("wrongAt");          // the numbers answered wrong
        QTest::addColumn<std::vector<int>>("expected");         // First of each exercise shown
        QTest::addColumn<std::vector<int>>("lengths");          // the length after each answer
        QTest::newRow("without: no exercise comes back")
            << false << 4 << std::vector<std::int32_t>{} << std::vector<int>{2} << std::vector<int>{1, 2, 3, 4}
            << std::vector<int>{4, 4, 4, 4};
        // Exercise 2 is wrong, which takes the length from 4 to 5. The answer 0 picks the earliest
        // place allowed, so 3 comes between and then 2 returns ahead of 4.
        QTest::newRow("the soonest: after one other")
            << true << 4 << std::vector<std::int32_t>{0} << std::vector<int>{2} << std::vector<int>{1, 2, 3, 2, 4}
            << std::vector<int>{4, 5, 5, 5, 5};
        QTest::newRow("the latest: at the end") << true << 4 << std::vector<std::int32_t>{1} << std::vector<int>{2}
                                                << std::vector<int>{1, 2, 3, 4, 2} << std::vector<int>{4, 5, 5, 5, 5};
        // Position 4 is the return of exercise 2. Wrong a second time, it is not put back again,
        // and the length stays at 5.
        QTest::newRow("wrong again when it comes back: not a third time")
            << true << 4 << std::vector<std::int32_t>{0} << std::vector<int>{2, 4} << std::vector<int>{1, 2, 3, 2, 4}
            << std::vector<int>{4, 5, 5, 5, 5};
        QTest::newRow("the last one wrong: nothing else to wait for, it comes next")
            << true << 3 << std::vector<std::int32_t>{} << std::vector<int>{3} << std::vector<int>{1, 2, 3, 3}
            << std::vector<int>{3, 3, 4, 4};
        // Exercise 2 cannot follow itself, so 3 comes first. When 3 is wrong too, 2 is already
        // waiting and stands between the two showings of 3.
        QTest::newRow("the last two wrong: each after another")
            << true << 3 << std::vector<std::int32_t>{} << std::vector<int>{2, 3} << std::vector<int>{1, 2, 3, 2, 3}
            << std::vector<int>{3, 4, 5, 5, 5};
        // The length rises to 4, 5 and 6 over the first round, then stays, since a wrong answer to
        // a returned exercise adds nothing.
        QTest::newRow("every one wrong: the lesson doubles")
            << true << 3 << std::vector<std::int32_t>{1, 1, 1} << std::vector<int>{1, 2, 3, 4, 5, 6}
            << std::vector<int>{1, 2, 3, 1, 2, 3} << std::vector<int>{4, 5, 6, 6, 6, 6};
    }
    void courseRepeatWrong()
    {
        QFETCH(bool, repeat);
        QFETCH(int, exercises);
        QFETCH(std::vector<std::int32_t>, answers);
        QFETCH(std::vector<int>, wrongAt);
        QFETCH(std::vector<int>, expected);
        QFETCH(std::vector<int>, lengths);
        TLesson lesson;
        lesson.Exercises = exercises;
        lesson.RepeatWrong = repeat;
        ScriptedRandom random;
        random.Answers = answers;
        TLessonCourse course(lesson, random.Source());
        std::vector<int> shown;
        Walk walk = RunCourse(
            course, [&](int number) { return std::find(wrongAt.begin(), wrongAt.end(), number) == wrongAt.end(); });
        for (const TLessonExercise& e : walk.Shown)
            shown.push_back(e.First);
        QCOMPARE(shown, expected);
        QCOMPARE(walk.Lengths, lengths);
        // Each one that came back was shown before, and is marked as coming back.
        for (std::size_t i = 0; i < walk.Shown.size(); ++i) {
            // Compares the whole exercise with those shown earlier. New ones differ in First, so
            // an equal one further up can only be an earlier showing of the same exercise.
            const bool before = std::find(walk.Shown.begin(), walk.Shown.begin() + std::ptrdiff_t(i), walk.Shown[i]) !=
                                walk.Shown.begin() + std::ptrdiff_t(i);
            // An element of a vector of bool is a proxy object; the cast gives QCOMPARE two values
            // of one type.
            QCOMPARE(bool(walk.Again[i]), before);
        }
        // The wrong ones, each named once.
        std::vector<int> wrong;
        for (const TLessonExercise& e : course.Wrong())
            wrong.push_back(e.First);
        std::vector<int> expectedWrong;
        for (int number : wrongAt) {
            // Turns a position, counted from 1, into the First shown there. In the row with
            // positions 2 and 4 both give exercise 2, which is why duplicates are dropped below.
            const int first = expected[std::size_t(number - 1)];
            if (std::find(expectedWrong.begin(), expectedWrong.end(), first) == expectedWrong.end())
                expectedWrong.push_back(first);
        }
        // The order counts as well: the course lists its wrong exercises in the order they first
        // went wrong.
        QCOMPARE(wrong, expectedWrong);
    }

    // Ancora: the same lesson from its first exercise, the wrong ones forgotten.
    void courseRestart()
    {
        TLesson lesson;
        lesson.Exercises = 3;
        lesson.RepeatWrong = true;
        ScriptedRandom random;
        TLessonCourse course(lesson, random.Source());
        // Exercise 1 is answered wrong and comes back once, so the course ends at 4 with one wrong
        // exercise. This gives Restart something to forget.
        RunCourse(course, [](int number) { return number != 1; });
        QCOMPARE(course.Length(), 4);
        QCOMPARE(int(course.Wrong().size()), 1);
        course.Restart();
        QCOMPARE(course.Number(), 0);
        QCOMPARE(course.Length(), 3);
        QVERIFY(!course.Done());
        QVERIFY(course.Wrong().empty());
        // RunCourse numbers its exercises from 1 again, so only the course itself could carry
        // anything over from the first round.
        const Walk again = RunCourse(course, [](int) { return true; });
        QCOMPARE(int(again.Shown.size()), 3);
        QCOMPARE(again.Again, std::vector<bool>(3, false));
    }
};

// Runs the tests without creating an application object; nothing here needs a window or an event
// loop.
QTEST_APPLESS_MAIN(TestLesson)
#include "tst_lesson.moc"
