// On a desktop of several monitors the window opens centred on the primary one,
// wherever that one lies, and kept from its left and top edges (a laptop with a
// projector to its left, say).
#include "realtest.h"

#include <QRegularExpression>
#include <cmath>

using namespace real;

class RealPlacement : public QObject {
    Q_OBJECT

private slots:
    void centredOnThePrimaryMonitor_data()
    {
        QTest::addColumn<QSize>("desktop");
        QTest::addColumn<QRect>("other");
        QTest::addColumn<QRect>("primary");
        QTest::addColumn<QPoint>("frame");
        QTest::newRow("primary right of another")
            << QSize(2048, 768) << QRect(0, 0, 1024, 768) << QRect(1024, 0, 1024, 768) << QPoint(1024 + 138, 208);
        QTest::newRow("primary below and right of another")
            << QSize(2048, 1536) << QRect(0, 0, 768, 512) << QRect(768, 512, 1280, 1024)
            << QPoint(768 + 266, 512 + 336);
        QTest::newRow("small primary: its left and top edges")
            << QSize(1664, 768) << QRect(0, 0, 1024, 768) << QRect(1024, 100, 640, 300) << QPoint(1024, 100);
    }

    void centredOnThePrimaryMonitor()
    {
        QFETCH(QSize, desktop);
        QFETCH(QRect, other);
        QFETCH(QRect, primary);
        QFETCH(QPoint, frame);
        Desktop desk;
        QString err = desk.start(desktop.width(), desktop.height());
        QVERIFY2(err.isEmpty(), qPrintable(err));
        err = desk.addMonitor("OTHER", other, false);
        QVERIFY2(err.isEmpty(), qPrintable(err));
        err = desk.addMonitor("PRIMARY", primary, true);
        QVERIFY2(err.isEmpty(), qPrintable(err));
        std::unique_ptr<Program> prog = std::make_unique<Program>(desk);
        err = prog->start(programPath());
        QVERIFY2(err.isEmpty(), qPrintable(err));
        const QRect at = prog->frame();
        const QString report = endRun(prog);
        QVERIFY2(report.isEmpty(), qPrintable("sanitizer report from the program:\n" + report));
        QCOMPARE(at.topLeft(), frame);
    }

    // Xft.dpi 192 asks for 1480 x 650, which a 1024 x 768 screen has no room for:
    // the window takes the largest scale that fits, frame included, in proportion,
    // and stays centred.
    void largestThatFitsOnASmallScreen()
    {
        Desktop desk;
        QString err = desk.start(1024, 768);
        QVERIFY2(err.isEmpty(), qPrintable(err));
        QVERIFY2(!run({"xrdb", "-nocpp", "-merge"}, desk.env(), 5000, &err, "Xft.dpi: 192\n").isNull(),
                 qPrintable(err));
        std::unique_ptr<Program> prog = std::make_unique<Program>(desk);
        err = prog->start(programPath());
        QVERIFY2(err.isEmpty(), qPrintable(err));
        const QRect frame = prog->frame();
        const QByteArray info = run({"xwininfo", "-id", QString::number(prog->window())}, desk.env(), 5000);
        const QString report = endRun(prog);
        QVERIFY2(report.isEmpty(), qPrintable("sanitizer report from the program:\n" + report));
        const QRegularExpressionMatch w = QRegularExpression("Width: (\\d+)").match(QString::fromLatin1(info));
        const QRegularExpressionMatch h = QRegularExpression("Height: (\\d+)").match(QString::fromLatin1(info));
        QVERIFY2(w.hasMatch() && h.hasMatch(), info.constData());
        const QSize client(w.captured(1).toInt(), h.captured(1).toInt());
        const QString seen = QStringLiteral("client %1 x %2, frame %3,%4 %5 x %6")
                                 .arg(client.width())
                                 .arg(client.height())
                                 .arg(frame.x())
                                 .arg(frame.y())
                                 .arg(frame.width())
                                 .arg(frame.height());
        QVERIFY2(QRect(0, 0, 1024, 768).contains(frame), qPrintable("does not fit: " + seen));
        // As large as fits: the frame's width (the narrower way) within a frame's
        // margin of the screen's, and the client in the layout's proportion.
        QVERIFY2(frame.width() >= 1024 - 10, qPrintable("not the largest that fits: " + seen));
        QVERIFY2(std::abs(client.height() - client.width() * 325.0 / 740.0) <= 1.5,
                 qPrintable("out of proportion: " + seen));
        QVERIFY2(std::abs(frame.center().y() - 384) <= 8, qPrintable("not centred: " + seen));
    }
};

REAL_TEST_MAIN(RealPlacement)
#include "tst_real_placement.moc"
