// The reference for bench_startup: the lightest Qt Widgets program with a window
// like Vardino's, the same client size and placement, its client area all red.
// With --label it also shows one line of text in the window's font family, which
// costs what any text costs: the font configuration, FreeType and HarfBuzz.
#include "vardino/layout_table.h"

#include <QApplication>
#include <QLabel>
#include <QPalette>
#include <QScreen>
#include <QWidget>
#include <algorithm>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Bare"));
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, Qt::red);
    window.setPalette(palette);
    window.setAutoFillBackground(true);
    window.resize(kClientWidth, kClientHeight);
    // Centred by the same rule as Vardino, so its client lands on the same pixels.
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QSize s = screen->geometry().size();
        window.move(std::max(0, (s.width() - kOuterWidth) / 2), std::max(0, (s.height() - kOuterHeight) / 2));
    }
    if (argc > 1 && QByteArray(argv[1]) == "--label") {
        auto* label = new QLabel(QStringLiteral("OPERAZIONI SULLA VARDINO DEI NUMERI"), &window);
        QFont font(QStringLiteral("Liberation Sans"));
        font.setPixelSize(19);
        label->setFont(font);
        label->move(128, 0);
    }
    window.show();
    return app.exec();
}
