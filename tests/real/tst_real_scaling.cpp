// The window on a display scaled by 2 (QT_SCALE_FACTOR): the layout doubles
// and the pictures are blown up pixel for pixel, never smoothed.
#include "realtest.h"

#include <QRegularExpression>
#include <QSet>

using namespace real;

namespace {
constexpr QRgb Yellow = 0xffff00; // the mascot's background, drawn transparent
constexpr int Scale = 2;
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
        const QString perr = prog->start(programPath(), Audio::Dummy, {QStringLiteral("QT_SCALE_FACTOR=%1").arg(Scale)});
        QVERIFY2(perr.isEmpty(), qPrintable(perr));
        QVERIFY(prog->move(-100, 400)); // the pointer away from the window
    }

    void cleanupTestCase()
    {
        const QString report = endRun(prog);
        desk.stop();
        QVERIFY2(report.isEmpty(), qPrintable("sanitizer report from the program:\n" + report));
    }

    void clientAreaDoubled()
    {
        const QByteArray info = run({"xwininfo", "-id", QString::number(prog->window())}, desk.env(), 5000);
        const QRegularExpressionMatch w = QRegularExpression("Width: (\\d+)").match(QString::fromLatin1(info));
        const QRegularExpressionMatch h = QRegularExpression("Height: (\\d+)").match(QString::fromLatin1(info));
        QVERIFY2(w.hasMatch() && h.hasMatch(), info.constData());
        QCOMPARE(QSize(w.captured(1).toInt(), h.captured(1).toInt()), QSize(740 * Scale, 325 * Scale));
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
        QVERIFY2(stray.isEmpty(), qPrintable(QStringLiteral("%1 blended pixels, e.g. %2")
                                                 .arg(stray.size()).arg(stray.mid(0, 5).join("; "))));
        QVERIFY2(unlike.isEmpty(), qPrintable(QStringLiteral("%1 pixels not the picture's, e.g. %2")
                                                  .arg(unlike.size()).arg(unlike.mid(0, 5).join("; "))));
    }
};

REAL_TEST_MAIN(RealScaling)
#include "tst_real_scaling.moc"
