#pragma once
// Switch scanning, for a pupil who can press only one switch: the groups of the
// number line, then the numbers of the chosen group, are offered one after the
// other under a thick frame, and the switch (Space, Enter or any mouse button)
// picks the one offered. Off unless the program is started with --scan.
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QSet>
#include <QTimer>

class TForm1;
class TScanFrame;

// The step of --scan in milliseconds: value is what follows "--scan=", null for
// the option alone (1.5 s). Seconds from 0.5 to 10, with '.' or ',' before the
// decimals; -1 for anything else.
int ScanStepMs(const char* value);

// The numbers First to Last offered together.
struct TScanRange {
    int First = 0, Last = 0;
    bool operator==(const TScanRange&) const = default;
};

// The groups of a line of count buttons (0 to count - 1): fives from 0, a last
// number left alone joining the group before it (0-4, 5-9, 10-14, 15-20). A
// line of five buttons or fewer is one group, scanned number by number.
QList<TScanRange> ScanGroups(int count);

// What the pupil hears for an offer: "da 5 a 9", or the number alone.
QString ScanPhrase(const TScanRange& range);

class TScanner : public QObject {
    Q_OBJECT
public:
    TScanner(TForm1* form, int stepMs);
    ~TScanner() override;

    // What is offered now, as said; empty while scanning waits.
    QString Offered() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class TLevel { Groups, Numbers };

    // Buttons of the line the pupil sees whole, from 0 on.
    int ShownButtons() const;
    // Why scanning must wait: the window inactive, a box over it, a number's handler running.
    bool MustWait() const;
    const QList<TScanRange>& Items() const { return FLevel == TLevel::Groups ? FGroups : FNumbers; }

    void Restart(); // back to the first group, once the drill's words are out
    void Pause();   // nothing offered, no timer
    void Offer();   // frame and words for the item at FIndex
    void Step();    // the timer: the next item
    void Switch();  // the pupil's press
    bool Exempt(const QPoint& formPos) const;
    bool SwitchKey(QObject* watched, QEvent* event);
    bool SwitchMouse(QObject* watched, QEvent* event);

    TForm1* FForm;
    TScanFrame* FFrame;
    int FStepMs;
    QTimer FTimer;
    TLevel FLevel = TLevel::Groups;
    QList<TScanRange> FGroups, FNumbers;
    int FIndex = -1;    // into Items(); -1 while nothing is offered
    int FPasses = 0;    // whole passes through the chosen group's numbers
    bool FHeld = false; // a number's handler is running
    QElapsedTimer FLastSwitch;
    QSet<int> FKeysDown;
    bool FMouseDown = false;
};

// Starts scanning the main window, one step every stepMs.
void StartScanning(int stepMs);
