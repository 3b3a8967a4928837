// Switch access on a form: the switches' presses.
#include "platform/switchaccess/switchinput.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>

namespace {
// How often a held press's progress is drawn again: smooth to the eye, and a
// steady filling, never a flash.
constexpr int kProgressMs = 40;

// The presses are followed by source, a key or a button (a key's code, a button's
// flag negated, so that the two never meet): one switch on two devices is two
// sources, and letting go of one leaves a press held on the other.
int ButtonSource(Qt::MouseButton button) { return -int(button); }
} // namespace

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
    if (!IsFirstKeyDelivery(watched, FForm))
        return false;
    const int source = key->key();
    const auto down = FDown.constFind(source);
    if (key->type() == QEvent::KeyRelease) {
        // A key is a switch or not as it goes down; its release is known by the
        // key alone. Let go with Ctrl, Alt or Meta down (held, or latched by Sticky
        // Keys), a switch is let go all the same.
        if (down == FDown.cend())
            return false;
        if (!key->isAutoRepeat()) {
            FDown.erase(down);
            Up(source);
        }
        return true;
    }
    if (down != FDown.cend())
        return true; // a held key's repeat, whatever modifiers are down by now
    const std::optional<TSwitch> which = KeySwitch(key);
    if (!which)
        return false;
    FDown.insert(source, *which);
    if (!key->isAutoRepeat())
        Down(source);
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
    const int source = ButtonSource(mouse->button());
    if (mouse->type() == QEvent::MouseButtonRelease) {
        if (!FDown.remove(source))
            return false;
        Up(source);
        return true;
    }
    // Every delivery of a press (to the control under the pointer, then to its
    // parents) asks the same question, so an exempt press stays exempt all the way.
    const std::optional<TSwitch> which = ButtonSwitch(mouse->button());
    if (!which || IsExempt(widget, mouse->position().toPoint()))
        return false;
    if (!FDown.contains(source)) {
        FDown.insert(source, *which);
        Down(source);
    }
    return true;
}

void TSwitchInput::Down(int source)
{
    if (Ready && !Ready())
        return;
    const bool wasHolding = FPresses.Holding();
    if (const std::optional<int> counted = FPresses.Down(source, ScanNow())) {
        Count(*counted);
        return;
    }
    if (wasHolding || !FPresses.Holding())
        return; // a tremor, or a slip while another press is held
    if (Holding)
        Holding(true);
    Tick();
    FHoldTimer.start();
}

void TSwitchInput::Up(int source)
{
    const bool held = FPresses.Holding();
    FPresses.Up(source);
    if (held && !FPresses.Holding())
        EndHold();
}

void TSwitchInput::LetGo()
{
    if (FPresses.Holding())
        EndHold();
}

void TSwitchInput::EndHold()
{
    FPresses.Clear();
    FHoldTimer.stop();
    if (Progress)
        Progress(std::nullopt);
    if (Holding)
        Holding(false);
}

void TSwitchInput::Count(int source)
{
    const auto down = FDown.constFind(source);
    if (down != FDown.cend() && Pressed)
        Pressed(*down);
}

void TSwitchInput::Tick()
{
    const TScanClock now = ScanNow();
    if (const std::optional<int> counted = FPresses.Due(now)) {
        EndHold();
        Count(*counted);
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
            FDown.clear();
            LetGo();
        }
        return false;
    default:
        return false;
    }
}
