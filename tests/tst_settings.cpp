// The operation choice, the highest number and the score reset.
#include "fixture.h"

namespace {
struct Geometry {
    QString text;
    int lineWidth, arrowheadLeft;
    bool operator==(const Geometry&) const = default;
};

// Records the line at every change of the highest-number field, after its handler ran.
class LineRecorder : public QObject {
public:
    LineRecorder()
    {
        connect(Form1->Edit5, &QLineEdit::textChanged, this, [this](const QString& text) {
            Seen.append({text, Form1->Panel1->Width(), Form1->Image3->Left()});
        });
    }
    QList<Geometry> Seen;
};

// Types over the field's text, entered by Tab so the whole text is selected.
void Type(const QString& keys)
{
    Form1->Button1->setFocus();
    Form1->Edit5->setFocus(Qt::TabFocusReason);
    QTest::keyClicks(Form1->Edit5, keys);
}

void ExpectLine(int width, int arrowhead)
{
    QCOMPARE(Form1->Panel1->Width(), width);
    QCOMPARE(Form1->Image3->Left(), arrowhead);
}
} // namespace

QT_BEGIN_NAMESPACE
namespace QTest {
template <> inline char* toString(const Geometry& g)
{
    return qstrdup(qPrintable(QStringLiteral("('%1', %2, %3)").arg(g.text).arg(g.lineWidth).arg(g.arrowheadLeft)));
}
} // namespace QTest
QT_END_NAMESPACE

class TestSettings : public QObject {
    Q_OBJECT
private slots:
    // Runs first. The layout's 681 and 689 stand until the field first changes, even
    // by a change that ends at 20 again.
    void firstChangeAppliesTheRule()
    {
        ExpectLine(681, 689);
        Form1->Edit5->setFocus(Qt::TabFocusReason);
        Form1->Edit5->end(false);
        QTest::keyClick(Form1->Edit5, Qt::Key_Backspace);
        ExpectLine(32 * 2 + 42, 32 * 2 + 50);
        QTest::keyClick(Form1->Edit5, Qt::Key_0);
        QCOMPARE(Form1->Edit5->Text(), QStringLiteral("20"));
        ExpectLine(682, 690);
    }

    void init()
    {
        Form1->Edit5->SetText(QStringLiteral("20"));
        Form1->RadioButton1->SetChecked(true);
        Form1->Edit4->Hide();
        Form1->Label4->Hide();
        Form1->Image5->Hide();
    }

    void lineGeometry_data()
    {
        QTest::addColumn<QString>("highest");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("arrowhead");
        QTest::newRow("20") << "20" << 682 << 690;
        QTest::newRow("10") << "10" << 362 << 370;
        QTest::newRow("5") << "5" << 202 << 210;
        QTest::newRow("0") << "0" << 42 << 50;
        QTest::newRow("-1") << "-1" << 10 << 18;
        QTest::newRow("-2: no width, arrowhead by the rule") << "-2" << 0 << -14;
        QTest::newRow("lowest integer") << "-2147483648" << 0 << -QWIDGETSIZE_MAX;
        QTest::newRow("leading blank") << " 7" << 266 << 274;
        QTest::newRow("plus sign") << "+7" << 266 << 274;
        QTest::newRow("leading zeros") << "007" << 266 << 274;
        QTest::newRow("hexadecimal") << "$7" << 266 << 274;
    }

    // The line ends 9 px after the button of the highest number; the arrowhead follows.
    void lineGeometry()
    {
        QFETCH(QString, highest);
        QFETCH(int, width);
        QFETCH(int, arrowhead);
        Form1->Edit5->SetText(highest);
        ExpectLine(width, arrowhead);
        QCOMPARE(Form1->Edit5->Text(), highest); // kept as typed
        const int m = std::max(0, TextToInteger(highest));
        const int p = TextToInteger(Form1->Edit1->Text()), q = TextToInteger(Form1->Edit4->Text());
        QVERIFY(p >= 0 && q >= 0 && p + q <= m);
        // Buttons are never moved, hidden or disabled by the line's length.
        for (TButton* b : Form1->NumberButtons())
            QVERIFY(b->Visible() && b->Enabled());
    }

    // Typing 15 over the selected 20 applies 1 first, then 15.
    void typingAppliesEveryKeystroke()
    {
        LineRecorder line;
        Type(QStringLiteral("15"));
        const QList<Geometry> expected = {{"1", 74, 82}, {"15", 522, 530}};
        QCOMPARE(line.Seen, expected);
        QCOMPARE(Form1->Edit1->Text().toInt() + Form1->Edit4->Text().toInt() <= 15, true);
    }

    // A keystroke that makes 25 leaves 20: the handler writes 20 and runs again,
    // nested, then finishes with the same geometry.
    void aboveTwentyBecomesTwenty()
    {
        Form1->Edit5->SetText(QStringLiteral("2"));
        LineRecorder line;
        Form1->Edit5->end(false);
        QTest::keyClick(Form1->Edit5, Qt::Key_5);
        QCOMPARE(Form1->Edit5->Text(), QStringLiteral("20"));
        ExpectLine(682, 690);
        // The inner change ("20") is seen first, completed, then the outer ("25").
        const QList<Geometry> expected = {{"20", 682, 690}, {"25", 682, 690}};
        QCOMPARE(line.Seen, expected);
        const int p = TextToInteger(Form1->Edit1->Text()), q = TextToInteger(Form1->Edit4->Text());
        QVERIFY(p >= 0 && p < 20 && q >= 0 && p + q <= 20);
    }

    void sameTextRunsNothing_data()
    {
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("length");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("runs");
        QTest::newRow("the 0 of 20 typed again") << 1 << 1 << "0" << false;
        QTest::newRow("the 2 of 20 typed again") << 0 << 1 << "2" << false;
        QTest::newRow("20 typed over itself") << 0 << 2 << "20" << true;       // "2" first: a change
        QTest::newRow("the 0 of 20 typed over by 1") << 1 << 1 << "1" << true; // 21, back to 20
    }

    // A keystroke runs the handler only when it changes the text: typing a selected
    // character over itself draws no exercise and leaves the line as it was, in
    // phase 2 too.
    void sameTextRunsNothing()
    {
        QFETCH(int, start);
        QFETCH(int, length);
        QFETCH(QString, typed);
        QFETCH(bool, runs);
        Form1->Edit5->SetText(QStringLiteral("9"));
        Form1->Edit5->SetText(QStringLiteral("20"));
        Form1->Panel1->SetWidth(681); // as the layout leaves it
        ShowExercise(3, 4);
        Form1->Edit4->Show();
        Form1->Edit5->setFocus(Qt::TabFocusReason);
        Form1->Edit5->setSelection(start, length);
        RandSeed = 0;
        QTest::keyClicks(Form1->Edit5, typed);
        QCOMPARE(Form1->Edit5->Text(), QStringLiteral("20"));
        QCOMPARE(RandSeed != 0, runs);
        QCOMPARE(Form1->Panel1->Width(), runs ? 682 : 681);
        if (!runs) {
            QCOMPARE(Form1->Edit1->Text(), QStringLiteral("3"));
            QCOMPARE(Form1->Edit4->Text(), QStringLiteral("+4"));
        }
        QVERIFY(Phase2());
    }

    // The program's own write of a different text runs the handler before it returns.
    void programWriteRunsTheHandler()
    {
        Form1->Edit5->SetText(QStringLiteral("20"));
        RandSeed = 0;
        Form1->Edit5->SetText(QStringLiteral("20"));
        QCOMPARE(RandSeed, 0u);
        Form1->Edit5->SetText(QStringLiteral("7"));
        QVERIFY(RandSeed != 0u);
        ExpectLine(266, 274);
    }

    void notANumberChangesNothing_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << "";
        QTest::newRow("letters") << "ab";
        QTest::newRow("trailing blank") << "7 ";
        QTest::newRow("beyond 32 bits") << "99999999999";
        QTest::newRow("sign alone") << "-";
    }

    // Half-typed text is passed over silently: line, arrowhead and exercise stay.
    void notANumberChangesNothing()
    {
        QFETCH(QString, text);
        Form1->Edit5->SetText(QStringLiteral("9"));
        ShowExercise(4, 3);
        ErrorBoxCatcher boxes;
        Form1->Edit5->SetText(text);
        QTest::qWait(20);
        QVERIFY(boxes.Texts.isEmpty());
        ExpectLine(32 * 9 + 42, 32 * 9 + 50);
        QCOMPARE(Form1->Edit1->Text(), QStringLiteral("4"));
        QCOMPARE(Form1->Edit4->Text(), QStringLiteral("+3"));
        QCOMPARE(Form1->Edit5->Text(), text);
    }

    // Choosing subtraction draws a subtraction exercise at once, and back again.
    void operationChoice()
    {
        for (int round = 0; round < 20; ++round) {
            QTest::mouseClick(Form1->RadioButton2, Qt::LeftButton);
            QVERIFY(Form1->RadioButton2->Checked() && !Form1->RadioButton1->Checked());
            const int p = TextToInteger(Form1->Edit1->Text()), q = TextToInteger(Form1->Edit4->Text());
            QVERIFY(Form1->Edit4->Text() == QLatin1String("0") || Form1->Edit4->Text().startsWith(QLatin1Char('-')));
            QVERIFY(p >= 0 && q <= 0 && p + q >= 0);
            QTest::mouseClick(Form1->RadioButton1, Qt::LeftButton);
            QVERIFY(Form1->RadioButton1->Checked());
            QVERIFY(Form1->Edit4->Text() == QLatin1String("0") || Form1->Edit4->Text().startsWith(QLatin1Char('+')));
        }
    }

    // With no integer in the field, the choice switches but the old exercise stays,
    // and the error box shows the conversion message.
    void operationChoiceWithoutHighestNumber()
    {
        ShowExercise(5, 2);
        Form1->Edit5->SetText(QString());
        ErrorBoxCatcher boxes;
        QTest::mouseClick(Form1->RadioButton2, Qt::LeftButton);
        QCOMPARE(boxes.Texts, QStringList{QStringLiteral("'' is not a valid integer value.")});
        QVERIFY(Form1->RadioButton2->Checked());
        QCOMPARE(Form1->Edit1->Text(), QStringLiteral("5"));
        QCOMPARE(Form1->Edit4->Text(), QStringLiteral("+2"));
        // The next valid number draws an exercise of the new operation.
        Form1->Edit5->SetText(QStringLiteral("9"));
        QVERIFY(Form1->Edit4->Text() == QLatin1String("0") || Form1->Edit4->Text().startsWith(QLatin1Char('-')));
    }

    void resetCounters_data()
    {
        QTest::addColumn<int>("how");
        QTest::newRow("click") << 0;
        QTest::newRow("space on Azzera") << 1;
        QTest::newRow("enter on Azzera") << 2;
    }

    // Azzera sets both counters to 0 and nothing else; the window stays open.
    void resetCounters()
    {
        QFETCH(int, how);
        ShowExercise(3, 4);
        Form1->Edit4->Show();
        Form1->Edit2->SetText(QStringLiteral("5"));
        Form1->Edit3->SetText(QStringLiteral("0"));
        if (how == 0) {
            QTest::mouseClick(Form1->BitBtn2, Qt::LeftButton);
        } else {
            Form1->BitBtn2->setFocus();
            QTRY_COMPARE(QApplication::focusWidget(), Form1->BitBtn2);
            QTest::keyClick(Form1->BitBtn2, how == 1 ? Qt::Key_Space : Qt::Key_Return);
        }
        QCOMPARE(Form1->Edit2->Text(), QStringLiteral("0"));
        QCOMPARE(Form1->Edit3->Text(), QStringLiteral("0"));
        QVERIFY(Phase2());
        QCOMPARE(Form1->Edit1->Text(), QStringLiteral("3"));
        QCOMPARE(Form1->ModalResult, TModalResult::Cancel);
        QVERIFY(!Form1->isHidden());
    }

    // A new highest number in phase 2 keeps phase 2 and the red arrow where it was.
    void highestNumberKeepsPhase2()
    {
        ShowExercise(3, 4);
        Form1->Image5->SetLeft(32 * 3 + 16);
        Form1->Image5->Show();
        Form1->Label4->Show();
        Form1->Edit4->Show();
        Form1->Edit5->SetText(QStringLiteral("1"));
        QVERIFY(Phase2());
        QVERIFY(Form1->Image5->Visible());
        QCOMPARE(Form1->Image5->Left(), 112);
        QCOMPARE(Form1->Edit4->Text(), QStringLiteral("0"));
    }
};

VARDINO_TEST_MAIN(TestSettings)
#include "tst_settings.moc"
