// How long the board waits for the drill to fill it: from the request to go full
// screen (F11) to the first full frame at the fitting scale on the screen, every
// control of the window painted at its scaled size and the paint through to the
// X server. Prints the median and the longest over many rounds in and out.
//
// Run it under an X server of the board's size, for example
//   xvfb-run -a -s "-screen 0 1920x1080x24" ./bench_fullscreen
#include "platform/toolkit/application.h"
#include "vardino/unit1.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QScreen>
#include <QWindow>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {
// Notes whether a widget has been painted at the size it has now.
class PaintWatch : public QObject {
public:
    explicit PaintWatch(QWidget* watched) : FWatched(watched) { watched->installEventFilter(this); }
    void Reset() { FPaintedSize = QSize(); }
    // Painted at its size at the scale (a label may be wider than its bounds).
    bool PaintedAtScale(double factor) const
    {
        const auto* control = dynamic_cast<TControl*>(FWatched);
        const QSize bounds = ScaledRect(control->Bounds(), factor).size();
        return factor != 1.0 && FPaintedSize == FWatched->size() &&
               FWatched->size().expandedTo(bounds) == FWatched->size();
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            FPaintedSize = FWatched->size();
        return false;
    }

private:
    QWidget* FWatched;
    QSize FPaintedSize;
};

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}
} // namespace

int main()
{
    qputenv("SDL_AUDIODRIVER", "none");
    TApplication application;
    Application->Initialize();
    Application->CreateForm(Form1);
    QElapsedTimer clock;
    clock.start();
    while (!(Form1->windowHandle() && Form1->windowHandle()->isExposed()) && clock.elapsed() < 5000)
        Application->ProcessMessages();
    const QSize screen = Form1->screen()->geometry().size();
    // The controls at the window's corners and its middle: the frame is full
    // when each of them has been painted at its scaled size.
    std::vector<std::unique_ptr<PaintWatch>> watches;
    for (QWidget* w : std::initializer_list<QWidget*>{Form1->Image4, Form1->Label2, Form1->Panel2, Form1->Panel1,
                                                      Form1->Button21, Form1->Label3, Form1->BitBtn1, Form1->Edit1})
        watches.push_back(std::make_unique<PaintWatch>(w));

    constexpr int rounds = 30;
    std::vector<double> times;
    for (int i = 0; i < rounds; ++i) {
        for (auto& w : watches)
            w->Reset();
        const qint64 start = clock.nsecsElapsed();
        Form1->SetFullScreen(true);
        const qint64 deadline = clock.elapsed() + 5000;
        const auto full = [&] {
            return Form1->size() == screen && std::all_of(watches.begin(), watches.end(),
                                                          [](auto& w) { return w->PaintedAtScale(Form1->Scale()); });
        };
        while (!full() && clock.elapsed() < deadline)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (!full()) {
            std::fprintf(stderr, "no full frame at %dx%d within 5 s (the window is %dx%d)\n", screen.width(),
                         screen.height(), Form1->width(), Form1->height());
            return 1;
        }
        Application->PaintNow({}); // the paint through to the X server
        times.push_back(double(clock.nsecsElapsed() - start) / 1e6);
        Form1->SetFullScreen(false);
        const qint64 back = clock.elapsed() + 5000;
        while ((Form1->FullScreen() || Form1->Scale() != 1.0) && clock.elapsed() < back)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        Application->ProcessMessages();
    }
    std::printf("first full frame after going full screen at %dx%d (scale %.2f), median over %d rounds: %.1f ms, "
                "longest %.1f ms (budget 100 ms) on %s\n",
                screen.width(), screen.height(), std::min(screen.width() / 740.0, screen.height() / 325.0), rounds,
                Median(times), *std::max_element(times.begin(), times.end()),
                qPrintable(QGuiApplication::platformName()));
    delete Form1;
    return 0;
}
