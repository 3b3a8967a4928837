#pragma once

// Loading the program's pictures: button glyphs, the number-line pointers,
// the mascot and the face icons. They live in the vardino_pictures resource
// library under ":/pictures/...".

#include <QIcon>
#include <QImage>
#include <QString>

// A bitmap drawn with Transparent set: the colour of its bottom-left pixel is
// the background, so every pixel of exactly that colour becomes fully
// transparent and every other pixel fully opaque. Returns Format_ARGB32 (not
// premultiplied), transparent pixels as 0x00000000. A null bitmap gives a
// null image.
QImage ColorKeyed(const QImage& bitmap);

// Loads a BMP, colour-keyed when `transparent` is true. On failure warns with
// the path and the reason and returns a null image.
QImage LoadBitmap(const QString& resourcePath, bool transparent);

// The size x size image of an ICO, its AND mask applied: pixels outside the
// mask have alpha 0, the rest alpha 255. Format_ARGB32. On failure (no such
// file, not an icon, no image of that size) warns and returns a null image.
QImage LoadIconImage(const QString& resourcePath, int size = 32);

// Every image of an ICO, for a window icon that the platform scales itself.
// Needs a QGuiApplication. On failure warns and returns a null icon.
QIcon LoadIcon(const QString& resourcePath);

// A picture enlarged (or reduced) by factor for a scaled window: each pixel takes
// the block of pixels the factor gives it, the nearest source pixel for every
// target pixel, never a blend of two, so that it stays as sharp as at 1. The
// size is the picture's times factor, rounded. The picture itself at 1.
QImage EnlargedPicture(const QImage& picture, double factor);
