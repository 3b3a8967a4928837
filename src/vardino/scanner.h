#pragma once
// Switch scanning of the number line, for a pupil who uses switches: the groups
// of the line, then the numbers of the chosen group, are offered one after the
// other under a thick frame, and a switch picks the one offered. With one switch
// (Space, Enter or any mouse button) the offers follow one another by themselves;
// with two, Space or the left button moves to the next and Enter or the right
// button picks. Off unless the program is started with --scan.
#include "platform/switchaccess/scanframe.h"
#include "platform/switchaccess/scanrules.h"
#include "platform/switchaccess/switchinput.h"
#include "vardino/scanline.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

class TForm1;

// What the pupil hears for an offer: "da 5 a 9", or the number alone.
QString ScanPhrase(const TScanRange& range);

struct TScanOptions {
    TScanMode Mode = TScanMode::Automatic;
    int OfferMs = 0; // how long each offer of automatic scanning lasts
    int HoldMs = 0;  // 0: a press counts as it goes down
};

class TScanner : public QObject {
    Q_OBJECT
public:
    TScanner(TForm1* form, const TScanOptions& options);
    // The frame and the switches go with the scanner, though the form holds them.
    ~TScanner() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // What the switch is offered: the buttons of the line the pupil sees whole,
    // from 0 on, or once a lesson is done the summary's buttons.
    std::vector<TButton*> Items() const;
    // Why scanning must wait: the window inactive, a box over it, a number's handler running.
    bool MustWait() const;

    void Restart(); // back to the first group, once the drill's words are out
    void Pause();   // nothing offered, no timer, no press held
    void Offer();   // frame and words for what the rules offer
    void Schedule();
    void OnTimer(); // the next offer when the one offered has had its time, or the first once the words are out
    void Pressed(TSwitch which);

    TForm1* FForm;
    TScanRules FRules;
    // The frame is a child of the window's client area, which a closing window
    // deletes before the scanner: held so that the scanner sees it gone.
    QPointer<TScanFrame> FFrame;
    TSwitchInput* FInput;
    QTimer FTimer;
    bool FHandling = false; // a number's handler is running
};

// Starts scanning the main window.
void StartScanning(const TScanOptions& options);
