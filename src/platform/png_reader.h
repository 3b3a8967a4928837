#pragma once
// A reader for the plainest PNG files: 8 bits a channel, truecolour with or without
// alpha, not interlaced. It gives what Qt's own PNG reader gives for them (the same
// format and pixels) without going through Qt's image readers, whose first use
// looks through every image plugin installed.
#include <QByteArray>
#include <QImage>

// Format_ARGB32 for truecolour with alpha, Format_RGB32 without. A null image for
// anything else (other depths or colour types, interlacing, a damaged or cut-short
// file): the caller then uses Qt's reader.
QImage ReadPlainPng(const QByteArray& file);
