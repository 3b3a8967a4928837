#pragma once
// Switch access on a form: the switches' presses as a switch interface sends them
// (Space, Enter, mouse buttons), and the frame around what is offered.
#include "platform/toolkit/forms.h"
#include "platform/switchaccess/scanrules.h"

#include <QSet>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>

class QMouseEvent;

// Now on the clock that the scanning rules and the presses are given.
TScanClock ScanNow();

enum class TSwitch {
    Move, // step mode's first switch: Space or the left button
    Pick, // the one switch, or step mode's second: Enter or the right button
};

// The frame around what is offered: a child of the form's client area above
// every other control, which paints its rings and nothing else, lets every press
// through, and tells the accessibility bus what it frames (its name, the words
// said for it).
class TScanFrame : public QWidget {
public:
    explicit TScanFrame(TForm* form);

    // Frames area (in the client area's designed pixels), named name; drawn at
    // the window's scale, and placed again when the scale changes.
    void Frame(const QRect& area, const QString& name);
    // A press being held toward its hold time, as far as it has come (0 to 1);
    // nullopt: none.
    void SetProgress(std::optional<double> progress);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void Place();

    TForm* FForm;
    QRect FArea; // designed, the rings included
    std::optional<double> FProgress;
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
    void Done() { FPresses.Done(ScanNow()); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::optional<TSwitch> KeySwitch(const QKeyEvent* key) const;
    std::optional<TSwitch> ButtonSwitch(Qt::MouseButton button) const;
    bool Key(QObject* watched, QKeyEvent* key);
    bool Mouse(QObject* watched, QMouseEvent* mouse);
    bool IsExempt(const QWidget* watched, const QPoint& pos) const;
    void Down(TSwitch which);
    void Up(TSwitch which);
    void LetGo();
    void Tick(); // the held press's progress, and its count once held long enough

    TForm* FForm;
    bool FTwoSwitches;
    TSwitchPresses FPresses;
    THeldKeys FKeys;
    QSet<int> FButtons; // taken as a switch and not yet released
    QTimer FHoldTimer;
};
