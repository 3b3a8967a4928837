// Texts as written, in the real window: the error box shows what the pupil typed
// exactly as typed, whatever markup it holds, and Qt's own texts (the field's
// context menu) follow the desktop's language while the program's stay Italian.
#include "realtest.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

using namespace real;

namespace {
const QPoint Sottrazione(512 + 16 + 8, 64 + 48 + 8);
const char* const kMessageEnd = "' is not a valid integer value.";

// Qt's English items of a line edit's context menu, "&" marks left out.
const QStringList kEnglishItems{"Undo", "Redo", "Cut", "Copy", "Paste", "Delete", "Select All"};
} // namespace

class RealTexts : public QObject {
    Q_OBJECT
private:
    Desktop desk;
    std::unique_ptr<Program> prog;
    QTemporaryDir scratch;

    // The showing text of the error box for a number that is none, or an empty one.
    QString boxText() const
    {
        const Node t = prog->tree();
        const Node* n = Program::find(t, [](const Node& n) {
            return n.showing() && n.role == "label" && n.name.endsWith(QLatin1String(kMessageEnd));
        });
        return n ? n->name : QString();
    }

    // Presses key and returns the items of the menu it opens, "&" marks left out.
    QStringList menuItemsAfter(const QString& key) const
    {
        QString error;
        const QByteArray out = run({"/usr/bin/python3", VARDINO_ATSPI_MENU, key, QString::number(5 * slowdown())},
                                   desk.env(), ms(20000), &error);
        QStringList items;
        for (const QJsonValue& v : QJsonDocument::fromJson(out).array())
            items << v.toString().remove(QLatin1Char('&'));
        return items;
    }

    QString startProgram(const QStringList& env = {})
    {
        prog = std::make_unique<Program>(desk);
        QString err = prog->start(programPath(), Audio::Dummy, env);
        if (err.isEmpty() && !prog->activate())
            err = "the window could not be activated";
        return err;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(scratch.isValid());
        const QString err = desk.start(1024, 768);
        QVERIFY2(err.isEmpty(), qPrintable(err));
    }

    void typedTextShownAsTyped_data()
    {
        QTest::addColumn<QString>("typed");
        // A picture that exists, which a box reading markup would load and show.
        QImage picture(8, 8, QImage::Format_RGB32);
        picture.fill(Qt::red);
        const QString png = scratch.filePath("red.png");
        QVERIFY(picture.save(png));
        QTest::newRow("heading and italics") << "<h1>Ciao</h1><i>x";
        QTest::newRow("picture with a path that exists") << "<img src=" + png + ">";
        QTest::newRow("entity") << "&lt;b&gt;";
        QTest::newRow("line break") << "a<br>b";
        QTest::newRow("plain text") << "abc";
    }

    // A highest number that is no number, taken by a choice of operation, gives the
    // box with the text exactly as typed between the quotes; the drill goes on.
    void typedTextShownAsTyped()
    {
        QFETCH(QString, typed);
        const QString err = startProgram();
        QVERIFY2(err.isEmpty(), qPrintable(err));
        QVERIFY(setHighest(*prog, desk, typed, typed));
        QVERIFY(prog->click(Sottrazione.x(), Sottrazione.y()));
        QString text;
        QVERIFY2(waitFor([&] { return !(text = boxText()).isEmpty(); }, ms(5000)),
                 qPrintable("no error box for the highest number " + typed));
        QCOMPARE(text, "'" + typed + kMessageEnd);

        QVERIFY(desk.key("Return"));
        QVERIFY2(waitFor([&] { return boxText().isEmpty(); }, ms(5000)), "the error box did not close");
        QVERIFY(setHighest(*prog, desk, "12", "12"));
        DrillState s;
        QVERIFY2(
            waitState(
                *prog, [](const DrillState& s) { return s.first.toInt() <= 12 && !s.first.isEmpty(); }, ms(5000), &s),
            qPrintable("the drill did not go on after the box: " + s.describe()));
    }

    void contextMenuLanguage_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<bool>("english");
        QTest::newRow("Italian desktop") << "it_IT.UTF-8" << false;
        QTest::newRow("English desktop") << "en_GB.UTF-8" << true;
    }

    // The field's context menu, opened from the keyboard, speaks the desktop's
    // language; the window's own texts are the same on both.
    void contextMenuLanguage()
    {
        QFETCH(QString, lang);
        QFETCH(bool, english);
        const QString err = startProgram({"LANG=" + lang, "LC_ALL=", "LANGUAGE="});
        QVERIFY2(err.isEmpty(), qPrintable(err));
        QVERIFY(prog->click(pos::Edit5Inside.x(), pos::Edit5Inside.y()));
        const QStringList items = menuItemsAfter("Menu");
        QVERIFY2(items.size() >= 5, qPrintable("no context menu on the field; items: " + items.join(", ")));
        QStringList englishFound;
        for (const QString& item : items)
            if (kEnglishItems.contains(item))
                englishFound << item;
        if (english)
            QVERIFY2(englishFound.size() == kEnglishItems.size(), qPrintable("menu: " + items.join(", ")));
        else
            QVERIFY2(englishFound.isEmpty(), qPrintable("English items on an Italian desktop: " + items.join(", ")));

        QVERIFY(desk.key("Escape"));
        const Node t = prog->tree();
        for (const char* own : {"ENTRATA", "Azzera", "Addizione", "Sottrazione", "Numero più alto"})
            QVERIFY2(Program::find(t, [&](const Node& n) { return n.showing() && n.name == QString::fromUtf8(own); }),
                     qPrintable(QStringLiteral("no \"%1\" on the window").arg(QString::fromUtf8(own))));
    }

    void cleanup()
    {
        const QString report = endRun(prog);
        QVERIFY2(report.isEmpty(), qPrintable("sanitizer report from the program:\n" + report));
    }

    void cleanupTestCase() { desk.stop(); }
};

REAL_TEST_MAIN(RealTexts)
#include "tst_real_texts.moc"
