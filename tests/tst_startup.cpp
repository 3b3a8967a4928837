// What start-up leaves out: the window's first paint loads no image plugin, the
// pictures that start-up prepares for Qt's style look exactly as the style's own
// would, and away from Wayland no Wayland library is loaded. And what it says:
// without a window system one line, not Qt's abort; otherwise Qt's own messages.
#include "fixture.h"

#include <QBuffer>
#include <QFile>
#include <QGroupBox>
#include <QImageReader>
#include <QImageWriter>
#include <QPixmapCache>
#include <QRandomGenerator>

#include "png_reader.h"
#include "system.h"

#include <sched.h>
#include <thread>

#include <zlib.h>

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

// What Qt's own PNG reader makes of a file.
QImage QtRead(const QByteArray& png)
{
    QBuffer buffer;
    buffer.setData(png);
    QImageReader reader(&buffer, "png");
    reader.setAutoDetectImageFormat(false);
    return reader.read();
}

QByteArray Written(const QImage& image)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    return writer.write(image) ? buffer.data() : QByteArray();
}

// Noise, so that the writer picks every kind of row filter somewhere.
QImage Noise(int width, int height, QImage::Format format, quint32 seed)
{
    QImage image(width, height, format);
    QRandomGenerator random(seed);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, (x + y) % 7 == 0 ? random.generate() : qRgba(x * 5, y * 3, (x ^ y) & 0xff, 200 + x % 56));
    if (!image.hasAlphaChannel())
        image = image.convertToFormat(format);
    return image;
}

struct TRun {
    bool Ended = false;
    int ExitCode = -1;
    QString Errors;
};

// Starts the program with the variables given (the rest of this environment
// without any window system's) and lets it run up to waitMs before ending it.
TRun RunProgram(const QStringList& variables, int waitMs)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("SDL_AUDIODRIVER"), QStringLiteral("none"));
    for (const QString& v : variables)
        env.insert(v.section(QLatin1Char('='), 0, 0), v.section(QLatin1Char('='), 1));
    QProcess program;
    program.setProcessEnvironment(env);
    program.start(QCoreApplication::applicationDirPath() + QStringLiteral("/vardino"), {});
    TRun run;
    if (!program.waitForStarted(10000))
        return run;
    run.Ended = program.waitForFinished(waitMs);
    if (!run.Ended) {
        program.terminate();
        if (!program.waitForFinished(10000))
            program.kill();
        program.waitForFinished(10000);
    }
    run.ExitCode = program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1;
    run.Errors = QString::fromLocal8Bit(program.readAllStandardError());
    return run;
}

// The bytes of a PNG file from its chunks, each given as type + data.
QByteArray Png(const QList<QByteArray>& chunks)
{
    QByteArray file("\x89PNG\r\n\x1a\n", 8);
    for (const QByteArray& chunk : chunks) {
        const quint32 length = quint32(chunk.size() - 4);
        for (int shift = 24; shift >= 0; shift -= 8)
            file.append(char(length >> shift));
        file.append(chunk);
        const quint32 crc = quint32(crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(chunk.constData()), uInt(chunk.size())));
        for (int shift = 24; shift >= 0; shift -= 8)
            file.append(char(crc >> shift));
    }
    return file;
}
} // namespace

class TestStartup : public QObject {
    Q_OBJECT
private slots:
    // The program's own pictures need no image plugin, and group boxes are painted
    // from a picture of Qt's that its loader would read only after asking every
    // image plugin about it.
    void firstPaintLoadsNoImagePlugin()
    {
        for (QGroupBox* box : {static_cast<QGroupBox*>(Form1->GroupBox1), static_cast<QGroupBox*>(Form1->GroupBox2)})
            QVERIFY(!Painted(box).isNull());
        const QStringList plugins = Mapped("/imageformats/");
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

    // With no window system to open the window on, the program ends with 1 and
    // says why: one line naming both variables when neither names a server that
    // answers, Qt's own words (after ours) when Qt cannot use the platform asked
    // for. Qt would abort there.
    void noWindowSystemEndsWithOne_data()
    {
        QTest::addColumn<QStringList>("variables");
        QTest::addColumn<QString>("says");
        QTest::addColumn<bool>("oneLine");
        const QString both = QStringLiteral("neither DISPLAY names a running X server nor WAYLAND_DISPLAY");
        QTest::newRow("nothing named") << QStringList{} << both << true;
        QTest::newRow("named but empty") << QStringList{"DISPLAY=", "WAYLAND_DISPLAY="} << both << true;
        QTest::newRow("no X server there") << QStringList{"DISPLAY=:4242"} << both << true;
        QTest::newRow("X asked for, none there") << QStringList{"DISPLAY=:4242", "QT_QPA_PLATFORM=xcb"} << both << true;
        QTest::newRow("a platform Qt lacks") << QStringList{"QT_QPA_PLATFORM=nonesuch"}
                                             << QStringLiteral("\"nonesuch\"") << false;
    }
    void noWindowSystemEndsWithOne()
    {
        QFETCH(QStringList, variables);
        QFETCH(QString, says);
        QFETCH(bool, oneLine);
        const TRun run = RunProgram(variables, 20000);
        QVERIFY2(run.Ended, qPrintable(QStringLiteral("still running: ") + run.Errors));
        QVERIFY2(run.ExitCode == 1, qPrintable(QStringLiteral("exit %1: ").arg(run.ExitCode) + run.Errors));
        QVERIFY2(run.Errors.contains(QStringLiteral("vardino: cannot open the window: ")), qPrintable(run.Errors));
        QVERIFY2(run.Errors.contains(says), qPrintable(run.Errors));
        if (oneLine)
            QVERIFY2(run.Errors.count(QLatin1Char('\n')) == 1 && run.Errors.endsWith(QLatin1Char('\n')),
                     qPrintable(QStringLiteral("not one line: ") + run.Errors));
    }

    // What Qt writes while it starts is held only until it is up, then written as
    // Qt would have, once.
    void startMessagesPassedOn()
    {
        const TRun run = RunProgram({QStringLiteral("QT_QPA_PLATFORM=offscreen"), QStringLiteral("QT_DEBUG_PLUGINS=1")}, 3000);
        QVERIFY2(!run.Ended, qPrintable(QStringLiteral("ended with %1: ").arg(run.ExitCode) + run.Errors));
        // The platform plugin is looked for inside QApplication's constructor.
        const QString looked = QStringLiteral("qt.core.plugin.factoryloader: checking directory path \"");
        QStringList platforms;
        for (const QString& line : run.Errors.split(QLatin1Char('\n')))
            if (line.startsWith(looked) && line.contains(QStringLiteral("/platforms\"")))
                platforms << line;
        QVERIFY2(!platforms.isEmpty(), qPrintable(run.Errors.left(3000)));
        QVERIFY2(QSet<QString>(platforms.begin(), platforms.end()).size() == platforms.size(),
                 qPrintable(platforms.join(QLatin1Char('\n'))));
    }

    // The reader of plain PNG files gives what Qt's reader gives: Qt's own group
    // box frame, and files Qt writes in each kind the reader takes.
    void plainPngReadsAsQtReadsIt_data()
    {
        QTest::addColumn<QByteArray>("png");
        QFile frame(QStringLiteral(":/qt-project.org/styles/commonstyle/images/fusion_groupbox.png"));
        QVERIFY(frame.open(QIODevice::ReadOnly));
        QTest::newRow("the group box frame") << frame.readAll();
        QTest::newRow("with alpha") << Written(Noise(61, 17, QImage::Format_ARGB32, 1));
        QTest::newRow("without alpha") << Written(Noise(33, 40, QImage::Format_RGB32, 2));
        QTest::newRow("one pixel") << Written(Noise(1, 1, QImage::Format_ARGB32, 3));
    }
    void plainPngReadsAsQtReadsIt()
    {
        QFETCH(QByteArray, png);
        QVERIFY(!png.isEmpty());
        const QImage ours = ReadPlainPng(png);
        const QImage qts = QtRead(png);
        QVERIFY2(!ours.isNull(), "refused");
        QCOMPARE(ours.format(), qts.format());
        QCOMPARE(ours, qts);
    }

    // What the reader does not take, or cannot trust, it refuses (and the caller
    // asks Qt's reader): never a crash, never a read past the data.
    void otherPngRefused_data()
    {
        QTest::addColumn<QByteArray>("png");
        const QByteArray good = Written(Noise(20, 10, QImage::Format_ARGB32, 4));
        const auto header = [](quint32 w, quint32 h, char depth, char colour, char interlace) {
            QByteArray c("IHDR");
            for (quint32 v : {w, h})
                for (int shift = 24; shift >= 0; shift -= 8)
                    c.append(char(v >> shift));
            return c + QByteArray(1, depth) + QByteArray(1, colour) + QByteArray(2, '\0') + QByteArray(1, interlace);
        };
        const QByteArray rows = QByteArray(1, '\0') + QByteArray(8, '\x7f');
        const QByteArray idat = "IDAT" + qCompress(rows).mid(4); // qCompress prefixes the length
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("not a PNG") << QByteArray("GIF89a and more bytes than a signature");
        QTest::newRow("cut in the middle") << good.left(good.size() / 2);
        QTest::newRow("cut before its end") << good.left(good.size() - 12);
        QByteArray flipped = good;
        flipped[40] = char(flipped[40] ^ 0x55);
        QTest::newRow("a damaged byte") << flipped;
        QTest::newRow("palette colours") << Written(Noise(8, 8, QImage::Format_ARGB32, 5).convertToFormat(QImage::Format_Indexed8));
        QTest::newRow("grey") << Written(Noise(8, 8, QImage::Format_RGB32, 6).convertToFormat(QImage::Format_Grayscale8));
        QTest::newRow("16 bits a channel") << Written(Noise(8, 8, QImage::Format_ARGB32, 7).convertToFormat(QImage::Format_RGBA64));
        QTest::newRow("interlaced") << Png({header(2, 1, 8, 2, 1), idat, "IEND"});
        QTest::newRow("side of 2^30") << Png({header(1u << 30, 1, 8, 2, 0), idat, "IEND"});
        QTest::newRow("no header") << Png({idat, "IEND"});
        QTest::newRow("no pixels") << Png({header(2, 1, 8, 2, 0), "IEND"});
        QTest::newRow("pixels short of the size") << Png({header(3, 1, 8, 2, 0), idat, "IEND"});
        QTest::newRow("pixels beyond the size") << Png({header(1, 1, 8, 2, 0), idat, "IEND"});
        QTest::newRow("unknown row filter") << Png({header(2, 1, 8, 2, 0), "IDAT" + qCompress(QByteArray(1, '\x09') + QByteArray(6, '\1')).mid(4), "IEND"});
        QTest::newRow("no end") << Png({header(2, 1, 8, 2, 0), idat});
        QTest::newRow("a critical chunk unknown") << Png({header(2, 1, 8, 2, 0), "ZZZZ", idat, "IEND"});
        QTest::newRow("a transparent colour") << Png({header(2, 1, 8, 2, 0), QByteArray("tRNS\0\0\0\0\0\0", 10), idat, "IEND"});
    }
    void otherPngRefused()
    {
        QFETCH(QByteArray, png);
        QVERIFY(ReadPlainPng(png).isNull());
    }

    // The same rows in a file the reader takes: the refusals above are for what
    // they say, not for a malformed fixture.
    void fixtureRowsRead()
    {
        const QByteArray rows = QByteArray(1, '\0') + QByteArray(6, '\x7f');
        QByteArray ihdr("IHDR");
        ihdr += QByteArray("\0\0\0\2\0\0\0\1", 8) + QByteArray("\x08\x02\0\0\0", 5);
        const QImage image = ReadPlainPng(Png({ihdr, "IDAT" + qCompress(rows).mid(4), "IEND"}));
        QCOMPARE(image.size(), QSize(2, 1));
        QCOMPARE(image.pixel(1, 0), qRgb(0x7f, 0x7f, 0x7f));
    }

    // The frame start-up put in the pixmap cache is the one the style would load.
    void groupBoxFrameAsTheStyleDrawsIt()
    {
        const QImage prepared = Painted(Form1->GroupBox1);
        QPixmapCache::clear();
        const QImage ownLoad = Painted(Form1->GroupBox1);
        QCOMPARE(prepared, ownLoad);
    }

    // A helper thread moves off its starter's processor when another is allowed,
    // and stays otherwise; either way it may run where it could before. Rows: how
    // many of the allowed processors the helper starts with, and which of them
    // (-1: none) it moves off.
    void helperMovesOffItsStartersProcessor_data()
    {
        QTest::addColumn<int>("allowed");
        QTest::addColumn<int>("moveOff");
        QTest::addColumn<bool>("moves");
        QTest::newRow("two, off the first") << 2 << 0 << true;
        QTest::newRow("two, off the second") << 2 << 1 << true;
        QTest::newRow("one only") << 1 << 0 << false;
        QTest::newRow("processor unknown") << 2 << -1 << false;
    }

    void helperMovesOffItsStartersProcessor()
    {
        QFETCH(int, allowed);
        QFETCH(int, moveOff);
        QFETCH(bool, moves);
        cpu_set_t all;
        CPU_ZERO(&all);
        QCOMPARE(sched_getaffinity(0, sizeof all, &all), 0);
        QList<int> processors;
        for (int cpu = 0; cpu < CPU_SETSIZE && processors.size() < allowed; ++cpu)
            if (CPU_ISSET(cpu, &all))
                processors << cpu;
        if (processors.size() < allowed)
            QSKIP("this machine lets the test run on fewer processors than the case needs");
        QList<int> after;
        int landed = -2;
        std::thread([&] {
            cpu_set_t start;
            CPU_ZERO(&start);
            for (int cpu : processors)
                CPU_SET(cpu, &start);
            if (sched_setaffinity(0, sizeof start, &start) != 0)
                return;
            landed = MoveOffProcessor(moveOff < 0 ? -1 : processors[moveOff]);
            cpu_set_t now;
            CPU_ZERO(&now);
            sched_getaffinity(0, sizeof now, &now);
            for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
                if (CPU_ISSET(cpu, &now))
                    after << cpu;
        }).join();
        QCOMPARE(after, processors);
        if (moves) {
            QVERIFY(processors.contains(landed));
            QVERIFY(landed != processors[moveOff]);
        } else {
            QCOMPARE(landed, -1);
        }
    }
};

VARDINO_TEST_MAIN(TestStartup)
#include "tst_startup.moc"
