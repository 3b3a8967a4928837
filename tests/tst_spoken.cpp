// What the drill hands to a screen reader: the operation's phrase read from the
// window, and nothing at all while no screen reader has turned Qt's accessibility
// on (the tier in tests/screenreader hears the phrases from Orca itself).
#include "fixture.h"

#include <QAccessible>
#include "platform/desktop/announce.h"

namespace {
// Accessibility events that carry a spoken notice rather than a change of a control.
QStringList Notices;

void RecordNotice(QAccessibleEvent* event)
{
    bool notice = false;
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    notice = event->type() == QAccessible::Announcement;
#endif
    if (QAccessibleInterface* iface = event->accessibleInterface())
        notice = notice || iface->role() == QAccessible::Notification || iface->role() == QAccessible::StatusBar;
    if (notice || (event->object() && !event->object()->isWidgetType()))
        Notices << QStringLiteral("event %1").arg(int(event->type()));
}

void Press(int n) { Form1->NumberButtons()[n]->click(); }

// Makes another window active, then the main window again, as a pupil switching
// windows does; false when the window system did not follow.
bool ActivateAgain()
{
    QWidget other;
    other.resize(100, 100);
    other.show();
    other.activateWindow();
    if (!QTest::qWaitForWindowActive(&other))
        return false;
    Form1->activateWindow();
    return QTest::qWaitForWindowActive(Form1);
}
} // namespace

class TestSpoken : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        SetScreenReaderStandIn(nullptr);
        Form1->show();
        Form1->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(Form1));
        Form1->RadioButton1->SetChecked(true);
        Form1->Edit5->SetText(QStringLiteral("20"));
        Form1->Edit2->SetText(QStringLiteral("0"));
        Form1->Edit3->SetText(QStringLiteral("0"));
        for (TControl* c : std::initializer_list<TControl*>{Form1->Label4, Form1->Edit4, Form1->Image5, Form1->Image6,
                                                            Form1->Image1, Form1->Image2})
            c->Hide();
    }

    // The second operand's sign gives the operation's word; 0 is written without
    // one, and then the operation chosen tells it.
    void operationPhraseSaysTheSignsWord_data()
    {
        QTest::addColumn<int>("p");
        QTest::addColumn<int>("q");
        QTest::addColumn<bool>("addition");
        QTest::addColumn<QString>("expected");
        QTest::newRow("+3") << 7 << 3 << true << QStringLiteral("7 più 3: trova il risultato.");
        QTest::newRow("-4") << 9 << -4 << false << QStringLiteral("9 meno 4: trova il risultato.");
        QTest::newRow("+0") << 5 << 0 << true << QStringLiteral("5 più 0: trova il risultato.");
        QTest::newRow("-0") << 5 << 0 << false << QStringLiteral("5 meno 0: trova il risultato.");
        QTest::newRow("20-20") << 20 << -20 << false << QStringLiteral("20 meno 20: trova il risultato.");
    }
    void operationPhraseSaysTheSignsWord()
    {
        QFETCH(int, p);
        QFETCH(int, q);
        QFETCH(bool, addition);
        QFETCH(QString, expected);
        (addition ? Form1->RadioButton1 : Form1->RadioButton2)->SetChecked(true); // draws an exercise of its own
        ShowExercise(p, q);
        QCOMPARE(OperationPhrase(), expected);
    }

    // A verdict is said after its cue: the verdict, its counter and the next
    // exercise, read from the window once the new exercise stands.
    void verdictIsSpoken_data()
    {
        QTest::addColumn<bool>("right");
        QTest::newRow("right") << true;
        QTest::newRow("wrong") << false;
    }
    void verdictIsSpoken()
    {
        QFETCH(bool, right);
        TListening listening;
        ShowExercise(3, 4);
        Press(3);
        Press(right ? 7 : 8);
        const QString expected =
            right
                ? QStringLiteral("Giusto! Risposte giuste: 1. Nuovo esercizio: trova sulla linea il numero %1.")
                : QStringLiteral("Sbagliato. Risposte sbagliate: 1. Nuovo esercizio: trova sulla linea il numero %1.");
        QTRY_COMPARE(Spoken.value(Spoken.size() - 1), expected.arg(Form1->Edit1->Text()));
        QCOMPARE(Spoken.size(), 2); // the operation, then the verdict
        QCOMPARE(Spoken.first(), QStringLiteral("3 più 4: trova il risultato."));
    }

    // What happened while no screen reader listened is past: one that comes up
    // later (found when a window next becomes active) hears what the pupil is to do
    // now, not a reset or a verdict from minutes before.
    void screenReaderComingUpHearsWhatHoldsNow_data()
    {
        QTest::addColumn<bool>("firstFound");
        QTest::newRow("looking for the first number") << false;
        QTest::newRow("looking for the result") << true;
    }
    void screenReaderComingUpHearsWhatHoldsNow()
    {
        QFETCH(bool, firstFound);
        ShowExercise(6, -2);
        Press(2); // a wrong first number
        if (firstFound)
            Press(6);
        Form1->BitBtn2->Click(); // Azzera, the last thing said while nobody listened
        Application->ProcessMessages();
        TListening listening;
        QVERIFY2(ActivateAgain(), "the window system did not make the windows active");
        const QString expected = firstFound ? QStringLiteral("6 meno 2: trova il risultato.")
                                            : QStringLiteral("Trova sulla linea il numero 6.");
        QTRY_COMPARE(Spoken, QStringList{expected});
        // Said once: the next activation brings nothing new.
        QVERIFY(ActivateAgain());
        QTest::qWait(100);
        QCOMPARE(Spoken, QStringList{expected});
    }

    // A number typed as the highest is said as one new exercise, the one that
    // stands once the typing pauses, however many keystrokes it took; leaving the
    // field says it at once. Every keystroke still draws its exercise at once.
    void typedHighestNumberIsSpokenOnce()
    {
        TListening listening;
        QLineEdit* field = qobject_cast<QLineEdit*>(Form1->Edit5->Widget());
        QVERIFY(field);
        field->setFocus();
        QTRY_VERIFY(field->hasFocus());
        field->selectAll();
        QTest::keyClick(field, Qt::Key_1);
        QCOMPARE(Form1->Edit5->Text(), QStringLiteral("1"));
        QVERIFY(TextToInteger(Form1->Edit1->Text()) <= 1); // drawn at once
        QTest::keyClick(field, Qt::Key_5);
        QCOMPARE(Form1->Edit5->Text(), QStringLiteral("15"));
        Application->ProcessMessages();
        QVERIFY2(Spoken.isEmpty(), qPrintable(Spoken.join(QStringLiteral(" | "))));
        const QString phrase =
            QStringLiteral("Nuovo esercizio: trova sulla linea il numero %1.").arg(Form1->Edit1->Text());
        QTRY_COMPARE(Spoken, QStringList{phrase});
        QTest::qWait(700);
        QCOMPARE(Spoken, QStringList{phrase});

        // Typed, then the focus moves on before the pause: said as the focus leaves.
        Spoken.clear();
        field->selectAll();
        QTest::keyClick(field, Qt::Key_7);
        Form1->BitBtn2->Widget()->setFocus();
        Application->ProcessMessages();
        Application->ProcessMessages();
        QCOMPARE(
            Spoken,
            QStringList{QStringLiteral("Nuovo esercizio: trova sulla linea il numero %1.").arg(Form1->Edit1->Text())});
        QTest::qWait(700);
        QCOMPARE(Spoken.size(), 1);

        // A press meanwhile speaks for itself; the typed number's phrase is dropped.
        Spoken.clear();
        field->setFocus();
        field->selectAll();
        QTest::keyClick(field, Qt::Key_9);
        const int first = TextToInteger(Form1->Edit1->Text());
        Press(first);
        QTest::qWait(700);
        QCOMPARE(Spoken, QStringList{OperationPhrase()});
    }

    // Without a screen reader every handler runs as it did before the phrases came:
    // no notice reaches the accessibility layer.
    void nothingIsSentWithoutAScreenReader()
    {
        QVERIFY2(!QAccessible::isActive(), "this test needs Qt's accessibility off (no screen reader)");
        Notices.clear();
        const QAccessible::UpdateHandler previous = QAccessible::installUpdateHandler(RecordNotice);
        ShowExercise(3, 4);
        Press(5); // a wrong first number
        Press(3); // the first number
        Press(7); // the right result
        ShowExercise(3, 4);
        Press(3);
        Press(9);                // a wrong result
        Form1->BitBtn2->Click(); // Azzera
        Form1->RadioButton2->SetChecked(true);
        Form1->Edit5->SetText(QStringLiteral("5"));
        Application->ProcessMessages();
        QAccessible::installUpdateHandler(previous);
        QVERIFY2(Notices.isEmpty(), qPrintable(Notices.join(QStringLiteral(", "))));
        QCOMPARE(Form1->Edit2->Text(), QStringLiteral("0")); // the drill itself went its way
        QVERIFY(TextToInteger(Form1->Edit1->Text()) <= 5);
    }
};

VARDINO_TEST_MAIN(TestSpoken)
#include "tst_spoken.moc"
