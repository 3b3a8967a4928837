// icongen: makes one PNG of the desktop icon from an XPM pixel drawing.
//
//   icongen SOURCE.xpm SIZE OUT.png
//
// The drawing is enlarged by a whole factor, every source pixel becoming a
// SIZE/width square block, so the pixel art stays sharp: no smoothing, no new
// colours. A size that is not a whole multiple of the drawing is refused; such
// a size needs a drawing of its own. The PNG is written beside OUT and renamed
// into place only when complete, so a failed run leaves no half-written icon.
#include <QFile>
#include <QImage>
#include <QString>

#include <cstdio>

namespace {

int fail(const QString& message)
{
    std::fprintf(stderr, "icongen: %s\n", qPrintable(message));
    return 1;
}

QImage enlarge(const QImage& source, int factor)
{
    const QImage argb = source.convertToFormat(QImage::Format_ARGB32);
    QImage out(argb.width() * factor, argb.height() * factor, QImage::Format_ARGB32);
    for (int y = 0; y < out.height(); ++y)
        for (int x = 0; x < out.width(); ++x)
            out.setPixel(x, y, argb.pixel(x / factor, y / factor));
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4)
        return fail("usage: icongen SOURCE.xpm SIZE OUT.png");
    const QString sourcePath = QString::fromLocal8Bit(argv[1]);
    const QString outPath = QString::fromLocal8Bit(argv[3]);
    bool isNumber = false;
    const int size = QString::fromLocal8Bit(argv[2]).toInt(&isNumber);
    if (!isNumber || size <= 0)
        return fail(QStringLiteral("size '%1' is not a positive whole number").arg(argv[2]));

    QImage source;
    if (!source.load(sourcePath, "XPM"))
        return fail(QStringLiteral("%1: cannot be read as an XPM picture").arg(sourcePath));
    if (source.width() != source.height())
        return fail(QStringLiteral("%1: the drawing is %2x%3, an icon must be square")
                        .arg(sourcePath)
                        .arg(source.width())
                        .arg(source.height()));
    if (size % source.width() != 0)
        return fail(QStringLiteral("%1: %2 px is not a whole multiple of the %3 px drawing")
                        .arg(sourcePath)
                        .arg(size)
                        .arg(source.width()));

    const QImage icon = enlarge(source, size / source.width());
    const QString partial = outPath + QStringLiteral(".part");
    if (!icon.save(partial, "PNG")) {
        QFile::remove(partial);
        return fail(QStringLiteral("%1: cannot be written").arg(partial));
    }
    QFile::remove(outPath);
    if (!QFile::rename(partial, outPath)) {
        QFile::remove(partial);
        return fail(QStringLiteral("%1: cannot be put in place").arg(outPath));
    }
    return 0;
}
