// On a desktop of several monitors the window opens centred on the primary one,
// wherever that one lies, and kept from its left and top edges (a laptop with a
// projector to its left, say).
#include "realtest.h"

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
        QTest::newRow("primary right of another") << QSize(2048, 768) << QRect(0, 0, 1024, 768)
                                                  << QRect(1024, 0, 1024, 768) << QPoint(1024 + 138, 208);
        QTest::newRow("primary below and right of another")
            << QSize(2048, 1536) << QRect(0, 0, 768, 512) << QRect(768, 512, 1280, 1024) << QPoint(768 + 266, 512 + 336);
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
};

REAL_TEST_MAIN(RealPlacement)
#include "tst_real_placement.moc"
