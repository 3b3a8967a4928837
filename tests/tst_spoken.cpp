// What the drill hands to a screen reader: the operation's phrase read from the
// window, and nothing at all while no screen reader has turned Qt's accessibility
// on (the tier in tests/screenreader hears the phrases from Orca itself).
#include "fixture.h"

#include <QAccessible>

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

void Press(int n)
{
    Form1->NumberButtons()[n]->click();
}
} // namespace

class TestSpoken : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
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

    // Without a screen reader every handler runs as it did before the phrases came:
    // no notice reaches the accessibility layer.
    void nothingIsSentWithoutAScreenReader()
    {
        QVERIFY2(!QAccessible::isActive(), "this test needs Qt's accessibility off (no screen reader)");
        Notices.clear();
        const QAccessible::UpdateHandler previous = QAccessible::installUpdateHandler(RecordNotice);
        ShowExercise(3, 4);
        Press(5);                        // a wrong first number
        Press(3);                        // the first number
        Press(7);                        // the right result
        ShowExercise(3, 4);
        Press(3);
        Press(9);                        // a wrong result
        Form1->BitBtn2->Click();         // Azzera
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
