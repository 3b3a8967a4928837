// Switch scanning of the number line: the program's use of the scanning rules,
// the switches and the frame.
#include "vardino/scanner.h"

#include "platform/desktop/announce.h"
#include "vardino/lessonwindow.h"
#include "vardino/unit1.h"

#include <QApplication>
#include <algorithm>
#include <chrono>

namespace {
// How long until the screen reader has said the drill's last words (0 when done).
int SpeechLeftMs()
{
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(AnnouncementSaidBy() - std::chrono::steady_clock::now());
    return int(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
}
} // namespace

QString ScanPhrase(const TScanRange& range)
{
    if (range.First == range.Last)
        return QString::number(range.First);
    return QStringLiteral("da %1 a %2").arg(range.First).arg(range.Last);
}

TScanner::TScanner(TForm1* form, const TScanOptions& options)
    : QObject(form), FForm(form), FRules(options.Mode, options.OfferMs, kPassesPerGroup), FFrame(new TScanFrame(form)),
      FInput(new TSwitchInput(form, options.Mode == TScanMode::Steps, options.HoldMs))
{
    FTimer.setSingleShot(true);
    connect(&FTimer, &QTimer::timeout, this, [this] { OnTimer(); });
    // The helper's controls beside the pupil do what they always do.
    FInput->Exempt = [form](const QWidget* w) {
        return w == form->GroupBox1 || w == form->GroupBox2 || w == form->Edit5 || w == form->BitBtn1 ||
               w == form->BitBtn2;
    };
    FInput->Ready = [this] { return FRules.Offering() && !MustWait(); };
    FInput->Pressed = [this](TSwitch which) { Pressed(which); };
    FInput->Holding = [this](bool holding) {
        if (holding) {
            FRules.Hold();
            FTimer.stop();
        } else {
            FRules.Release(ScanNow());
            Schedule();
        }
    };
    FInput->Progress = [this](std::optional<double> progress) { FFrame->SetProgress(progress); };
    // A number pressed by the switch or by any other way (the accessibility bus):
    // scanning waits while its handler runs, cue and all, then starts again.
    const auto numbers = form->NumberButtons();
    std::vector<TButton*> pressable(numbers.begin(), numbers.end());
    for (TButton* button : {static_cast<TButton*>(form->BitBtn4), static_cast<TButton*>(form->BitBtn5)})
        if (button)
            pressable.push_back(button);
    for (TButton* button : pressable) {
        connect(button, &QAbstractButton::pressed, this, [this] {
            FHandling = true;
            Pause();
        });
        // Connected after the button's own handler, so this runs once it is done.
        connect(button, &QAbstractButton::clicked, this, [this] {
            FHandling = false;
            FInput->StartTremorWindow(); // presses made during the cue count as a tremor
            Restart();
        });
    }
    form->installEventFilter(this);
    form->Panel1->installEventFilter(this);
    Restart();
}

TScanner::~TScanner()
{
    delete FInput;
    delete FFrame;
}

std::vector<TButton*> TScanner::Items() const
{
    if (SummaryShown()) {
        std::vector<TButton*> items;
        for (TButton* button : {static_cast<TButton*>(FForm->BitBtn4), static_cast<TButton*>(FForm->BitBtn5)})
            if (!button->isHidden())
                items.push_back(button);
        return items;
    }
    // Buttons beyond the line's width are clipped away; one cut through is not offered.
    const auto buttons = FForm->NumberButtons();
    size_t count = 0;
    while (count < buttons.size() && !buttons[count]->isHidden() &&
           buttons[count]->Left() + buttons[count]->Width() <= FForm->Panel1->Width())
        ++count;
    return std::vector<TButton*>(buttons.begin(), buttons.begin() + std::ptrdiff_t(count));
}

bool TScanner::MustWait() const
{
    return FHandling || !FForm->isActiveWindow() || QApplication::activeModalWidget() != nullptr;
}

void TScanner::Pause()
{
    FInput->LetGo(); // a press held now was meant for what is no longer offered
    FTimer.stop();
    FRules.Stop();
    FFrame->SetProgress(std::nullopt);
    FFrame->hide();
}

void TScanner::Restart()
{
    Pause();
    if (MustWait())
        return; // the window's activation starts again
    const std::vector<TScanRange> groups = ScanGroups(int(Items().size()));
    if (groups.empty())
        return; // no line: nothing to offer until the highest number changes
    // The first offer comes once the drill's last words (a verdict) are out.
    if (const int wait = SpeechLeftMs(); wait > 0) {
        FTimer.start(wait);
        return;
    }
    FRules.Start(groups, ScanNow());
    Offer();
}

void TScanner::Offer()
{
    const TScanRange item = FRules.Offered();
    const std::vector<TButton*> buttons = Items();
    // In the client area's designed pixels: the place of the buttons' parent (the
    // line, or the summary), and the buttons' in it.
    const bool summary = SummaryShown();
    const TControl* parent = summary ? static_cast<TControl*>(FForm->Panel3) : FForm->Panel1;
    const QPoint origin(parent->Left(), parent->Top());
    const QRect first = buttons[item.First]->Bounds().translated(origin);
    const QRect last = buttons[item.Last]->Bounds().translated(origin);
    // A button of the summary is said by its caption.
    const QString phrase = summary ? buttons[item.First]->Caption().remove(QLatin1Char('&')) : ScanPhrase(item);
    FFrame->Frame(first.united(last), phrase);
    Announce(phrase);
    Schedule();
}

void TScanner::Schedule()
{
    const std::optional<TScanClock> end = FRules.EndsAt();
    if (!end) {
        FTimer.stop();
        return;
    }
    FTimer.start(int(std::max<TScanClock>(*end - ScanNow(), 0)));
}

void TScanner::OnTimer()
{
    if (MustWait()) {
        Pause();
        return;
    }
    // A screen reader says each offer whole, and never loses the drill's words to one.
    if (const int wait = SpeechLeftMs(); wait > 0) {
        FTimer.start(wait);
        return;
    }
    if (!FRules.Offering()) {
        Restart(); // waited for the drill's words
        return;
    }
    if (FRules.Tick(ScanNow()))
        Offer();
    else
        Schedule();
}

void TScanner::Pressed(TSwitch which)
{
    if (!FRules.Offering() || MustWait())
        return;
    if (which == TSwitch::Move) {
        FRules.Move(ScanNow());
        Offer();
        return;
    }
    if (const std::optional<int> number = FRules.Pick(ScanNow()))
        Items()[size_t(*number)]->click(); // exactly a click: its press, its handler, then Restart
    else
        Offer(); // the group's numbers
}

bool TScanner::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::WindowActivate:
        if (watched == FForm && !FRules.Offering() && !FTimer.isActive())
            Restart();
        return false;
    case QEvent::WindowDeactivate:
        if (watched == FForm)
            Pause();
        return false;
    case QEvent::Resize:
        // A new highest number: a new line to scan.
        if (watched == FForm->Panel1 && !FHandling)
            Restart();
        return false;
    default:
        return false;
    }
}

void StartScanning(const TScanOptions& options) { new TScanner(Form1, options); }
