// The hops after a wrong result, drawn over the line in the window's own
// (designed) coordinates, so that every scale of the window applies to them as to
// the other controls.
#include "vardino/hops.h"

#include "platform/toolkit/caption.h"
#include "platform/toolkit/layout.h"
#include "vardino/layout_table.h"
#include "vardino/unit1.h"
#include "vardino/visualcues.h"

#include <QElapsedTimer>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <algorithm>

bool HopsOn = false;

namespace {
// A pace a child counts along with, aloud, steadily.
constexpr int kHopMs = 500;
// The wrong result's sign stands this long (visualcues.cpp); the equation and its
// caption share its band and come only once it has had its time.
constexpr int kSignMs = 1500;

// One dark colour for every hop, its count and the equation: distinct from the red
// line and the blue arrow, and dark on the light window.
constexpr TColor kHopColour = 0xFF4B0082;

// Inside the band above the line (HopsBand): the hops rise from just above the
// line, their counts above them.
constexpr int kFoot = 28;      // where a hop starts and lands, from the band's top
constexpr int kRise = 12;      // how high a hop rises above its foot
constexpr int kCountSize = 12; // the count's pixel size
constexpr int kPenWidth = 3;
// Below the line the equation stands in the captions' band (CaptionBand), larger
// than the heading (19 px), and the caption beside it.
constexpr int kEquationSize = 22, kCaptionSize = 20, kGap = 16;

// The centre of number n's button in the client area: its left edge 16 + 32n, 25 wide.
int Centre(std::int32_t n) { return 16 + 32 * n + 12; }

// Drawn without smoothing, so that every pixel is the hop colour or untouched.
QFont SharpFont(int pixelSize)
{
    QFont font = MakeFont(TFont{pixelSize, true, kHopColour});
    font.setStyleStrategy(QFont::NoAntialias);
    return font;
}

class THopsLine : public TControlOf<QWidget> {
public:
    explicit THopsLine(QWidget* parent) : TControlOf(parent)
    {
        setObjectName(QStringLiteral("Hops"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        SetDesignedFont(SharpFont(kCountSize));
        SetBounds(HopsBand());
        hide();
    }

    void Set(const THopPlan& plan, int drawn)
    {
        FPlan = plan;
        FDrawn = drawn;
        QStringList landed;
        for (int k = 0; k < drawn; ++k)
            landed << QString::number(plan.Landings[k]);
        setAccessibleName(QStringLiteral("salti: ") + landed.join(QStringLiteral(", ")));
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setRenderHint(QPainter::TextAntialiasing, false);
        // In designed pixels, the window's scale applied to all of them; the
        // count in its designed font, which the scale enlarges as it draws.
        if (const double factor = Scale(); factor != 1.0) {
            painter.scale(factor, factor);
            painter.setFont(*DesignedFont());
        }
        const QColor colour = QColor::fromRgb(kHopColour);
        std::int32_t from = FPlan.First;
        for (int k = 0; k < FDrawn; ++k) {
            const std::int32_t to = FPlan.Landings[k];
            const int a = Centre(std::min(from, to)) - Left();
            const int b = Centre(std::max(from, to)) - Left();
            // The upper half of an ellipse from one button's centre to the next.
            painter.setPen(QPen(colour, kPenWidth, Qt::SolidLine, Qt::FlatCap));
            painter.setBrush(Qt::NoBrush);
            painter.drawArc(QRect(a, kFoot - kRise, b - a, 2 * kRise), 0, 180 * 16);
            // Where it lands, a head pointing down onto the number.
            const int land = Centre(to) - Left();
            painter.setPen(Qt::NoPen);
            painter.setBrush(colour);
            const QPoint head[3] = {QPoint(land - 4, kFoot - 5), QPoint(land + 4, kFoot - 5), QPoint(land, kFoot + 1)};
            painter.drawPolygon(head, 3);
            painter.setPen(colour);
            painter.drawText(QRect(a, 0, b - a, kFoot - kRise - 1), Qt::AlignHCenter | Qt::AlignBottom,
                             QString::number(k + 1));
            from = to;
        }
    }

private:
    THopPlan FPlan;
    int FDrawn = 0;
};

class THops : public QObject {
public:
    explicit THops(TForm1* form) : QObject(form), FForm(form)
    {
        FTimer.setSingleShot(true);
        FTimer.setTimerType(Qt::PreciseTimer);
        connect(&FTimer, &QTimer::timeout, this, [this] { Step(); });
    }

    THopPlan Plan;
    int Drawn = 0;
    bool Landed = false;
    bool Showing = false;

    void Start(const THopPlan& plan, int sinceCueMs)
    {
        MakeWidgets();
        Plan = plan;
        Drawn = 0;
        Landed = false;
        Showing = true;
        FLandAtMs = std::max(int(plan.Landings.size()) * kHopMs, kSignMs - sinceCueMs);
        FLine->Set(Plan, 0);
        FLine->show();
        FClock.start();
        Schedule();
    }

    void End()
    {
        FTimer.stop();
        Showing = false;
        Landed = false;
        Drawn = 0;
        if (!FLine)
            return;
        FLine->hide();
        FEquation->hide();
        FCaption->hide();
    }

private:
    // Each hop at its own time from the start, so that a late one does not push
    // the rest later; the landing once the last is drawn and the sign has had its time.
    void Schedule()
    {
        const int due = Drawn < Plan.Landings.size() ? (Drawn + 1) * kHopMs : FLandAtMs;
        FTimer.start(std::max<qint64>(0, due - FClock.elapsed()));
    }

    void Step()
    {
        if (!Showing)
            return;
        if (Drawn < Plan.Landings.size()) {
            ++Drawn;
            FLine->Set(Plan, Drawn);
        }
        if (Drawn == Plan.Landings.size() && FClock.elapsed() >= FLandAtMs - 1)
            Land();
        else
            Schedule();
    }

    void Land()
    {
        Landed = true;
        FForm->Image6->SetLeft(32 * std::int64_t(Plan.Result) + 16);
        FForm->Image6->Show();
        const QRect band = CaptionBand();
        const int bandRight = band.left() + band.width();
        FEquation->SetCaption(Plan.Equation);
        FEquation->SetBounds(QRect(FEquation->Bounds().topLeft(), QSize(FEquation->Width(), band.height())));
        // Under the hops' middle, within the band.
        const int middle = (Centre(Plan.First) + Centre(Plan.Result)) / 2;
        const int width = FEquation->Width();
        const int left = std::clamp(middle - width / 2, band.left(), std::max(band.left(), bandRight - width));
        FEquation->SetPosition(QPoint(left, band.top()));
        FEquation->show();
        if (VisualCuesOn()) {
            // Seen as well as heard: the phrase in short, beside the equation.
            TakeSignsAway();
            FCaption->SetText(Plan.Landings.isEmpty() ? QStringLiteral("Premi %1").arg(Plan.Result)
                                                      : QStringLiteral("Guarda i salti: premi %1").arg(Plan.Result));
            int at = left + width + kGap;
            if (at + FCaption->Width() > bandRight)
                at = std::max(band.left(), left - kGap - FCaption->Width());
            FCaption->SetPosition(QPoint(at, band.top()));
            FCaption->raise();
            FCaption->show();
        }
    }

    void MakeWidgets()
    {
        if (FLine)
            return;
        QWidget* client = FForm->Client();
        FLine = new THopsLine(client);
        FEquation = new TLabel(client);
        FEquation->setObjectName(QStringLiteral("HopsEquation"));
        FEquation->SetDesignedFont(SharpFont(kEquationSize));
        FEquation->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        FEquation->setAttribute(Qt::WA_TransparentForMouseEvents);
        QPalette palette = FEquation->palette();
        palette.setColor(QPalette::WindowText, QColor::fromRgb(kHopColour));
        FEquation->setPalette(palette);
        FEquation->hide();
        FCaption = new TCaption(client, kCaptionSize, CaptionBand().height());
        FCaption->setObjectName(QStringLiteral("HopsCaption"));
    }

    TForm1* FForm;
    QTimer FTimer;
    QElapsedTimer FClock;
    int FLandAtMs = 0;
    THopsLine* FLine = nullptr;
    TLabel* FEquation = nullptr;
    TCaption* FCaption = nullptr;
};

QPointer<THops> g_hops;

THops* Hops()
{
    if (!g_hops && Form1)
        g_hops = new THops(Form1);
    return g_hops;
}
} // namespace

THopPlan PlanHops(std::int32_t first, std::int32_t second, bool addition)
{
    THopPlan plan;
    const std::int64_t result = std::int64_t(first) + second;
    if (first < 0 || first > 20 || result < 0 || result > 20)
        return plan;
    plan.First = first;
    plan.Result = std::int32_t(result);
    plan.Direction = second > 0 ? 1 : second < 0 ? -1 : 0;
    for (std::int32_t n = first; n != plan.Result;) {
        n += plan.Direction;
        plan.Landings << n;
    }
    const bool minus = second < 0 || (second == 0 && !addition);
    plan.Equation = QStringLiteral("%1 %2 %3 = %4")
                        .arg(first)
                        .arg(minus ? QStringLiteral("-") : QStringLiteral("+"))
                        .arg(second < 0 ? -std::int64_t(second) : std::int64_t(second))
                        .arg(plan.Result);
    return plan;
}

bool StartHops(int sinceCueMs)
{
    THops* hops = Hops();
    if (!hops)
        return false;
    const THopPlan plan = PlanHops(TextToInteger(Form1->Edit1->Text()), TextToInteger(Form1->Edit4->Text()),
                                   Form1->RadioButton1->Checked());
    if (plan.Equation.isEmpty())
        return false;
    hops->Start(plan, sinceCueMs);
    return true;
}

bool HopsShowing() { return g_hops && g_hops->Showing; }

std::int32_t HopsResult() { return g_hops ? g_hops->Plan.Result : -1; }

int HopsDrawn() { return g_hops ? g_hops->Drawn : 0; }

bool HopsLanded() { return g_hops && g_hops->Landed; }

void EndHops()
{
    if (g_hops)
        g_hops->End();
}
