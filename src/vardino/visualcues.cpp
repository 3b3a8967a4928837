// The signs that show each cue on the window.
#include "vardino/visualcues.h"

#include "platform/toolkit/caption.h"
#include "platform/toolkit/picture.h"
#include "platform/desktop/portalsetting.h"
#include "vardino/layout_table.h"
#include "vardino/unit1.h"

#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWindow>
#include <algorithm>

namespace {
// GCompris keeps its mark about 1.4 s; a sign as short as riprova.wav (0.34 s)
// goes by before a child looking at the line has seen it.
constexpr int kLeastShownMs = 1500;
// The first answer holds nothing up, so a portal that the bus has to start first
// (some seconds on a slow school machine) is given the time it needs.
constexpr int kPortalTimeoutMs = 10000;
// The caption stands in the free band below the line (CaptionBand), larger than
// the heading (19 px).
constexpr int kCaptionPixelSize = 20;

QString CaptionFor(const QString& cue)
{
    if (cue == QLatin1String("riprova.wav"))
        return QStringLiteral("Riprova");
    if (cue == QLatin1String("bene.wav"))
        return QStringLiteral("Giusto!");
    if (cue == QLatin1String("male.wav"))
        return QStringLiteral("Sbagliato");
    return {};
}

// The signs of the main window; made at their first use, and freed with the window.
class TSigns : public QObject {
public:
    explicit TSigns(TForm1* form) : QObject(form), FForm(form)
    {
        FTimer.setSingleShot(true);
        FTimer.setTimerType(Qt::PreciseTimer);
        connect(&FTimer, &QTimer::timeout, this, [this] { Hide(); });
    }

    bool Always = false;  // --visual-cues
    bool Desktop = false; // the desktop's visual alerts

    void Show(const QString& text, std::int32_t pressed, bool mark)
    {
        MakeWidgets();
        const auto buttons = FForm->NumberButtons();
        TButton* button = pressed >= 0 && pressed < std::int32_t(buttons.size()) ? buttons[size_t(pressed)] : nullptr;
        FCaption->SetText(text);
        // Under the pressed number, where the pupil is looking, within the band.
        // In designed pixels, as the layout has them; the window's scale follows.
        const QRect band = CaptionBand();
        const int bandRight = band.left() + band.width();
        const int centre =
            button ? FForm->Panel1->Left() + button->Left() + (button->Width() - 1) / 2 : (band.left() + bandRight) / 2;
        const int left = std::clamp(centre - FCaption->Width() / 2, band.left(),
                                    std::max(band.left(), bandRight - FCaption->Width()));
        FCaption->SetPosition(QPoint(left, band.top()));
        FCaption->raise();
        FCaption->show();
        if (mark && button) {
            FMark->SetPosition(QPoint(button->Left(), button->Top()));
            FMark->raise();
            FMark->show();
        } else {
            FMark->hide();
        }
        FTimer.start(kLeastShownMs);
        // The handler may block next (in the sound, in the pause after a right
        // result): the sign is on the screen before it does.
        Application->PaintNow({FCaption, FMark});
    }

    // GNOME's "Visual Alerts", "useful for the hard-of-hearing and for use in noisy
    // environments", published through the settings portal on Wayland and X11 alike.
    // Asked once the line is first painted: a portal that the bus has to start
    // first takes the machine some hundred milliseconds, none of them the first
    // frame's. Followed from then on: a teacher who turns them on or off during
    // the lesson sees the change at the next cue.
    void AskDesktopAfterFirstFrame()
    {
        // Shown and flushed at the window's creation, the first frame may be out already.
        if (const QWindow* window = FForm->windowHandle(); window && window->isExposed())
            QTimer::singleShot(0, this, [this] { AskDesktop(); });
        else
            FForm->Panel1->installEventFilter(this);
    }

    void Hide()
    {
        FTimer.stop();
        if (FCaption)
            FCaption->hide();
        if (FMark)
            FMark->hide();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && watched == FForm->Panel1) {
            FForm->Panel1->removeEventFilter(this);
            // After this paint has reached the screen.
            QTimer::singleShot(0, this, [this] { AskDesktop(); });
        }
        return false;
    }

private:
    void AskDesktop()
    {
        new TPortalFlag(
            "org.gnome.desktop.wm.preferences", "visual-bell", kPortalTimeoutMs, [this](bool on) { Desktop = on; },
            this);
    }

    void MakeWidgets()
    {
        if (FCaption)
            return;
        FCaption = new TCaption(FForm->Client(), kCaptionPixelSize, CaptionBand().height());
        FCaption->setObjectName(QStringLiteral("CueCaption"));
        // Over the button, inside the line: the line's clipping applies to it too.
        FMark = new TImage(FForm->Panel1);
        FMark->setObjectName(QStringLiteral("CueMark"));
        FMark->setAttribute(Qt::WA_TransparentForMouseEvents);
        FMark->SetPicture(LoadBitmap(QStringLiteral(":/pictures/mark_wrong.bmp"), true), true);
        FMark->hide();
    }

    TForm1* FForm;
    QTimer FTimer;
    TCaption* FCaption = nullptr;
    TImage* FMark = nullptr;
};

QPointer<TSigns> g_signs;

TSigns* Signs()
{
    if (!g_signs && Form1)
        g_signs = new TSigns(Form1);
    return g_signs;
}
} // namespace

void StartVisualCues(bool always)
{
    TSigns* signs = Signs();
    if (!signs)
        return;
    signs->Always = always;
    if (always)
        return;
    signs->AskDesktopAfterFirstFrame();
}

bool VisualCuesOn() { return g_signs && (g_signs->Always || g_signs->Desktop); }

void TakeSignsAway()
{
    if (g_signs)
        g_signs->Hide();
}

void ShowCueSign(const QString& cue, std::int32_t pressed)
{
    const QString text = CaptionFor(cue);
    if (text.isEmpty())
        return;
    if (TSigns* signs = Signs())
        signs->Show(text, pressed, cue == QLatin1String("riprova.wav"));
}
