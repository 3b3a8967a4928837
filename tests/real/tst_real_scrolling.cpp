// On a screen narrower than the window, made to fit it, the client area shows
// scroll bars. It scrolls by them and by nothing else: no key moves it, whichever
// control has the focus, and Up and Down in Edit5 move the caret to the start and
// to the end.
#include "realtest.h"

using namespace real;

namespace {
enum class From { Top, Bottom };
}

class RealScrolling : public FreshProgramEachTest {
    Q_OBJECT
public:
    RealScrolling() : FreshProgramEachTest(Audio::Dummy, QSize(640, 480)) {}

private:
    // Screen position of the first showing node that pred accepts; (-1,-1) when none.
    QPoint where(const std::function<bool(const Node&)>& pred) const
    {
        const Node t = prog->tree();
        const Node* n = Program::find(t, [&](const Node& x) { return x.showing() && pred(x); });
        return n ? n->extents.topLeft() : QPoint(-1, -1);
    }
    // Where Edit5 stands on the screen: it moves when the client area scrolls.
    QPoint edit5() const
    {
        return where([](const Node& n) { return n.role == "text" && n.text == "20"; });
    }
    QRect verticalBar() const
    {
        const Node t = prog->tree();
        const Node* n = Program::find(t, [](const Node& x) {
            return x.role == "scroll bar" && x.showing() && x.extents.height() > x.extents.width();
        });
        return n ? n->extents : QRect();
    }
    int caret() const
    {
        const Node t = prog->tree();
        const Node* n =
            Program::find(t, [](const Node& x) { return x.role == "text" && x.text == "20" && x.showing(); });
        return n ? n->caret : -2;
    }

    // The window made to fit the screen, as the pupil would, and the scroll bars shown.
    bool fitToScreen()
    {
        if (!desk.xdo({"windowsize", "--sync", QString::number(prog->window()), "620", "300"}))
            return false;
        return waitFor([&] { return !verticalBar().isEmpty(); }, ms(5000));
    }

    // Clicks the vertical scroll bar's lower arrow until the client area is at its
    // bottom (Edit5 stops moving up); false when it never moved.
    bool scrollToBottomByTheBar()
    {
        const QRect bar = verticalBar();
        if (bar.isEmpty())
            return false;
        const QPoint arrow = QPoint(bar.center().x(), bar.bottom() - 4) - prog->clientOrigin();
        const QPoint top = edit5();
        QPoint last = top;
        for (int i = 0; i < 30; ++i) {
            if (!prog->click(arrow.x(), arrow.y()))
                return false;
            QPoint now;
            if (!waitFor([&] { return (now = edit5()) != last; }, ms(1500)))
                break; // no further to go
            last = now;
        }
        return last.y() < top.y();
    }

private slots:
    // The scroll bars show: the window is narrower than its controls' extent.
    void scrollBarsShow()
    {
        QVERIFY2(fitToScreen(), "no vertical scroll bar");
        QVERIFY2(scrollToBottomByTheBar(), "the scroll bar does not scroll the window");
    }

    void keysNeverScroll_data()
    {
        QTest::addColumn<QString>("focusOn");
        QTest::addColumn<QStringList>("keysFromEdit5"); // how the focus gets there
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("caretAfter"); // in Edit5, caret first at 1; -1 not checked
        const QStringList none, toButton0{"Tab"}, toAzzera{"shift+Tab", "shift+Tab", "shift+Tab"},
            toChiudi{"shift+Tab", "shift+Tab"}, toRadio{"shift+Tab"};
        const QString edit5 = "text:Numero più alto";
        QTest::newRow("Up in Edit5") << edit5 << none << "Up" << int(From::Bottom) << 0;
        QTest::newRow("Down in Edit5") << edit5 << none << "Down" << int(From::Top) << 2;
        QTest::newRow("PageUp in Edit5") << edit5 << none << "Prior" << int(From::Bottom) << -1;
        QTest::newRow("PageDown in Edit5") << edit5 << none << "Next" << int(From::Top) << -1;
        QTest::newRow("PageDown on a number") << "push button:0" << toButton0 << "Next" << int(From::Top) << -1;
        QTest::newRow("PageUp on a number") << "push button:0" << toButton0 << "Prior" << int(From::Bottom) << -1;
        QTest::newRow("PageDown on Azzera") << "push button:Azzera" << toAzzera << "Next" << int(From::Top) << -1;
        QTest::newRow("PageUp on Chiudi") << "push button:Chiudi" << toChiudi << "Prior" << int(From::Bottom) << -1;
        QTest::newRow("PageDown on Addizione") << "radio button:Addizione" << toRadio << "Next" << int(From::Top) << -1;
    }

    // A key that scrolled would move Edit5 on the screen; Tab afterwards shows
    // when the key has been handled.
    void keysNeverScroll()
    {
        QFETCH(QString, focusOn);
        QFETCH(QStringList, keysFromEdit5);
        QFETCH(QString, key);
        QFETCH(int, from);
        QFETCH(int, caretAfter);
        QVERIFY2(fitToScreen(), "no vertical scroll bar");
        QVERIFY(prog->click(pos::Edit5Inside.x(), pos::Edit5Inside.y()));
        QVERIFY(waitFor([&] { return focus() == "text:Numero più alto"; }, ms(3000)));
        if (caretAfter >= 0) {
            QVERIFY(desk.key("Home"));
            QVERIFY(desk.key("Right"));
            QVERIFY(waitFor([&] { return caret() == 1; }, ms(3000)));
        }
        for (const QString& k : keysFromEdit5)
            QVERIFY(desk.key(k));
        QVERIFY2(waitFor([&] { return focus() == focusOn; }, ms(3000)), qPrintable("focus on " + focus()));
        if (From(from) == From::Bottom)
            QVERIFY2(scrollToBottomByTheBar(), "the scroll bar does not scroll the window");
        const QPoint before = edit5();
        QVERIFY(before.x() >= 0);

        QVERIFY(desk.key(key));
        if (caretAfter >= 0)
            QVERIFY2(
                waitFor([&] { return caret() == caretAfter; }, ms(3000)),
                qPrintable(
                    QStringLiteral("%1 in Edit5: caret at %2, expected %3").arg(key).arg(caret()).arg(caretAfter)));
        QVERIFY2(focus() == focusOn, qPrintable(key + " moved the focus to " + focus()));
        QVERIFY(desk.key("Tab"));
        QVERIFY2(waitFor([&] { return focus() != focusOn; }, ms(3000)), "Tab was not handled");
        const QPoint after = edit5();
        QVERIFY2(after == before,
                 qPrintable(QStringLiteral("%1 on %2 scrolled the window: Edit5 moved from %3,%4 to %5,%6")
                                .arg(key, focusOn)
                                .arg(before.x())
                                .arg(before.y())
                                .arg(after.x())
                                .arg(after.y())));
    }
};

REAL_TEST_MAIN(RealScrolling)
#include "tst_real_scrolling.moc"
