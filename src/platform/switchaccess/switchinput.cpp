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
