// picture_sheet OUT.png: every picture at four times its size, nearest
// neighbour, on a mid-grey ground, drawn as the program draws it (colour key
// or icon mask applied) so a reviewer sees what a pupil will see.

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QtDebug>

#include "platform/toolkit/picture.h"

// Loads two rows of pictures, gives up if one is null, then measures both rows to size the sheet
// before painting and saving it. Exit status is 2 for a wrong argument count, 1 for a failed load
// or save.
int main(int argc, char** argv)
{
    // Built before the count is checked, because Qt takes its own options out of argc and argv.
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        qCritical("usage: picture_sheet OUT.png");
        return 2;
    }
    const QList<QImage> row1{
        LoadBitmap(QStringLiteral(":/pictures/mascot.bmp"), true),
        LoadBitmap(QStringLiteral(":/pictures/arrowhead.bmp"), true),
        LoadBitmap(QStringLiteral(":/pictures/marker_red.bmp"), true),
        LoadBitmap(QStringLiteral(":/pictures/marker_blue.bmp"), true),
        LoadBitmap(QStringLiteral(":/pictures/mark_wrong.bmp"), true),
    };
    const QList<QImage> row2{
        LoadIconImage(QStringLiteral(":/pictures/happy.ico"), 32),
        LoadIconImage(QStringLiteral(":/pictures/happy.ico"), 16),
        LoadIconImage(QStringLiteral(":/pictures/sad.ico"), 32),
        LoadIconImage(QStringLiteral(":/pictures/numberline.ico"), 32),
        LoadBitmap(QStringLiteral(":/pictures/glyph_close.bmp"), true),
        LoadBitmap(QStringLiteral(":/pictures/glyph_cancel.bmp"), true),
        LoadBitmap(QStringLiteral(":/pictures/glyph_ok.bmp"), true),
    };
    // A null image has zero width, so unchecked it would leave just a wider gap in the sheet.
    for (const QList<QImage>* row : {&row1, &row2})
        for (const QImage& image : *row)
            if (image.isNull())
                return 1; // the loader has said which one

    constexpr int scale = 4, gap = 16;
    // Width counts a gap before, between and after the pictures: widths 32 and 16 give 16 + 128 +
    // 16 + 64 + 16 = 240. Height is the tallest scaled picture, without gaps.
    auto rowSize = [&](const QList<QImage>& row) {
        QSize size(gap, 0);
        for (const QImage& image : row)
            size = QSize(size.width() + image.width() * scale + gap, std::max(size.height(), image.height() * scale));
        return size;
    };
    const QSize size1 = rowSize(row1), size2 = rowSize(row2);
    QImage sheet(std::max(size1.width(), size2.width()), gap + size1.height() + gap + size2.height() + gap,
                 QImage::Format_RGB32);
    sheet.fill(QColor(0x80, 0x80, 0x80));
    QPainter painter(&sheet);
    int y = gap;
    for (const auto& [row, height] : {std::pair{&row1, size1.height()}, std::pair{&row2, size2.height()}}) {
        int x = gap;
        for (const QImage& image : *row) {
            // Smooth scaling is off by default in QPainter, so enlarged pixels stay hard-edged.
            painter.drawImage(QRect(x, y, image.width() * scale, image.height() * scale), image);
            x += image.width() * scale + gap;
        }
        y += height + gap;
    }
    // Ended by hand, since the destructor would run only after the save.
    painter.end();
    if (!sheet.save(QString::fromLocal8Bit(argv[1]), "PNG")) {
        qCritical("picture_sheet: cannot write %s", argv[1]);
        return 1;
    }
    return 0;
}
