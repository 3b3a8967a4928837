// The window's scale: which session reads the desktop's text size from the
// settings portal, which factors it takes, and the largest scale a screen fits.
#include "platform/desktop/textscale.h"

#include <QtTest>

using namespace textscale;

class TestTextScale : public QObject {
    Q_OBJECT
private slots:
    // As Qt chooses its platform: QT_QPA_PLATFORM's first entry when set,
    // otherwise Wayland wherever a Wayland session is named.
    void waylandFirst_data()
    {
        QTest::addColumn<QByteArray>("qpa");
        QTest::addColumn<bool>("waylandDisplay");
        QTest::addColumn<QByteArray>("session");
        QTest::addColumn<bool>("wayland");
        QTest::newRow("nothing named") << QByteArray() << false << QByteArray() << false;
        QTest::newRow("X11 session") << QByteArray() << false << QByteArray("x11") << false;
        QTest::newRow("WAYLAND_DISPLAY alone") << QByteArray() << true << QByteArray() << true;
        QTest::newRow("Wayland session, no socket named") << QByteArray() << false << QByteArray("wayland") << true;
        QTest::newRow("X11 session with a compositor named") << QByteArray() << true << QByteArray("x11") << true;
        QTest::newRow("xcb asked for on Wayland") << QByteArray("xcb") << true << QByteArray("wayland") << false;
        QTest::newRow("wayland asked for") << QByteArray("wayland") << false << QByteArray("x11") << true;
        QTest::newRow("wayland-egl asked for") << QByteArray("wayland-egl") << true << QByteArray() << true;
        QTest::newRow("list, wayland first") << QByteArray("wayland;xcb") << false << QByteArray() << true;
        QTest::newRow("list, xcb first") << QByteArray("xcb;wayland") << true << QByteArray("wayland") << false;
        QTest::newRow("offscreen") << QByteArray("offscreen") << true << QByteArray("wayland") << false;
    }
    void waylandFirst()
    {
        QFETCH(QByteArray, qpa);
        QFETCH(bool, waylandDisplay);
        QFETCH(QByteArray, session);
        QFETCH(bool, wayland);
        QCOMPARE(WaylandFirst(qpa, waylandDisplay, session), wayland);
    }

    // Only an enlargement within what the desktop's setting allows scales the window.
    void enlargement_data()
    {
        QTest::addColumn<double>("factor");
        QTest::addColumn<double>("taken"); // 0: none
        QTest::newRow("1.5") << 1.5 << 1.5;
        QTest::newRow("1.25") << 1.25 << 1.25;
        QTest::newRow("3, the largest") << 3.0 << 3.0;
        QTest::newRow("1") << 1.0 << 0.0;
        QTest::newRow("smaller text") << 0.8 << 0.0;
        QTest::newRow("0") << 0.0 << 0.0;
        QTest::newRow("negative") << -2.0 << 0.0;
        QTest::newRow("beyond 3") << 40.0 << 0.0;
        QTest::newRow("not a number") << std::nan("") << 0.0;
        QTest::newRow("infinite") << HUGE_VAL << 0.0;
    }
    void enlargement()
    {
        QFETCH(double, factor);
        QFETCH(double, taken);
        const std::optional<double> got = Enlargement(factor);
        QCOMPARE(got.value_or(0.0), taken);
    }

    // The window (740 x 325 and a frame of 8 x 27 at scale 1) at the scale wanted
    // where it fits, else as large as fits, never below 1.
    void fittingScale_data()
    {
        QTest::addColumn<double>("wanted");
        QTest::addColumn<QSize>("available");
        QTest::addColumn<double>("scale"); // 0: the largest that fits, checked below
        QTest::newRow("1 on a small screen") << 1.0 << QSize(640, 480) << 1.0;
        QTest::newRow("below 1 stays") << 0.5 << QSize(640, 480) << 0.5;
        QTest::newRow("2 on a large screen") << 2.0 << QSize(1920, 1080) << 2.0;
        QTest::newRow("1.5 on a large screen") << 1.5 << QSize(1920, 1080) << 1.5;
        QTest::newRow("2 at the limit") << 2.0 << QSize(1480 + 8 + 1, 650 + 27 + 1) << 2.0;
        QTest::newRow("2 on 1024 x 768") << 2.0 << QSize(1024, 768) << 0.0;
        QTest::newRow("1.5 on 1024 x 768") << 1.5 << QSize(1024, 768) << 0.0;
        QTest::newRow("2 on a wide, low screen") << 2.0 << QSize(1920, 500) << 0.0;
        QTest::newRow("2 on a screen smaller than at 1") << 2.0 << QSize(640, 480) << 1.0;
    }
    void fittingScale()
    {
        QFETCH(double, wanted);
        QFETCH(QSize, available);
        QFETCH(double, scale);
        const QSize client(740, 325), frame(8, 27);
        const double got = FittingScale(wanted, client, frame, available);
        if (scale > 0) {
            QCOMPARE(got, scale);
            return;
        }
        const auto outer = [&](double s) {
            return QSize(int(std::ceil(client.width() * s)) + 1, int(std::ceil(client.height() * s)) + 1) + frame;
        };
        QVERIFY2(got > 1 && got < wanted, qPrintable(QString::number(got)));
        QVERIFY2(available.width() >= outer(got).width() && available.height() >= outer(got).height(),
                 qPrintable(QStringLiteral("scale %1 does not fit").arg(got)));
        // The largest: a few pixels more would not fit any more.
        const QSize bigger = outer(got + 3.0 / client.width());
        QVERIFY2(bigger.width() > available.width() || bigger.height() > available.height(),
                 qPrintable(QStringLiteral("scale %1 is not the largest that fits").arg(got)));
    }
};

QTEST_APPLESS_MAIN(TestTextScale)
#include "tst_textscale.moc"
