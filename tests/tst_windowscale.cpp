// The window's scale: every control at the factor (place, size, font, picture)
// while the program reads and writes its designed values; the scaled client area
// centred; the full-screen factor for screens from 1024 x 768 to 3840 x 2160; F11.
#include "fixture.h"
#include "platform/desktop/textscale.h"
#include "platform/toolkit/caption.h"
#include "platform/toolkit/forms.h"
#include "platform/toolkit/layout.h"
#include "platform/toolkit/picture.h"
#include "vardino/hops.h"
#include "vardino/layout_table.h"
#include "vardino/scanner.h"
#include "vardino/visualcues.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QStyle>
#include <cmath>

namespace {
constexpr double kBoard = 1920.0 / 740; // the fit of 1920 x 1080

struct Snapshot {
    QRect Bounds;   // designed
    QRect Geometry; // the widget's
    QFont Font;
};

QList<QWidget*> ClientControls()
{
    QList<QWidget*> controls;
    for (QWidget* w : Form1->Client()->findChildren<QWidget*>())
        if (dynamic_cast<TControl*>(w))
            controls.append(w);
    return controls;
}

QMap<QString, Snapshot> Take()
{
    QMap<QString, Snapshot> taken;
    for (QWidget* w : ClientControls())
        taken.insert(w->objectName(), {dynamic_cast<TControl*>(w)->Bounds(), w->geometry(), w->font()});
    return taken;
}

int Scaled(int x, double factor) { return int(std::lround(x * factor)); }

void AddFactors()
{
    QTest::addColumn<double>("factor");
    QTest::newRow("1") << 1.0;
    QTest::newRow("1.5") << 1.5;
    QTest::newRow("2") << 2.0;
    QTest::newRow("2.59") << 2.59;
    QTest::newRow("1920 x 1080") << kBoard;
}

// The first difference between a picture and its enlargement, where each pixel
// must be the picture's pixel nearest to its centre; empty when there is none.
QString EnlargementFault(const QImage& picture, const QImage& drawn, double factor)
{
    const QSize want(Scaled(picture.width(), factor), Scaled(picture.height(), factor));
    if (drawn.size() != want)
        return QStringLiteral("drawn %1x%2, not %3x%4")
            .arg(drawn.width())
            .arg(drawn.height())
            .arg(want.width())
            .arg(want.height());
    QSet<QRgb> palette;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            palette.insert(picture.pixel(x, y));
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x) {
            const QRgb got = drawn.pixel(x, y);
            if (!palette.contains(got))
                return QStringLiteral("%1,%2 is #%3, no colour of the picture").arg(x).arg(y).arg(got, 8, 16);
            const int sx = std::min(picture.width() - 1, int((x + 0.5) * picture.width() / drawn.width()));
            const int sy = std::min(picture.height() - 1, int((y + 0.5) * picture.height() / drawn.height()));
            if (got != picture.pixel(sx, sy))
                return QStringLiteral("%1,%2 is not the picture's %3,%4").arg(x).arg(y).arg(sx).arg(sy);
        }
    return {};
}

TButton* NumberButton(int n) { return Form1->NumberButtons()[size_t(n)]; }
} // namespace

class TestWindowScale : public QObject {
    Q_OBJECT
    QMap<QString, Snapshot> FAtStart;

private slots:
    void initTestCase()
    {
        QVERIFY(QTest::qWaitForWindowExposed(Form1));
        FAtStart = Take();
        QVERIFY(FAtStart.size() > 40);
    }

    void cleanup()
    {
        Form1->SetFullScreen(false);
        Form1->SetScale(1.0);
        Form1->Edit5->SetText(QStringLiteral("20"));
    }

    // Every control's widget stands at the factor, its designed bounds read back
    // as the layout gives them; labels take what their scaled text needs.
    void geometryAtScale_data() { AddFactors(); }
    void geometryAtScale()
    {
        QFETCH(double, factor);
        Form1->SetScale(factor);
        QCOMPARE(Form1->Scale(), factor);
        for (QWidget* w : ClientControls()) {
            const auto* control = dynamic_cast<TControl*>(w);
            const QString name = w->objectName();
            QCOMPARE(control->Bounds(), FAtStart.value(name).Bounds);
            const QRect want = ScaledRect(control->Bounds(), factor);
            if (qobject_cast<TLabel*>(w)) {
                QCOMPARE(w->pos(), want.topLeft());
                QVERIFY2(w->width() >= want.width() && w->height() >= want.height(), qPrintable(name));
                // A scaled font measures within a few per cent of the designed one scaled.
                QVERIFY2(w->width() <= want.width() * 1.1 + 2, qPrintable(name));
            } else {
                QVERIFY2(w->geometry() == want, qPrintable(QStringLiteral("%1 at %2,%3 %4x%5")
                                                               .arg(name)
                                                               .arg(w->x())
                                                               .arg(w->y())
                                                               .arg(w->width())
                                                               .arg(w->height())));
            }
        }
        // Qt's style measures and draws them as at their designed size, at the
        // factor: a radio button's indicator grows with it.
        for (QWidget* w : ClientControls())
            QVERIFY2((w->style() == QApplication::style()) == (factor == 1.0), qPrintable(w->objectName()));
        QCOMPARE(
            Form1->RadioButton1->style()->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth, nullptr, Form1->RadioButton1),
            Scaled(QApplication::style()->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth), factor));
        // The line's neighbours stay 32 designed pixels apart, rounded once.
        QCOMPARE(NumberButton(20)->x(), Scaled(8 + 32 * 20, factor));
        QCOMPARE(Form1->Client()->size(),
                 factor == 1.0 ? Form1->Client()->size() : QSize(Scaled(740, factor), Scaled(325, factor)));
    }

    // Texts are drawn at the scaled size: every font's pixel size times the factor.
    void fontsAtScale_data() { AddFactors(); }
    void fontsAtScale()
    {
        QFETCH(double, factor);
        Form1->SetScale(factor);
        for (QWidget* w : ClientControls()) {
            const auto* control = dynamic_cast<TControl*>(w);
            const int designed = control->DesignedFont() ? control->DesignedFont()->pixelSize() : kWindowFont.PixelSize;
            QVERIFY2(w->font().pixelSize() == Scaled(designed, factor),
                     qPrintable(QStringLiteral("%1: %2 px").arg(w->objectName()).arg(w->font().pixelSize())));
            if (control->DesignedFont()) {
                QCOMPARE(w->font().bold(), control->DesignedFont()->bold());
                QCOMPARE(w->font().stretch(), control->DesignedFont()->stretch());
            }
        }
        QCOMPARE(Form1->BitBtn1->iconSize(), QSize(Scaled(18, factor), Scaled(18, factor)));
    }

    // Each picture is enlarged pixel for pixel: only its own colours, each pixel
    // the nearest of the picture's, at the factor's size.
    void picturesAtScale_data() { AddFactors(); }
    void picturesAtScale()
    {
        QFETCH(double, factor);
        Form1->SetScale(factor);
        for (TImage* image : Form1->Client()->findChildren<TImage*>()) {
            const QString fault = EnlargementFault(image->Picture(), image->Drawn(), factor);
            QVERIFY2(fault.isEmpty(), qPrintable(image->objectName() + ": " + fault));
        }
        // A glyph as well, also on a screen Qt scales itself (its pixel ratio).
        const QIcon glyph = Form1->BitBtn2->icon();
        const QImage strip = LoadBitmap(QStringLiteral(":/pictures/glyph_cancel.bmp"), true);
        for (const double ratio : {1.0, 1.5, 2.0}) {
            const QImage drawn =
                glyph.pixmap(Form1->BitBtn2->iconSize(), ratio).toImage().convertToFormat(QImage::Format_ARGB32);
            // As large as the glyph's place on that screen.
            const double shown = std::lround(Form1->BitBtn2->iconSize().width() * ratio) / 18.0;
            const QString fault = EnlargementFault(strip.copy(0, 0, 18, 18), drawn, shown);
            QVERIFY2(fault.isEmpty(), qPrintable(QStringLiteral("Azzera's glyph at ratio %1: ").arg(ratio) + fault));
        }
        const QImage greyed = glyph.pixmap(Form1->BitBtn2->iconSize(), 2.0, QIcon::Disabled)
                                  .toImage()
                                  .convertToFormat(QImage::Format_ARGB32);
        const QString fault =
            EnlargementFault(strip.copy(18, 0, 18, 18), greyed, Form1->BitBtn2->iconSize().width() * 2 / 18.0);
        QVERIFY2(fault.isEmpty(), qPrintable("Azzera's greyed glyph at ratio 2: " + fault));
    }

    // A frame the style does not draw has no width at any factor: a label that
    // thought it had one would indent its text by an "x" and move it right and
    // down (the descender of "vardino.example" cut off by the client's edge).
    void noFrameWhereNoneIsDrawn_data() { AddFactors(); }
    void noFrameWhereNoneIsDrawn()
    {
        QFETCH(double, factor);
        Form1->SetScale(factor);
        for (QFrame* frame : Form1->Client()->findChildren<QFrame*>()) {
            if (frame->frameShape() != QFrame::NoFrame || !dynamic_cast<TControl*>(frame))
                continue;
            QVERIFY2(frame->frameWidth() == 0 && frame->contentsMargins().isNull(),
                     qPrintable(QStringLiteral("%1: frame %2, margins %3 %4 %5 %6")
                                    .arg(frame->objectName())
                                    .arg(frame->frameWidth())
                                    .arg(frame->contentsMargins().left())
                                    .arg(frame->contentsMargins().top())
                                    .arg(frame->contentsMargins().right())
                                    .arg(frame->contentsMargins().bottom())));
        }
        // As high as its text, or its designed place, and no more.
        const int high =
            std::max(ScaledRect(Form1->Label5->Bounds(), factor).height(), Form1->Label5->fontMetrics().height() + 1);
        QVERIFY2(Form1->Label5->height() <= high,
                 qPrintable(
                     QStringLiteral("vardino.example is %1 high, at most %2").arg(Form1->Label5->height()).arg(high)));
    }

    // Back at 1, every control is where, as large and in the font it was at start.
    void backToOne()
    {
        Form1->SetScale(kBoard);
        Form1->SetScale(1.0);
        const QMap<QString, Snapshot> now = Take();
        for (auto it = FAtStart.cbegin(); it != FAtStart.cend(); ++it) {
            QVERIFY2(now.contains(it.key()), qPrintable(it.key()));
            QCOMPARE(now.value(it.key()).Geometry, it.value().Geometry);
            QCOMPARE(now.value(it.key()).Font, it.value().Font);
        }
        QCOMPARE(Form1->Client()->minimumSize(), QSize(kExtentWidth, kExtentHeight));
    }

    // The drill computes in designed pixels, and the screen shows them at the
    // factor: the arrow under the first number, the line shortened.
    void drillAtScale()
    {
        Form1->SetScale(kBoard);
        const int first = TextToInteger(Form1->Edit1->Text());
        NumberButton(first)->Click();
        QVERIFY(Phase2());
        QCOMPARE(Form1->Image5->Left(), 16 + 32 * first);
        QCOMPARE(Form1->Image5->x(), Scaled(16 + 32 * first, kBoard));
        Form1->Edit5->SetText(QStringLiteral("10"));
        QCOMPARE(Form1->Panel1->Width(), 32 * 10 + 42);
        QCOMPARE(Form1->Panel1->width(), Scaled(8 + 362, kBoard) - Scaled(8, kBoard));
        QCOMPARE(Form1->Image3->Left(), 32 * 10 + 50);
        QCOMPARE(Form1->Image3->x(), Scaled(32 * 10 + 50, kBoard));
    }

    // The signs of a cue stand where the designed layout puts them, at the factor.
    void signsAtScale()
    {
        StartVisualCues(true);
        Form1->SetScale(kBoard);
        if (Phase2()) // a wrong result ends it, and a new exercise starts
            NumberButton(TextToInteger(Form1->Edit1->Text()) == 20 ? 0 : 20)->Click();
        QVERIFY(!Phase2());
        const int first = TextToInteger(Form1->Edit1->Text());
        const int wrong = first == 0 ? 1 : 0;
        NumberButton(wrong)->Click();
        auto* mark = Form1->Panel1->findChild<TImage*>(QStringLiteral("CueMark"));
        auto* caption = Form1->Client()->findChild<TCaption*>(QStringLiteral("CueCaption"));
        QVERIFY(mark && caption);
        QCOMPARE(mark->geometry().topLeft(), NumberButton(wrong)->geometry().topLeft());
        QCOMPARE(caption->y(), Scaled(caption->Top(), kBoard));
        QCOMPARE(caption->font().pixelSize(), Scaled(20, kBoard));
        QCOMPARE(caption->width(),
                 Scaled(caption->Left() + caption->Width(), kBoard) - Scaled(caption->Left(), kBoard));
        TakeSignsAway();
    }

    // The hops after a wrong result stand where the designed layout puts them, at
    // the factor: their band above the line, the equation in the captions' band.
    void hopsAtScale()
    {
        Form1->SetScale(kBoard);
        Form1->Edit5->SetText(QStringLiteral("2")); // at most two hops
        if (Phase2())
            NumberButton(TextToInteger(Form1->Edit1->Text()) == 2 ? 0 : 2)->Click();
        NumberButton(TextToInteger(Form1->Edit1->Text()))->Click();
        QVERIFY(Phase2());
        QVERIFY(StartHops(2000));
        auto* line = Form1->Client()->findChild<QWidget*>(QStringLiteral("Hops"));
        QVERIFY(line);
        QCOMPARE(line->geometry(), ScaledRect(HopsBand(), kBoard));
        QVERIFY(QTest::qWaitFor([] { return HopsLanded(); }, 10000));
        auto* equation = Form1->Client()->findChild<TLabel*>(QStringLiteral("HopsEquation"));
        QVERIFY(equation && !equation->isHidden());
        QCOMPARE(equation->y(), Scaled(CaptionBand().top(), kBoard));
        QCOMPARE(equation->x(), Scaled(equation->Left(), kBoard));
        QCOMPARE(equation->font().pixelSize(), Scaled(equation->DesignedFont()->pixelSize(), kBoard));
        EndHops();
    }

    // Larger than the scaled client area, the window shows it centred on the
    // window's own colour; smaller, it scrolls.
    void centred()
    {
        const QSize before = Form1->size();
        Form1->SetScale(2.0);
        Form1->resize(1600, 800);
        QTRY_COMPARE(Form1->Client()->geometry(), QRect((1600 - 1480) / 2, (800 - 650) / 2, 1480, 650));
        const QImage shot = Form1->grab().toImage();
        const QColor window = Form1->palette().color(QPalette::Window);
        QCOMPARE(shot.pixelColor(5, 5), window);
        QCOMPARE(shot.pixelColor(1595, 795), window);
        QCOMPARE(shot.pixelColor(60 + 100 * 2, 75 + 150 * 2), window); // the client's own ground
        Form1->resize(800, 400);
        auto* scroll = Form1->findChild<QScrollArea*>();
        QTRY_VERIFY(scroll->horizontalScrollBar()->isVisible());
        Form1->SetScale(1.0);
        Form1->resize(before);
    }

    // The largest factor at which 740 x 325 fits the screen, in the window's own
    // pixels: with the desktop's text size those are fewer, and together they
    // come to the same size on the screen.
    void fullScreenScale_data()
    {
        QTest::addColumn<QSize>("screen"); // in device pixels
        QTest::addColumn<double>("text");  // the desktop's text size, as Qt's ratio
        QTest::addColumn<double>("factor");
        QTest::newRow("1024 x 768") << QSize(1024, 768) << 1.0 << 1024.0 / 740;
        QTest::newRow("1280 x 1024") << QSize(1280, 1024) << 1.0 << 1280.0 / 740;
        QTest::newRow("1366 x 768") << QSize(1366, 768) << 1.0 << 1366.0 / 740;
        QTest::newRow("1480 x 650, exactly 2") << QSize(1480, 650) << 1.0 << 2.0;
        QTest::newRow("1480 x 1000, exactly 2") << QSize(1480, 1000) << 1.0 << 2.0;
        QTest::newRow("1920 x 1080") << QSize(1920, 1080) << 1.0 << kBoard;
        QTest::newRow("a wide, low screen") << QSize(3440, 1000) << 1.0 << 1000.0 / 325;
        QTest::newRow("2560 x 1440") << QSize(2560, 1440) << 1.0 << 2560.0 / 740;
        QTest::newRow("3840 x 2160") << QSize(3840, 2160) << 1.0 << 3840.0 / 740;
        QTest::newRow("1920 x 1080, text 150 %") << QSize(1920, 1080) << 1.5 << kBoard / 1.5;
        QTest::newRow("1920 x 1080, text 200 %") << QSize(1920, 1080) << 2.0 << kBoard / 2;
        QTest::newRow("3840 x 2160, text 200 %") << QSize(3840, 2160) << 2.0 << 3840.0 / 740 / 2;
        QTest::newRow("1024 x 768, text 125 %") << QSize(1024, 768) << 1.25 << 1024.0 / 740 / 1.25;
    }
    void fullScreenScale()
    {
        QFETCH(QSize, screen);
        QFETCH(double, text);
        QFETCH(double, factor);
        const QSize logical = (QSizeF(screen) / text).toSize();
        const double got = textscale::FullScreenScale(QSize(740, 325), logical);
        QVERIFY2(std::abs(got - factor) < 1e-3, qPrintable(QString::number(got, 'g', 10)));
        // It fits, and fills one side of the screen to the pixel.
        const QSize client(Scaled(740, got), Scaled(325, got));
        QVERIFY(client.width() <= logical.width() && client.height() <= logical.height());
        QVERIFY(client.width() == logical.width() || client.height() == logical.height());
        QCOMPARE(QString::number(textscale::FullScreenScale(QSize(740, 325), QSize(1920, 1080)), 'f', 2),
                 QStringLiteral("2.59"));
    }

    // F11 goes full screen at the screen's fit and back to the window as it was,
    // at 1; a held F11 does it once.
    void f11()
    {
        const QRect normal = Form1->geometry();
        const QMap<QString, Snapshot> before = Take();
        QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : Form1;
        QTest::keyClick(focus, Qt::Key_F11);
        QVERIFY(Form1->FullScreen());
        const double fit = textscale::FullScreenScale(QSize(740, 325), Form1->screen()->geometry().size());
        QCOMPARE(Form1->Scale(), fit);
        QCOMPARE(Form1->Panel1->Left(), 8);
        QCOMPARE(Form1->Panel1->x(), Scaled(8, fit));
        QTest::keyClick(focus, Qt::Key_F11);
        QVERIFY(!Form1->FullScreen());
        QCOMPARE(Form1->Scale(), 1.0);
        QTRY_COMPARE(Form1->geometry(), normal);
        const QMap<QString, Snapshot> after = Take();
        for (auto it = before.cbegin(); it != before.cend(); ++it)
            QCOMPARE(after.value(it.key()).Geometry, it.value().Geometry);
        // Held, F11 goes in once: its repeated presses do nothing.
        QTest::keyPress(focus, Qt::Key_F11);
        QTest::keyPress(focus, Qt::Key_F11);
        QTest::keyRelease(focus, Qt::Key_F11);
        QVERIFY(Form1->FullScreen());
        QTest::keyClick(focus, Qt::Key_F11);
        QVERIFY(!Form1->FullScreen());
        // Qt's own window state, as a window manager sets it, scales too.
        Form1->setWindowState(Qt::WindowFullScreen);
        QCOMPARE(Form1->Scale(), fit);
        Form1->setWindowState(Qt::WindowNoState);
        QCOMPARE(Form1->Scale(), 1.0);
    }

    // The scanning frame stands round what it offers at the factor, its rings as
    // wide as the factor makes them, and is placed again when the scale changes.
    // Last: the scanner stays with the window.
    void scanFrameAtScale()
    {
        QVERIFY(QTest::qWaitForWindowActive(Form1));
        StartScanning(TScanOptions{TScanMode::Steps, 0, 0});
        QWidget* frame = nullptr;
        QVERIFY(QTest::qWaitFor(
            [&] {
                for (QWidget* w : Form1->Client()->findChildren<QWidget*>())
                    if (!dynamic_cast<TControl*>(w) && w->accessibleName() == QLatin1String("da 0 a 4") &&
                        !w->isHidden())
                        frame = w;
                return frame != nullptr;
            },
            5000));
        // Round the buttons 0 to 4 and 5 pixels out: their rings.
        const QRect designed(16 - 5, 176 - 5, 144 + 25 - 16 + 10, 25 + 10);
        QCOMPARE(frame->geometry(), designed);
        Form1->SetScale(kBoard);
        QCOMPARE(frame->geometry(), ScaledRect(designed, kBoard));
        const QImage rings = frame->grab().toImage();
        QCOMPARE(rings.pixelColor(1, 1), QColor(Qt::black));   // the outer ring, 2 designed pixels
        QCOMPARE(rings.pixelColor(7, 7), QColor(Qt::yellow));  // the middle one, from 2 to 4
        QCOMPARE(rings.pixelColor(11, 11), QColor(Qt::black)); // the inner one, from 4 to 5
        Form1->SetScale(1.0);
        QCOMPARE(frame->geometry(), designed);
    }
};

VARDINO_TEST_MAIN(TestWindowScale)
#include "tst_windowscale.moc"
