#pragma once
// Switch access on a form: the switches' presses as a switch interface sends them
// (Space, Enter, mouse buttons).
#include "platform/toolkit/forms.h"
#include "platform/switchaccess/switchpresses.h"

#include <QHash>
#include <QTimer>

#include <functional>
#include <optional>

class QMouseEvent;

enum class TSwitch {
    Move, // step mode's first switch: Space or the left button
    Pick, // the one switch, or step mode's second: Enter or the right button
};

// The switches' presses on a form, as they count (see TSwitchPresses): a held
// key or button presses once, a press in the tremor window after the last does
// nothing, and with a hold time a press counts only once held that long. A press
// on an exempt control (and on the scroll bars) is no switch: it does what it
// always does. So is any key other than Space and Enter: the field still types.
class TSwitchInput : public QObject {
    Q_OBJECT
public:
    // Two switches: Space and the left button move, Enter and the right button
    // pick; one switch: Space, Enter and every button pick. The input starts
    // watching at once, ahead of the form's dialog keys.
    TSwitchInput(TForm* form, bool twoSwitches, int holdMs);
    ~TSwitchInput() override;

    // Whether a control, or the window itself, is the helper's, not the switch's.
    std::function<bool(const QWidget*)> Exempt;
    // Whether a press can count now; a press made while not is taken and dropped whole.
    std::function<bool()> Ready;
    // A press that counts.
    std::function<void(TSwitch)> Pressed;
    // A press has begun (true) or stopped (false) being held toward the hold time.
    std::function<void(bool)> Holding;
    // How far the press being held has come (see TScanFrame::SetProgress).
    std::function<void(std::optional<double>)> Progress;

    // What the last press did has ended (a number's handler and its cue): presses
    // made meanwhile were a tremor, and the window starts again now.
    void StartTremorWindow() { FPresses.StartTremorWindow(ScanNow()); }
    // Lets go of a press being held toward its hold time: it counts for nothing,
    // and the switch presses again only once it has come up. A pause or restart of
    // scanning must not leave it counting on into what is offered next.
    void LetGo();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::optional<TSwitch> KeySwitch(const QKeyEvent* key) const;
    std::optional<TSwitch> ButtonSwitch(Qt::MouseButton button) const;
    bool Key(QObject* watched, QKeyEvent* key);
    bool Mouse(QObject* watched, QMouseEvent* mouse);
    bool IsExempt(const QWidget* watched, const QPoint& pos) const;
    void Down(int source);
    void Up(int source);
    void EndHold();
    void Count(int source); // the switch of source pressed
    void Tick();            // the held press's progress, and its count once held long enough

    TForm* FForm;
    bool FTwoSwitches;
    TSwitchPresses FPresses;
    // The keys and buttons taken as a switch as they went down, by source (see
    // ButtonSource), until they come up.
    QHash<int, TSwitch> FDown;
    QTimer FHoldTimer;
};
