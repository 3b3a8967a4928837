// How long a pupil waits for the judgement to show: from the delivery of a number
// button's click to the paint of the face (with the blue arrow after a right result),
// which happens before the cue starts. Prints the median over many presses.
//
// Run it under an X server (for example Xvfb) to include the window system's paint;
// cues are silent here (SDL_AUDIODRIVER=none), so a right result still pauses 1 s.
#include "platform/toolkit/application.h"
#include "vardino/unit1.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QWindow>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {
// Notes the moment a picture is painted.
class PaintClock : public QObject {
public:
    explicit PaintClock(QWidget* watched) { watched->installEventFilter(this); }
    qint64 PaintedAt = -1;
    QElapsedTimer* Clock = nullptr;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && PaintedAt < 0)
            PaintedAt = Clock->nsecsElapsed();
        return false;
    }
};

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Presses the result in phase 2 and returns the time to the face's paint, in ms.
double Measure(bool right, QElapsedTimer& clock)
{
    ShowExercise(3, 4);
    Form1->Image5->SetLeft(112);
    Form1->Image5->Show();
    Form1->Label4->Show();
    Form1->Edit4->Show();
    Application->ProcessMessages();
    PaintClock face(right ? static_cast<QWidget*>(Form1->Image1) : Form1->Image2);
    PaintClock arrow(Form1->Image6);
    face.Clock = arrow.Clock = &clock;
    const qint64 start = clock.nsecsElapsed();
    Form1->NumberButtons()[right ? 7 : 8]->click();
    const qint64 painted = right ? std::max(face.PaintedAt, arrow.PaintedAt) : face.PaintedAt;
    return painted < 0 ? -1.0 : double(painted - start) / 1e6;
}
} // namespace

int main()
{
    qputenv("SDL_AUDIODRIVER", "none");
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TApplication application;
    Application->Initialize();
    Application->CreateForm(Form1);
    Form1->Edit5->SetText(QStringLiteral("1")); // keep each next exercise cheap and alike
    QElapsedTimer clock;
    clock.start();
    while (!(Form1->windowHandle() && Form1->windowHandle()->isExposed()) && clock.elapsed() < 5000)
        Application->ProcessMessages();
    constexpr int presses = 50;
    for (bool right : {true, false}) {
        std::vector<double> times;
        for (int i = 0; i < presses; ++i) {
            const double ms = Measure(right, clock);
            if (ms < 0) {
                std::fprintf(stderr, "the %s face was never painted\n", right ? "happy" : "sad");
                return 1;
            }
            times.push_back(ms);
        }
        std::printf("%s feedback painted, median over %d presses: %.2f ms (budget 16 ms) on %s\n",
                    right ? "right-result" : "wrong-result", presses, Median(times),
                    qPrintable(QGuiApplication::platformName()));
    }
    delete Form1;
    return 0;
}
