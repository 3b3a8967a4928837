// Switch scanning's pace with the desktop's accessibility on: without a screen
// reader each step lasts the time the pupil set; with the desktop's
// screen-reader switch on, a step waits until its words can have been said.
// The offers are followed as accessibility events, each as it comes.
#include "realtest.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <algorithm>

using namespace real;

namespace {
struct Offer {
    QString name;
    double t = 0; // seconds, as the listener's clock read it
};

// The middle of values (the mean of the two middle ones for an even count).
double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}
} // namespace

class RealScanPace : public QObject {
    Q_OBJECT

    Desktop desk;
    std::unique_ptr<Program> prog;
    QProcess listener; // atspi_offers.py

    bool listen()
    {
        QProcessEnvironment pe;
        for (const QString& kv : desk.env())
            pe.insert(kv.section('=', 0, 0), kv.section('=', 1));
        listener.setProcessEnvironment(pe);
        listener.setProcessChannelMode(QProcess::SeparateChannels);
        listener.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(VARDINO_ATSPI_OFFERS)});
        if (!listener.waitForStarted(ms(5000)))
            return false;
        // Ready once registered for the events.
        QByteArray line;
        return waitFor(
                   [&] {
                       listener.waitForReadyRead(100);
                       while (listener.canReadLine())
                           line = listener.readLine();
                       return line.contains("\"ready\"") || listener.state() != QProcess::Running;
                   },
                   ms(20000)) &&
               listener.state() == QProcess::Running;
    }

    // The offers as they came, until count have come or timeoutMs has passed.
    QList<Offer> offers(int count, int timeoutMs)
    {
        QList<Offer> seen;
        waitFor(
            [&] {
                listener.waitForReadyRead(100);
                while (listener.canReadLine()) {
                    const QJsonObject o = QJsonDocument::fromJson(listener.readLine()).object();
                    if (o.contains("offer"))
                        seen.append({o.value("offer").toString(), o.value("t").toDouble()});
                }
                return seen.size() >= count;
            },
            timeoutMs);
        return seen;
    }

private slots:
    void initTestCase()
    {
        const QString err = desk.start();
        QVERIFY2(err.isEmpty(), qPrintable(err));
    }

    void cleanup()
    {
        listener.closeWriteChannel();
        if (!listener.waitForFinished(5000))
            listener.kill();
        listener.waitForFinished(2000);
        if (prog)
            prog->kill();
        prog.reset();
        QVERIFY(desk.setAccessibilityStatus("ScreenReaderEnabled", false).isEmpty());
    }

    // --scan=0.5 with Qt's accessibility on: steps of half a second while no
    // screen reader runs, however the accessibility came on; with the desktop's
    // screen-reader switch on, each step waits for its words (about 1.3 s for
    // "da 5 a 9" at a common speaking rate). The bounds are wide: a loaded
    // machine stretches a step now and then, which the median leaves out, and
    // stretches none to the screen reader's pace.
    void stepsKeepTheTimeSet_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("screenReader");
        QTest::newRow("QT_LINUX_ACCESSIBILITY_ALWAYS_ON") << "always on" << false;
        QTest::newRow("toolkit-accessibility") << "IsEnabled" << false;
        QTest::newRow("screen-reader switch on") << "ScreenReaderEnabled" << true;
    }
    void stepsKeepTheTimeSet()
    {
        QFETCH(QString, how);
        QFETCH(bool, screenReader);
        prog = std::make_unique<Program>(desk);
        prog->accessibilityAlwaysOn = how == "always on";
        // IsEnabled stays on once set, as on a desktop where an assistive tool once ran.
        if (how != "always on")
            QVERIFY(desk.setAccessibilityStatus("IsEnabled", true).isEmpty());
        if (screenReader)
            QVERIFY(desk.setAccessibilityStatus("ScreenReaderEnabled", true).isEmpty());
        QVERIFY2(listen(), "the accessibility event listener did not start");
        prog->arguments = QStringList{QStringLiteral("--scan=0.5")};
        const QString err = prog->start(programPath());
        QVERIFY2(err.isEmpty(), qPrintable(err));
        QVERIFY(prog->activate());

        // The first offers after a pick may last longer: the steps after them tell.
        const QList<Offer> seen = offers(12, ms(60000));
        QVERIFY2(seen.size() >= 12, qPrintable(QStringLiteral("%1 offers in a minute").arg(seen.size())));
        QList<double> steps;
        QStringList shown;
        for (qsizetype i = 1; i < seen.size(); ++i) {
            steps << seen[i].t - seen[i - 1].t;
            shown << QStringLiteral("%1 after %2 s").arg(seen[i].name).arg(steps.last(), 0, 'f', 3);
        }
        steps = steps.mid(3);
        const double m = median(steps);
        const QString report = QStringLiteral("median step %1 s; %2").arg(m, 0, 'f', 3).arg(shown.join(", "));
        qInfo().noquote() << report;
        if (screenReader)
            QVERIFY2(m >= 1.2, qPrintable("the steps do not wait for their words: " + report));
        else
            QVERIFY2(m >= 0.35 && m <= 1.0, qPrintable("the steps are not the half second set: " + report));
    }
};

REAL_TEST_MAIN(RealScanPace)
#include "tst_real_scan_pace.moc"
