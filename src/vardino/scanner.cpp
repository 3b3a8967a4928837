// Switch scanning of the number line.
#include "scanner.h"

#include "announce.h"
#include "unit1.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

namespace {
constexpr int kDefaultStepMs = 1500;
constexpr int kShortestStepMs = 500;
constexpr int kLongestStepMs = 10000;
// A second press this soon after the first (or after what the first did) is a tremor.
constexpr qint64 kSwitchDeadMs = 300;
// Passes through a group's numbers before the groups come again.
constexpr int kPassesPerGroup = 2;
// The frame's rings, outside in: black, yellow, black. Whatever lies beneath (the
// red line, the grey face, a white field), one of the two colours stands out.
constexpr int kOuterRing = 2, kMiddleRing = 2, kInnerRing = 1;
constexpr int kFrameWidth = kOuterRing + kMiddleRing + kInnerRing;
} // namespace

// The frame around what is offered: a child of the client area above every other
// control, which paints its rings and nothing else, lets every press through, and
// tells the accessibility bus what it frames (its name, the words said).
class TScanFrame : public QWidget {
public:
    explicit TScanFrame(QWidget* parent) : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        hide();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        QRect r = rect();
        auto ring = [&](int width, QColor colour) {
            painter.fillRect(QRect(r.left(), r.top(), r.width(), width), colour);
            painter.fillRect(QRect(r.left(), r.bottom() - width + 1, r.width(), width), colour);
            painter.fillRect(QRect(r.left(), r.top(), width, r.height()), colour);
            painter.fillRect(QRect(r.right() - width + 1, r.top(), width, r.height()), colour);
            r.adjust(width, width, -width, -width);
        };
        ring(kOuterRing, Qt::black);
        ring(kMiddleRing, QColor(0xff, 0xff, 0x00));
        ring(kInnerRing, Qt::black);
    }
};

int ScanStepMs(const char* value)
{
    if (!value)
        return kDefaultStepMs;
    // Digits, then maybe '.' or ',' and more digits: nothing else, no sign, no exponent.
    const size_t n = std::strlen(value);
    size_t i = 0;
    long long whole = 0;
    while (i < n && value[i] >= '0' && value[i] <= '9' && whole <= kLongestStepMs)
        whole = whole * 10 + (value[i++] - '0');
    if (i == 0 || (i < n && value[i] >= '0' && value[i] <= '9'))
        return -1;
    long long thousandths = 0;
    if (i < n && (value[i] == '.' || value[i] == ',')) {
        ++i;
        const size_t start = i;
        long long scale = 100;
        while (i < n && value[i] >= '0' && value[i] <= '9') {
            if (scale == 0 && value[i] != '0')
                return -1; // finer than a millisecond
            thousandths += (value[i++] - '0') * scale;
            scale /= 10;
        }
        if (i == start)
            return -1;
    }
    if (i != n)
        return -1;
    const long long stepMs = whole * 1000 + thousandths;
    return stepMs >= kShortestStepMs && stepMs <= kLongestStepMs ? int(stepMs) : -1;
}

QList<TScanRange> ScanGroups(int count)
{
    if (count <= 0)
        return {};
    if (count <= 5)
        return {{0, count - 1}};
    QList<TScanRange> groups;
    for (int first = 0; first < count; first += 5)
        groups.append({first, std::min(first + 4, count - 1)});
    if (groups.back().First == groups.back().Last) {
        groups.removeLast();
        groups.back().Last = count - 1;
    }
    return groups;
}

QString ScanPhrase(const TScanRange& range)
{
    if (range.First == range.Last)
        return QString::number(range.First);
    return QStringLiteral("da %1 a %2").arg(range.First).arg(range.Last);
}

TScanner::TScanner(TForm1* form, int stepMs) : QObject(form), FForm(form), FStepMs(stepMs)
{
    FFrame = new TScanFrame(form->Client());
    FTimer.setSingleShot(true);
    connect(&FTimer, &QTimer::timeout, this, [this] { Step(); });
    // A number pressed by the switch or by any other way (the accessibility bus):
    // scanning waits while its handler runs, cue and all, then starts again.
    for (TButton* button : form->NumberButtons()) {
        connect(button, &QAbstractButton::pressed, this, [this] {
            FHeld = true;
            Pause();
        });
        // Connected after the button's own handler, so this runs once it is done.
        connect(button, &QAbstractButton::clicked, this, [this] {
            FHeld = false;
            FLastSwitch.start(); // presses made during the cue count as a tremor
            Restart();
        });
    }
    qApp->installEventFilter(this);
    Restart();
}

TScanner::~TScanner() { qApp->removeEventFilter(this); }

QString TScanner::Offered() const { return FIndex >= 0 ? ScanPhrase(Items()[FIndex]) : QString(); }

int TScanner::ShownButtons() const
{
    // Buttons beyond the line's width are clipped away; one cut through is not offered.
    const auto buttons = FForm->NumberButtons();
    int count = 0;
    while (count < int(buttons.size()) && !buttons[count]->isHidden() &&
           buttons[count]->geometry().right() < FForm->Panel1->width())
        ++count;
    return count;
}

bool TScanner::MustWait() const
{
    return FHeld || !FForm->isActiveWindow() || QApplication::activeModalWidget() != nullptr;
}

void TScanner::Pause()
{
    FTimer.stop();
    FIndex = -1;
    FFrame->hide();
}

void TScanner::Restart()
{
    Pause();
    if (MustWait())
        return; // the window's activation starts again
    FGroups = ScanGroups(ShownButtons());
    if (FGroups.isEmpty())
        return; // no line: nothing to offer until the highest number changes
    FLevel = TLevel::Groups;
    FPasses = 0;
    if (FGroups.size() == 1) {
        // A short line: its numbers at once.
        FLevel = TLevel::Numbers;
        FNumbers.clear();
        for (int n = FGroups[0].First; n <= FGroups[0].Last; ++n)
            FNumbers.append({n, n});
    }
    // The first offer comes once the drill's last words (a verdict) are out.
    FIndex = 0;
    const auto wait =
        std::chrono::ceil<std::chrono::milliseconds>(AnnouncementSaidBy() - std::chrono::steady_clock::now());
    if (wait.count() > 0) {
        FIndex = -1;
        FTimer.start(int(wait.count()));
        return;
    }
    Offer();
}

void TScanner::Offer()
{
    const TScanRange item = Items()[FIndex];
    const auto buttons = FForm->NumberButtons();
    QWidget* client = FForm->Client();
    const QRect first(buttons[item.First]->mapTo(client, QPoint(0, 0)), buttons[item.First]->size());
    const QRect last(buttons[item.Last]->mapTo(client, QPoint(0, 0)), buttons[item.Last]->size());
    const QString phrase = ScanPhrase(item);
    FFrame->setGeometry(first.united(last).adjusted(-kFrameWidth, -kFrameWidth, kFrameWidth, kFrameWidth));
    FFrame->setAccessibleName(phrase);
    FFrame->raise();
    FFrame->show();
    Announce(phrase);
    FTimer.start(FStepMs);
}

void TScanner::Step()
{
    if (MustWait()) {
        Pause();
        return;
    }
    // A screen reader says each step whole, and never loses the drill's words to one.
    const auto wait =
        std::chrono::ceil<std::chrono::milliseconds>(AnnouncementSaidBy() - std::chrono::steady_clock::now());
    if (wait.count() > 0) {
        FTimer.start(int(wait.count()));
        return;
    }
    if (FIndex < 0) {
        Restart(); // waited for the drill's words
        return;
    }
    if (++FIndex >= int(Items().size())) {
        FIndex = 0;
        if (FLevel == TLevel::Numbers && ++FPasses >= kPassesPerGroup) {
            Restart();
            return;
        }
    }
    Offer();
}

void TScanner::Switch()
{
    if (FIndex < 0 || MustWait())
        return;
    if (FLastSwitch.isValid() && FLastSwitch.elapsed() < kSwitchDeadMs)
        return;
    FLastSwitch.start();
    const TScanRange item = Items()[FIndex];
    if (FLevel == TLevel::Groups) {
        FLevel = TLevel::Numbers;
        FNumbers.clear();
        for (int n = item.First; n <= item.Last; ++n)
            FNumbers.append({n, n});
        FIndex = 0;
        FPasses = 0;
        Offer();
        return;
    }
    // Exactly a click: the button's own press and click, its handler, then Restart.
    FForm->NumberButtons()[item.First]->click();
}

// The helper's controls beside the pupil do what they always do.
bool TScanner::Exempt(const QPoint& formPos) const
{
    // The control under the pointer; the frame lets every press through to it.
    QWidget* target = FForm->childAt(formPos);
    for (QWidget* w = target; w; w = w->parentWidget()) {
        if (w == FForm->GroupBox1 || w == FForm->GroupBox2 || w == FForm->Edit5 || w == FForm->BitBtn1 ||
            w == FForm->BitBtn2 || qobject_cast<QScrollBar*>(w))
            return true;
        if (w == FForm)
            return false;
    }
    return false; // the face of the window itself
}

bool TScanner::SwitchKey(QObject* watched, QEvent* event)
{
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != Qt::Key_Space && key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
        return false;
    if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    // Only the first delivery, to the focused control, counts (as for the dialog keys).
    auto* widget = qobject_cast<QWidget*>(watched);
    QWidget* focus = QApplication::focusWidget();
    if (!widget || widget->window() != FForm || widget != (focus ? focus : FForm))
        return false;
    if (event->type() == QEvent::KeyRelease) {
        if (key->isAutoRepeat() || !FKeysDown.contains(key->key()))
            return FKeysDown.contains(key->key());
        FKeysDown.remove(key->key());
        return true;
    }
    if (focus == FForm->Edit5)
        return false; // typed into the field
    // A held switch presses once.
    const bool repeated = key->isAutoRepeat() || FKeysDown.contains(key->key());
    FKeysDown.insert(key->key());
    if (!repeated)
        Switch();
    return true;
}

bool TScanner::SwitchMouse(QObject* watched, QEvent* event)
{
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || widget->window() != FForm)
        return false;
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (event->type() == QEvent::MouseButtonRelease) {
        if (!FMouseDown)
            return false;
        if (mouse->buttons() == Qt::NoButton)
            FMouseDown = false;
        return true;
    }
    // Every delivery of a press (to the control under the pointer, then to its
    // parents) asks the same question, so an exempt press stays exempt all the way.
    if (Exempt(widget->mapTo(FForm, mouse->position().toPoint())))
        return false;
    FMouseDown = true;
    Switch();
    return true;
}

bool TScanner::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        return SwitchKey(watched, event);
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseButtonRelease:
        return SwitchMouse(watched, event);
    case QEvent::WindowActivate:
        if (watched == FForm && FIndex < 0 && !FTimer.isActive())
            Restart();
        return false;
    case QEvent::WindowDeactivate:
        if (watched == FForm) {
            FKeysDown.clear();
            FMouseDown = false;
            Pause();
        }
        return false;
    case QEvent::Resize:
        // A new highest number: a new line to scan.
        if (watched == FForm->Panel1 && !FHeld)
            Restart();
        return false;
    default:
        return false;
    }
}

void StartScanning(int stepMs) { new TScanner(Form1, stepMs); }
