// Switch access on a form: the switches' presses and the frame.
#include "platform/switchaccess/switches.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <chrono>

namespace {
// The frame's rings, outside in: black, yellow, black. Whatever lies beneath (the
// red line, the grey face, a white field), one of the two colours stands out.
constexpr int kOuterRing = 2, kMiddleRing = 2, kInnerRing = 1;
constexpr int kFrameWidth = kOuterRing + kMiddleRing + kInnerRing;
const QColor kRingYellow(0xff, 0xff, 0x00);
// How often a held press's progress is drawn again: smooth to the eye, and a
// steady filling, never a flash.
constexpr int kProgressMs = 40;

// Fills the ring of the given width just inside r, black, with yellow along it
// clockwise from the top left corner for the share done (0 to 1): the ring
// fills as a press is held.
void PaintFilling(QPainter& painter, const QRect& r, int width, double done)
{
    const QRect top(r.left(), r.top(), r.width(), width), bottom(r.left(), r.bottom() - width + 1, r.width(), width);
    const QRect left(r.left(), r.top(), width, r.height()), right(r.right() - width + 1, r.top(), width, r.height());
    for (const QRect& side : {top, right, bottom, left})
        painter.fillRect(side, Qt::black);
    double length = done * 2.0 * (r.width() + r.height());
    auto take = [&](int side) {
        const int got = int(std::min<double>(length, side));
        length -= got;
        return got;
    };
    int n = take(r.width());
    painter.fillRect(QRect(r.left(), r.top(), n, width), kRingYellow);
    n = take(r.height());
    painter.fillRect(QRect(r.right() - width + 1, r.top(), width, n), kRingYellow);
    n = take(r.width());
    painter.fillRect(QRect(r.right() - n + 1, r.bottom() - width + 1, n, width), kRingYellow);
    n = take(r.height());
    painter.fillRect(QRect(r.left(), r.bottom() - n + 1, width, n), kRingYellow);
}
} // namespace

TScanClock ScanNow()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

TScanFrame::TScanFrame(TForm* form) : QWidget(form->Client()), FForm(form)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    hide();
    connect(form, &TForm::ScaleChanged, this, [this] { Place(); });
}

void TScanFrame::Place() { setGeometry(FForm->ToScaled(FArea)); }

void TScanFrame::Frame(const QRect& area, const QString& name)
{
    FArea = area.adjusted(-kFrameWidth, -kFrameWidth, kFrameWidth, kFrameWidth);
    Place();
    setAccessibleName(name);
    raise();
    show();
}

void TScanFrame::SetProgress(std::optional<double> progress)
{
    if (progress == FProgress)
        return;
    FProgress = progress;
    update();
}

void TScanFrame::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The rings in designed pixels, each as wide as the window's scale makes one.
    const double factor = FForm->Scale();
    if (factor != 1.0)
        painter.scale(factor, factor);
    QRect r(QPoint(0, 0), FArea.size());
    auto ring = [&](int width, QColor colour) {
        painter.fillRect(QRect(r.left(), r.top(), r.width(), width), colour);
        painter.fillRect(QRect(r.left(), r.bottom() - width + 1, r.width(), width), colour);
        painter.fillRect(QRect(r.left(), r.top(), width, r.height()), colour);
        painter.fillRect(QRect(r.right() - width + 1, r.top(), width, r.height()), colour);
        r.adjust(width, width, -width, -width);
    };
    ring(kOuterRing, Qt::black);
    if (FProgress) {
        PaintFilling(painter, r, kMiddleRing, *FProgress);
        r.adjust(kMiddleRing, kMiddleRing, -kMiddleRing, -kMiddleRing);
    } else {
        ring(kMiddleRing, kRingYellow);
    }
    ring(kInnerRing, Qt::black);
}

TSwitchInput::TSwitchInput(TForm* form, bool twoSwitches, int holdMs)
    : QObject(form), FForm(form), FTwoSwitches(twoSwitches), FPresses(holdMs)
{
    FHoldTimer.setInterval(kProgressMs);
    connect(&FHoldTimer, &QTimer::timeout, this, [this] { Tick(); });
    // Qt asks the application's event filters last installed first, and the form
    // installed its dialog keys when it was made, before this: the switch sees
    // Space and Enter before they do. Otherwise Enter would click the focused or
    // default button (Azzera, Chiudi) and Space would press the focused one,
    // whatever the pupil meant to pick; and in the highest-number field, Space
    // would type a blank and Enter do nothing.
    qApp->installEventFilter(this);
}

TSwitchInput::~TSwitchInput() { qApp->removeEventFilter(this); }

std::optional<TSwitch> TSwitchInput::KeySwitch(const QKeyEvent* key) const
{
    if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return std::nullopt;
    switch (key->key()) {
    case Qt::Key_Space:
        return FTwoSwitches ? TSwitch::Move : TSwitch::Pick;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return TSwitch::Pick;
    default:
        return std::nullopt;
    }
}

std::optional<TSwitch> TSwitchInput::ButtonSwitch(Qt::MouseButton button) const
{
    if (!FTwoSwitches)
        return TSwitch::Pick;
    if (button == Qt::LeftButton)
        return TSwitch::Move;
    if (button == Qt::RightButton)
        return TSwitch::Pick;
    return std::nullopt;
}

bool TSwitchInput::Key(QObject* watched, QKeyEvent* key)
{
    const std::optional<TSwitch> which = KeySwitch(key);
    if (!which || !IsFirstKeyDelivery(watched, FForm))
        return false;
    if (key->type() == QEvent::KeyRelease) {
        if (FKeys.Release(key)) {
            Up(*which);
            return true;
        }
        return FKeys.IsDown(key->key()); // a held key's repeat
    }
    if (!FKeys.Press(key))
        Down(*which);
    return true;
}

bool TSwitchInput::IsExempt(const QWidget* watched, const QPoint& pos) const
{
    // The control under the pointer; the frame lets every press through to it.
    const QWidget* target = FForm->childAt(watched->mapTo(FForm, pos));
    for (const QWidget* w = target; w && w != FForm; w = w->parentWidget())
        if (qobject_cast<const QScrollBar*>(w) || (Exempt && Exempt(w)))
            return true;
    return false; // the face of the window itself
}

bool TSwitchInput::Mouse(QObject* watched, QMouseEvent* mouse)
{
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || widget->window() != FForm)
        return false;
    const std::optional<TSwitch> which = ButtonSwitch(mouse->button());
    if (mouse->type() == QEvent::MouseButtonRelease) {
        if (!FButtons.remove(int(mouse->button())))
            return false;
        if (which)
            Up(*which);
        return true;
    }
    // Every delivery of a press (to the control under the pointer, then to its
    // parents) asks the same question, so an exempt press stays exempt all the way.
    if (!which || IsExempt(widget, mouse->position().toPoint()))
        return false;
    if (!FButtons.contains(int(mouse->button()))) {
        FButtons.insert(int(mouse->button()));
        Down(*which);
    }
    return true;
}

void TSwitchInput::Down(TSwitch which)
{
    if (Ready && !Ready())
        return;
    if (const std::optional<int> counted = FPresses.Down(int(which), ScanNow())) {
        if (Pressed)
            Pressed(TSwitch(*counted));
        return;
    }
    if (!FPresses.Holding())
        return; // a tremor
    if (Holding)
        Holding(true);
    Tick();
    FHoldTimer.start();
}

void TSwitchInput::Up(TSwitch which)
{
    const bool held = FPresses.Holding();
    FPresses.Up(int(which));
    if (held && !FPresses.Holding())
        LetGo();
}

void TSwitchInput::LetGo()
{
    FPresses.Clear();
    FHoldTimer.stop();
    if (Progress)
        Progress(std::nullopt);
    if (Holding)
        Holding(false);
}

void TSwitchInput::Tick()
{
    const TScanClock now = ScanNow();
    if (const std::optional<int> counted = FPresses.Due(now)) {
        LetGo();
        if (Pressed)
            Pressed(TSwitch(*counted));
        return;
    }
    if (Progress)
        Progress(FPresses.Progress(now));
}

bool TSwitchInput::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        return Key(watched, static_cast<QKeyEvent*>(event));
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseButtonRelease:
        return Mouse(watched, static_cast<QMouseEvent*>(event));
    case QEvent::WindowDeactivate:
        if (watched == FForm) {
            // The switches' releases go to another window.
            FKeys.Clear();
            FButtons.clear();
            if (FPresses.Holding())
                LetGo();
        }
        return false;
    default:
        return false;
    }
}
