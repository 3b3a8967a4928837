// What start-up leaves out: the window's first paint loads no image plugin, the
// pictures that start-up prepares for Qt's style look exactly as the style's own
// would, and away from Wayland no Wayland library is loaded.
#include "fixture.h"

#include <QFile>
#include <QGroupBox>
#include <QPixmapCache>

namespace {
// The files mapped into this process whose path holds part, by file name.
QStringList Mapped(const QByteArray& part)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return {QStringLiteral("(cannot read /proc/self/maps)")};
    QStringList files;
    for (const QByteArray& line : maps.readAll().split('\n')) {
        if (!line.contains(part))
            continue;
        const QString name = QString::fromLocal8Bit(line.mid(line.lastIndexOf('/') + 1));
        if (!files.contains(name))
            files << name;
    }
    return files;
}

QImage Painted(QWidget* w)
{
    return w->grab().toImage();
}
} // namespace

class TestStartup : public QObject {
    Q_OBJECT
private slots:
    // Group boxes are painted from a picture of Qt's that its loader would read
    // only after asking every image plugin about it.
    void firstPaintLoadsNoImagePlugin()
    {
        for (QGroupBox* box : {static_cast<QGroupBox*>(Form1->GroupBox1), static_cast<QGroupBox*>(Form1->GroupBox2)})
            QVERIFY(!Painted(box).isNull());
        const QStringList plugins = Mapped("/imageformats/").filter(QRegularExpression(QStringLiteral("qgif|qjpeg")));
        QVERIFY2(plugins.isEmpty(), qPrintable(QStringLiteral("loaded: ") + plugins.join(QStringLiteral(", "))));
    }

    // The program speaks to a Wayland compositor itself only to flush a paint there;
    // on any other platform the library stays unloaded.
    void noWaylandLibraryAwayFromWayland()
    {
        if (!qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
            QSKIP("WAYLAND_DISPLAY is set: the program checks that compositor");
        Application->ProcessMessages();
        const QStringList loaded = Mapped("libwayland-client");
        QVERIFY2(loaded.isEmpty(), qPrintable(loaded.join(QStringLiteral(", "))));
    }

    // The frame start-up put in the pixmap cache is the one the style would load.
    void groupBoxFrameAsTheStyleDrawsIt()
    {
        const QImage prepared = Painted(Form1->GroupBox1);
        QPixmapCache::clear();
        const QImage ownLoad = Painted(Form1->GroupBox1);
        QCOMPARE(prepared, ownLoad);
    }
};

VARDINO_TEST_MAIN(TestStartup)
#include "tst_startup.moc"
