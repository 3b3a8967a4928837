// What start-up leaves out: the window's first paint loads no image plugin, and
// the pictures that start-up prepares for Qt's style look exactly as the style's
// own would.
#include "fixture.h"

#include <QFile>
#include <QGroupBox>
#include <QPixmapCache>

namespace {
// The image plugins mapped into this process, by file name.
QStringList LoadedImagePlugins()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return {QStringLiteral("(cannot read /proc/self/maps)")};
    QStringList plugins;
    for (const QByteArray& line : maps.readAll().split('\n')) {
        const int at = line.indexOf("/imageformats/");
        if (at < 0)
            continue;
        const QString name = QString::fromLocal8Bit(line.mid(at + 14));
        if (!plugins.contains(name))
            plugins << name;
    }
    return plugins;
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
        const QStringList plugins = LoadedImagePlugins().filter(QRegularExpression(QStringLiteral("qgif|qjpeg")));
        QVERIFY2(plugins.isEmpty(), qPrintable(QStringLiteral("loaded: ") + plugins.join(QStringLiteral(", "))));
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
