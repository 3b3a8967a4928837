// Loading the program's pictures must not touch Qt's image plugins: neither
// the scan of the plugin folder (it reads every plugin file) nor the loading
// of one (libqico and the libraries it needs). This binary reads nothing but
// our pictures before it looks, so whatever it finds they brought in.

#include <QtTest>

#include <QDirIterator>
#include <QImageReader>
#include <QLoggingCategory>

#include "platform/picture.h"

namespace {

// Qt's plugin loader says, on its debug category, which folder it scans.
QStringList* g_scans = nullptr;
QtMessageHandler g_testHandler = nullptr;

void RecordScans(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (context.category && qstrcmp(context.category, "qt.core.plugin.factoryloader") == 0) {
        if (g_scans && message.contains(QLatin1String("imageformats"))) g_scans->append(message);
        return;
    }
    g_testHandler(type, context, message);
}

QStringList MappedImagePlugins() {
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly | QIODevice::Text)) return {QStringLiteral("cannot read /proc/self/maps")};
    QStringList found;
    for (const QByteArray& line : maps.readAll().split('\n'))
        if (line.contains("/imageformats/")) found.append(QString::fromUtf8(line.mid(line.lastIndexOf(' ') + 1)));
    found.removeDuplicates();
    return found;
}

}  // namespace

class PicturePlugins : public QObject {
    Q_OBJECT

private slots:
    void picturesLoadWithoutImagePlugins();
};

void PicturePlugins::picturesLoadWithoutImagePlugins() {
    QStringList scans;
    g_scans = &scans;
    QLoggingCategory::setFilterRules(QStringLiteral("qt.core.plugin.factoryloader.debug=true"));
    g_testHandler = qInstallMessageHandler(RecordScans);
    const auto restore = qScopeGuard([] {
        qInstallMessageHandler(g_testHandler);
        QLoggingCategory::setFilterRules(QString());
        g_scans = nullptr;
    });
    QCOMPARE(MappedImagePlugins(), QStringList());

    bool sawBitmap = false, sawIcon = false;
    for (QDirIterator it(QStringLiteral(":/pictures"), QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
        const QString path = it.next();
        if (path.endsWith(QLatin1String(".bmp"))) {
            sawBitmap = true;
            QVERIFY2(!LoadBitmap(path, false).isNull(), qPrintable(path));
            QVERIFY2(!LoadBitmap(path, true).isNull(), qPrintable(path));
        } else {
            sawIcon = true;
            const QIcon icon = LoadIcon(path);
            QVERIFY2(!icon.isNull(), qPrintable(path));
            for (const QSize size : icon.availableSizes())
                QVERIFY2(!LoadIconImage(path, size.width()).isNull(), qPrintable(path));
        }
    }
    QVERIFY(sawBitmap && sawIcon);
    QCOMPARE(scans, QStringList());
    QCOMPARE(MappedImagePlugins(), QStringList());

    // The probe itself: Qt's own ICO reader shows up in both at once.
    QImageReader reader(QStringLiteral(":/pictures/numberline.ico"), "ico");
    QVERIFY(!reader.read().isNull());
    QVERIFY2(!scans.isEmpty(), "the plugin folder scan was not seen");
    QVERIFY2(MappedImagePlugins().join(u' ').contains(QLatin1String("libqico")), "libqico was not seen mapped");
}

QTEST_MAIN(PicturePlugins)
#include "tst_picture_plugins.moc"
