// The window on a display scaled by 2 (QT_SCALE_FACTOR): the layout doubles
// and the pictures are blown up pixel for pixel, never smoothed. And the desktop's
// text size on X11 (Xft.dpi, as GNOME's and KDE's settings write it) scales the
// window the same way, once even where a screen's own factor is set beside it.
#include "realtest.h"

#include <QRegularExpression>
#include <QSet>

using namespace real;

namespace {
constexpr QRgb Yellow = 0xffff00; // the mascot's background, drawn transparent
constexpr int Scale = 2;

// The client area's size as the X server has it.
QSize clientSize(const Desktop& desk, const Program& prog)
{
    const QByteArray info = run({"xwininfo", "-id", QString::number(prog.window())}, desk.env(), 5000);
    const QRegularExpressionMatch w = QRegularExpression("Width: (\\d+)").match(QString::fromLatin1(info));
    const QRegularExpressionMatch h = QRegularExpression("Height: (\\d+)").match(QString::fromLatin1(info));
    return w.hasMatch() && h.hasMatch() ? QSize(w.captured(1).toInt(), h.captured(1).toInt()) : QSize();
}
} // namespace

class RealScaling : public QObject {
    Q_OBJECT
    Desktop desk;
    std::unique_ptr<Program> prog;

private slots:
    void initTestCase()
    {
        const QString err = desk.start(1920, 1080);
        QVERIFY2(err.isEmpty(), qPrintable(err));
        prog = std::make_unique<Program>(desk);
        const QString perr =
            prog->start(programPath(), Audio::Dummy, {QStringLiteral("QT_SCALE_FACTOR=%1").arg(Scale)});
        QVERIFY2(perr.isEmpty(), qPrintable(perr));
        QVERIFY(prog->move(-100, 400)); // the pointer away from the window
    }

    void cleanupTestCase()
    {
        const QString report = endRun(prog);
        desk.stop();
        QVERIFY2(report.isEmpty(), qPrintable("sanitizer report from the program:\n" + report));
    }

    void clientAreaDoubled() { QCOMPARE(clientSize(desk, *prog), QSize(740 * Scale, 325 * Scale)); }

    // Xft.dpi against 96: 125 %, 150 %, 200 %. With a factor for the screen itself
    // (QT_SCREEN_SCALE_FACTORS, as KDE sets it beside Xft.dpi) that factor takes
    // the place of Xft.dpi's: the window scales once.
    void followsXftDpi_data()
    {
        QTest::addColumn<int>("dpi");
        QTest::addColumn<QStringList>("env");
        QTest::addColumn<QSize>("client");
        QTest::newRow("120") << 120 << QStringList{} << QSize(925, 406);
        QTest::newRow("144") << 144 << QStringList{} << QSize(1110, 488);
        QTest::newRow("192") << 192 << QStringList{} << QSize(1480, 650);
        QTest::newRow("192 on a 2x screen")
            << 192 << QStringList{"QT_SCREEN_SCALE_FACTORS=screen=2;"} << QSize(1480, 650);
    }
    void followsXftDpi()
    {
        QFETCH(int, dpi);
        QFETCH(QStringList, env);
        QFETCH(QSize, client);
        Desktop d;
        QString err = d.start(1920, 1080);
        QVERIFY2(err.isEmpty(), qPrintable(err));
        QVERIFY2(
            !run({"xrdb", "-nocpp", "-merge"}, d.env(), 5000, &err, QStringLiteral("Xft.dpi: %1\n").arg(dpi).toLatin1())
                 .isNull(),
            qPrintable(err));
        auto p = std::make_unique<Program>(d);
        err = p->start(programPath(), Audio::Dummy, env);
        QVERIFY2(err.isEmpty(), qPrintable(err));
        const QSize got = clientSize(d, *p);
        const QString report = endRun(p);
        QVERIFY2(report.isEmpty(), qPrintable("sanitizer report from the program:\n" + report));
        QCOMPARE(got, client);
    }

    // Every pixel of the mascot's rectangle is one of its own colours or the
    // window's background, and each picture pixel became a Scale x Scale block.
    void mascotNotBlended()
    {
        const QImage mascot = QImage(VARDINO_MASCOT_XPM).convertToFormat(QImage::Format_RGB32);
        QVERIFY2(!mascot.isNull(), VARDINO_MASCOT_XPM);
        QSet<QRgb> palette;
        for (int y = 0; y < mascot.height(); ++y)
            for (int x = 0; x < mascot.width(); ++x)
                palette.insert(mascot.pixel(x, y) & 0xffffff);
        palette.remove(Yellow);

        const QImage shot = prog->shot();
        QVERIFY(!shot.isNull());
        const QColor background = prog->at(shot, 100 * Scale, 150 * Scale);
        const QPoint corner(8 * Scale, 8 * Scale);
        QStringList stray, unlike;
        for (int y = 0; y < mascot.height() * Scale; ++y)
            for (int x = 0; x < mascot.width() * Scale; ++x) {
                const QColor c = prog->at(shot, corner.x() + x, corner.y() + y);
                const QRgb rgb = c.rgb() & 0xffffff;
                if (!palette.contains(rgb) && c != background)
                    stray << QStringLiteral("%1,%2 %3").arg(x).arg(y).arg(hex(c));
                const QRgb source = mascot.pixel(x / Scale, y / Scale) & 0xffffff;
                if (source == Yellow ? c != background : rgb != source)
                    unlike << QStringLiteral("%1,%2 %3").arg(x).arg(y).arg(hex(c));
            }
        QVERIFY2(
            stray.isEmpty(),
            qPrintable(QStringLiteral("%1 blended pixels, e.g. %2").arg(stray.size()).arg(stray.mid(0, 5).join("; "))));
        QVERIFY2(unlike.isEmpty(), qPrintable(QStringLiteral("%1 pixels not the picture's, e.g. %2")
                                                  .arg(unlike.size())
                                                  .arg(unlike.mid(0, 5).join("; "))));
    }
};

REAL_TEST_MAIN(RealScaling)
#include "tst_real_scaling.moc"
