// A teacher's lesson in the real program: a lesson of three exercises driven to its
// summary, with its locks, its progress and Ancora; and the kiosk, which no close
// box, Alt+F4 or close request ends, and Ctrl+Shift+Q does.
#include "realtest.h"

#include <xcb/xcb.h>

using namespace real;

namespace {
// The control of this role and name; the one showing, where a hidden one has the same name.
const Node* named(const Node& root, const QString& role, const QString& name)
{
    const Node* showing =
        Program::find(root, [&](const Node& n) { return n.role == role && n.name == name && n.showing(); });
    return showing ? showing : Program::find(root, [&](const Node& n) { return n.role == role && n.name == name; });
}

// Sends the window manager a client message about window, as a pager or taskbar
// does (EWMH): to the root window, for the window manager to act on.
QString askWindowManager(const QString& display, unsigned long window, const char* type, std::array<uint32_t, 3> data)
{
    xcb_connection_t* c = xcb_connect(display.toLatin1().constData(), nullptr);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return "cannot connect to " + display;
    }
    auto atom = [&](const char* name) {
        xcb_intern_atom_reply_t* r =
            xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(strlen(name)), name), nullptr);
        const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
        free(r);
        return a;
    };
    xcb_client_message_event_t e{};
    e.response_type = XCB_CLIENT_MESSAGE;
    e.format = 32;
    e.window = xcb_window_t(window);
    e.type = atom(type);
    e.data.data32[0] = data[0];
    e.data.data32[1] = data[1] == 1 ? atom("_NET_WM_STATE_FULLSCREEN") : data[1];
    e.data.data32[2] = data[2];
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    // Checked: the server has taken the message before the connection closes.
    const xcb_void_cookie_t sent =
        xcb_send_event_checked(c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                               reinterpret_cast<const char*>(&e));
    xcb_generic_error_t* error = xcb_request_check(c, sent);
    const QString result = error ? QStringLiteral("X error %1 sending %2").arg(error->error_code).arg(type) : QString();
    free(error);
    xcb_disconnect(c);
    return result;
}
} // namespace

class RealLesson : public QObject {
    Q_OBJECT
    Desktop desk;
    std::unique_ptr<Program> prog;
    QTemporaryDir lessons;

    QString startWith(const QStringList& arguments)
    {
        prog = std::make_unique<Program>(desk);
        prog->arguments = arguments;
        if (arguments.contains("--kiosk"))
            prog->shownButton = "Azzera";
        const QString err = prog->start(programPath(), Audio::Dummy);
        if (err.isEmpty() && !prog->activate())
            return "the window cannot be activated";
        return err;
    }

    QString lessonFile(const QString& name, const QByteArray& text)
    {
        QFile file(lessons.filePath(name));
        if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
            qFatal("cannot write the lesson %s", qPrintable(name));
        return file.fileName();
    }

    bool clickNode(const Node* n) const
    {
        if (!n)
            return false;
        const QPoint p = prog->clientPos(*n) + QPoint(n->extents.width() / 2, n->extents.height() / 2);
        return prog->click(p.x(), p.y());
    }

    // Answers the exercise at hand, right or wrong; false when the window did not follow.
    bool answer(bool right, DrillState* s)
    {
        if (!waitState(
                *prog, [](const DrillState& s) { return !s.first.isEmpty() && !s.operatoreShowing; }, ms(8000), s) ||
            !prog->click(pos::buttonCentre(s->first.toInt()).x(), pos::buttonCentre(s->first.toInt()).y()) ||
            !waitState(
                *prog, [](const DrillState& s) { return s.operatoreShowing; }, ms(5000), s))
            return false;
        const int result = s->first.toInt() + s->second.toInt();
        const int pressed = right ? result : (result == 0 ? 1 : result - 1);
        return prog->click(pos::buttonCentre(pressed).x(), pos::buttonCentre(pressed).y());
    }

    bool waitLabel(const QString& name, int timeoutMs = ms(8000))
    {
        return waitFor([&] { return ShowingLabels(prog->tree()).contains(name); }, timeoutMs);
    }

private slots:
    void initTestCase()
    {
        const QString err = desk.start();
        QVERIFY2(err.isEmpty(), qPrintable(err));
    }

    // The program's own output is read for a sanitizer's report once it has ended.
    void cleanup()
    {
        const QString report = endRun(prog);
        QVERIFY2(report.isEmpty(), qPrintable("sanitizer report from the program:\n" + report));
    }

    void cleanupTestCase() { desk.stop(); }

    // Three exercises, the second answered wrong: locked controls, the progress after
    // each answer, Esc and Azzera that change nothing, the summary, and Ancora.
    void lessonToSummary()
    {
        const QString lesson = lessonFile("tre.vardino", "titolo = Tre sottrazioni\noperazione = sottrazione\n"
                                                         "numero_piu_alto = 10\nesercizi = 3\n");
        const QString started = startWith({lesson});
        QVERIFY2(started.isEmpty(), qPrintable(started));
        const Node t = prog->tree();
        for (const auto& [role, name] :
             std::initializer_list<std::pair<QString, QString>>{{"radio button", "Addizione"},
                                                                {"radio button", "Sottrazione"},
                                                                {"text", "Numero più alto"},
                                                                {"push button", "Azzera"}}) {
            const Node* n = named(t, role, name);
            QVERIFY2(n, qPrintable(role + " " + name + " not found"));
            QVERIFY2(!n->has("enabled") && !n->has("sensitive"), qPrintable(name + ": " + n->states.join(' ')));
        }
        QVERIFY(named(t, "radio button", "Sottrazione")->has("checked"));
        QCOMPARE(prog->textAt(pos::Edit5.x(), pos::Edit5.y()), QString("10"));
        QVERIFY(waitLabel("Esercizio 1 di 3"));
        QVERIFY(ShowingLabels(t).contains("Tre sottrazioni"));

        DrillState s;
        QVERIFY(answer(true, &s));
        QVERIFY2(waitLabel("Esercizio 2 di 3"), qPrintable(ShowingLabels(prog->tree()).join(", ")));
        QVERIFY(waitState(
            *prog, [](const DrillState& s) { return s.right == "1"; }, ms(8000), &s));
        // The counters are the lesson's.
        QVERIFY(desk.key("Escape"));
        QVERIFY(prog->click(632 + 48, 104 + 12)); // Azzera, disabled
        QThread::msleep(ms(500));
        QVERIFY(waitState(
            *prog, [](const DrillState& s) { return s.right == "1" && s.wrong == "0"; }, ms(3000), &s));

        QVERIFY(answer(false, &s));
        const int first = s.first.toInt(), second = s.second.toInt();
        const QString wrongWritten = QStringLiteral("%1 - %2 = %3").arg(first).arg(-second).arg(first + second);
        QVERIFY(waitLabel("Esercizio 3 di 3"));
        QVERIFY(waitState(
            *prog, [](const DrillState& s) { return s.wrong == "1"; }, ms(8000), &s));

        QVERIFY(answer(true, &s));
        QVERIFY2(waitLabel("Giuste: 2", ms(10000)), qPrintable(ShowingLabels(prog->tree()).join(", ")));
        const QStringList summary = ShowingLabels(prog->tree());
        for (const QString& label : {QString("Tre sottrazioni"), QString("Sbagliate: 1"), wrongWritten})
            QVERIFY2(summary.contains(label), qPrintable(label + " not in " + summary.join(", ")));
        QVERIFY2(!summary.contains("Esercizio 3 di 3"), qPrintable(summary.join(", ")));
        const Node done = prog->tree();
        const Node* again = named(done, "push button", "Ancora");
        QVERIFY(again && again->showing());
        QVERIFY(named(done, "push button", "Chiudi") && named(done, "push button", "Chiudi")->showing());
        // The line gave way: no number of it is showing.
        QVERIFY(!Program::find(done,
                               [](const Node& n) { return n.role == "push button" && n.name == "0" && n.showing(); }));

        QVERIFY(clickNode(again));
        QVERIFY(waitLabel("Esercizio 1 di 3"));
        QVERIFY(waitState(
            *prog, [](const DrillState& s) { return s.right == "0" && s.wrong == "0" && !s.first.isEmpty(); }, ms(5000),
            &s));
        QVERIFY(!ShowingLabels(prog->tree()).contains("Giuste: 2"));
        QCOMPARE(prog->quit(), 0);
    }

    // The close request as a taskbar sends it closes the drill alone: the kiosk's
    // refusal of it below is a refusal, not a message lost.
    void closeRequestClosesDrill()
    {
        QVERIFY(startWith({}).isEmpty());
        QVERIFY(askWindowManager(desk.display(), prog->window(), "_NET_CLOSE_WINDOW", {0, 2, 0}).isEmpty());
        QCOMPARE(prog->waitExit(ms(5000)), 0);
    }

    // The kiosk fills the screen and stays through the close box, Alt+F4 and the
    // window manager's close request; Ctrl+Shift+Q ends it with exit code 0.
    void kiosk()
    {
        const QString started = startWith({"--kiosk"});
        QVERIFY2(started.isEmpty(), qPrintable(started));
        QVERIFY(waitFor([&] { return prog->frame().size() == desk.size(); }, ms(5000)));
        const Node start = prog->tree();
        const Node* close = named(start, "push button", "Chiudi");
        QVERIFY(close && !close->showing());
        QVERIFY(desk.key("alt+F4"));
        QVERIFY(askWindowManager(desk.display(), prog->window(), "_NET_CLOSE_WINDOW", {0, 2, 0}).isEmpty());
        QVERIFY(desk.key("alt+c"));
        QThread::msleep(ms(1000));
        QVERIFY2(prog->running(), "the kiosk closed");
        // Out of full screen (which has no frame), its close box.
        QVERIFY(askWindowManager(desk.display(), prog->window(), "_NET_WM_STATE", {0, 1, 0}).isEmpty());
        QVERIFY(waitFor([&] { return prog->frame().size() != desk.size(); }, ms(5000)));
        const QRect f = prog->frame();
        QVERIFY(desk.xdo({"mousemove", QString::number(f.right() - 10), QString::number(f.top() + 10), "click", "1"}));
        QThread::msleep(ms(1000));
        QVERIFY2(prog->running(), "the kiosk closed by its close box");
        // Nothing was lost: the exercise still stands.
        const Node after = prog->tree();
        const Node* first = named(after, "text", "ENTRATA");
        QVERIFY(first && first->showing() && !first->text.isEmpty());
        QVERIFY(prog->activate());
        QVERIFY(desk.key("ctrl+shift+q"));
        QCOMPARE(prog->waitExit(ms(5000)), 0);
    }

    // A wrong lesson opens no window: one line naming the file and line, exit code 2.
    void badLessonRefused()
    {
        const QString lesson = lessonFile("rotta.vardino", "esercizi = 3\nesercizi = 4\n");
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", desk.display());
        p.setProcessEnvironment(env);
        p.start(programPath(), {lesson});
        QVERIFY(p.waitForFinished(ms(10000)));
        QCOMPARE(p.exitCode(), 2);
        QCOMPARE(QString::fromLocal8Bit(p.readAllStandardError()),
                 "vardino: " + lesson + ":2: esercizi given twice (first on line 1)\n");
    }
};

REAL_TEST_MAIN(RealLesson)
#include "tst_real_lesson.moc"
