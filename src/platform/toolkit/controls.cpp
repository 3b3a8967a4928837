// The window's controls on Qt's widgets: bounds, colours, fonts, tab stops, bound
// events, and the accessible names and roles a screen reader reads.
#include "platform/toolkit/controls.h"

#include "platform/toolkit/forms.h"
#include "platform/toolkit/picture.h"

#include <QAccessibleWidget>
#include <QIconEngine>
#include <QKeyEvent>
#include <QPainter>
#include <QStyle>
#include <algorithm>
#include <cmath>

namespace {
constexpr int kGlyphSize = 18;

// Keeps a coordinate where Qt's geometry stays meaningful.
int ToQtCoordinate(std::int64_t value)
{
    return int(std::clamp<std::int64_t>(value, -QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
}

// A bitmap button's glyph from its strip: the picture on the left, its greyed twin
// on the right. Whatever size and pixel ratio it is drawn at (the window's scale, a
// screen Qt scales itself, both), it is enlarged pixel for pixel as the pictures
// are, never blended from the picture at 1.
class TGlyphEngine : public QIconEngine {
public:
    explicit TGlyphEngine(const QImage& strip)
        : FNormal(strip.copy(0, 0, strip.height(), strip.height())),
          FDisabled(strip.copy(strip.height(), 0, strip.height(), strip.height()))
    {
    }

    QIconEngine* clone() const override { return new TGlyphEngine(*this); }

    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override
    {
        const int side = std::min(size.width(), size.height());
        return QSize(side, side);
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        const QSize side = actualSize(size, mode, state);
        const QImage& glyph = mode == QIcon::Disabled ? FDisabled : FNormal;
        if (side.isEmpty() || glyph.isNull())
            return QPixmap();
        return QPixmap::fromImage(EnlargedPicture(glyph, double(side.height()) / glyph.height()));
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatio() : 1.0;
        QPixmap drawn = pixmap((QSizeF(rect.size()) * ratio).toSize(), mode, state);
        drawn.setDevicePixelRatio(ratio);
        const QSizeF shown = QSizeF(drawn.size()) / ratio;
        painter->drawPixmap(
            QPointF(rect.x() + (rect.width() - shown.width()) / 2, rect.y() + (rect.height() - shown.height()) / 2),
            drawn);
    }

private:
    QImage FNormal, FDisabled;
};

QIcon GlyphIcon(const QImage& strip) { return QIcon(new TGlyphEngine(strip)); }

// The glyph's place on a button at the window's scale.
QSize GlyphSize(double factor)
{
    const int side = int(std::lround(kGlyphSize * factor));
    return QSize(side, side);
}

// A screen reader announces a picture as an image with its name; Qt's default for
// a plain widget is an unnamed filler.
QAccessibleInterface* ImageAccessible(const QString& className, QObject* object)
{
    if (className == QLatin1String("TImage") && object && object->isWidgetType())
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Graphic);
    return nullptr;
}
} // namespace

QFont ScaledFont(const QFont& font, double factor)
{
    if (factor == 1.0)
        return font;
    QFont scaled = font;
    // Unhinted, as Qt draws text on a screen it scales itself: hinting fits the
    // outlines to the grid of each size, and the scaled text would no longer have
    // the designed text's proportions.
    scaled.setHintingPreference(QFont::PreferNoHinting);
    if (font.pixelSize() > 0)
        scaled.setPixelSize(std::max(1, int(std::lround(font.pixelSize() * factor))));
    else
        scaled.setPointSizeF(font.pointSizeF() * factor);
    return scaled;
}

bool TControl::CanFocus()
{
    for (QWidget* w = Widget(); w; w = w->parentWidget()) {
        if (w->isHidden() || !w->isEnabled())
            return false;
        if (w->isWindow())
            break;
    }
    return true;
}

void TControl::SetLeft(std::int64_t left)
{
    SetBounds(QRect(ToQtCoordinate(left), FBounds.y(), FBounds.width(), FBounds.height()));
}

void TControl::SetWidth(std::int64_t width)
{
    SetBounds(QRect(FBounds.topLeft(), QSize(ToQtCoordinate(std::max<std::int64_t>(width, 0)), FBounds.height())));
}

void TControl::SetBounds(const QRect& bounds)
{
    FBounds = bounds;
    const double factor = Scale();
    Widget()->setGeometry(factor == 1.0 ? bounds : ScaledRect(bounds, factor));
}

void TControl::SetDesignedFont(const QFont& font)
{
    FFont = font;
    Widget()->setFont(ScaledFont(font, Scale()));
}

double TControl::Scale()
{
    auto* form = qobject_cast<TForm*>(Widget()->window());
    return form ? form->Scale() : 1.0;
}

void TControl::ApplyScale(double factor)
{
    if (FFont)
        Widget()->setFont(ScaledFont(*FFont, factor));
    Widget()->setGeometry(factor == 1.0 ? FBounds : ScaledRect(FBounds, factor));
}

QRect ScaledRect(const QRect& designed, double factor)
{
    const auto edge = [factor](int x) { return ToQtCoordinate(std::llround(x * factor)); };
    const int left = edge(designed.x()), top = edge(designed.y());
    return QRect(left, top, edge(designed.x() + designed.width()) - left, edge(designed.y() + designed.height()) - top);
}

TLabel::TLabel(QWidget* parent) : TControlOf(parent)
{
    setFocusPolicy(Qt::NoFocus);
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setContentsMargins(0, 0, 0, 0);
}

void TLabel::SetCaption(const QString& caption)
{
    setText(caption);
    const double factor = Scale();
    const QSize hint = sizeHint();
    // The designed size is the text's at the designed font; at a scale, the
    // scaled font's measure taken back to scale 1 stands in for it.
    SetBounds(QRect(Bounds().topLeft(), factor == 1.0 ? hint : (QSizeF(hint) / factor).toSize()));
}

void TLabel::ApplyScale(double factor)
{
    TControl::ApplyScale(factor);
    if (factor != 1.0)
        resize(size().expandedTo(sizeHint()));
}

TImage::TImage(QWidget* parent) : TControlOf(parent)
{
    static const bool accessibleAsImage = (QAccessible::installFactory(ImageAccessible), true);
    Q_UNUSED(accessibleAsImage);
    setFocusPolicy(Qt::NoFocus);
}

void TImage::SetPicture(const QImage& picture, bool autoSize)
{
    // Held as painted, so that a paint blends it in one go and converts nothing.
    FPicture = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    FDrawn = EnlargedPicture(FPicture, Scale());
    if (autoSize)
        SetBounds(QRect(Bounds().topLeft(), picture.size()));
    update();
}

void TImage::ApplyScale(double factor)
{
    FDrawn = EnlargedPicture(FPicture, factor);
    TControl::ApplyScale(factor);
    update();
}

void TImage::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.drawImage(0, 0, FDrawn);
}

TPanel::TPanel(QWidget* parent) : TControlOf(parent)
{
    setFocusPolicy(Qt::NoFocus);
    FColor = palette().color(QPalette::Button);
}

void TPanel::SetColor(TColor color)
{
    FColor = QColor::fromRgb(color);
    update();
}

void TPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The bevels are drawn in designed pixels, each as wide as the scale makes one.
    const double factor = Scale();
    if (factor != 1.0)
        painter.scale(factor, factor);
    QRect r = factor != 1.0 ? QRect(QPoint(0, 0), Bounds().size()) : rect();
    painter.fillRect(r, FColor);
    const QColor light = palette().color(QPalette::Light);
    const QColor dark = palette().color(QPalette::Dark);
    auto frame = [&](TBevel bevel) {
        if (bevel == TBevel::None)
            return;
        const QColor topLeft = bevel == TBevel::Raised ? light : dark;
        const QColor bottomRight = bevel == TBevel::Raised ? dark : light;
        painter.fillRect(QRect(r.left(), r.top(), r.width(), 1), topLeft);
        painter.fillRect(QRect(r.left(), r.top(), 1, r.height()), topLeft);
        painter.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), bottomRight);
        painter.fillRect(QRect(r.right(), r.top(), 1, r.height()), bottomRight);
        r.adjust(1, 1, -1, -1);
    };
    frame(BevelOuter);
    frame(BevelInner);
}

TButton::TButton(QWidget* parent) : TControlOf(parent)
{
    TabStop = true;
    setAutoDefault(false);
    connect(this, &QPushButton::clicked, this, [this] { Click(); });
}

void TButton::SetCaption(const QString& caption)
{
    setText(caption);
    // The form routes accelerator keys itself, with the rules of the window's dialog keys.
    setShortcut(QKeySequence());
}

QChar TButton::Accelerator() const
{
    const QString caption = text();
    for (qsizetype i = 0; i + 1 < caption.size(); ++i) {
        if (caption[i] == QLatin1Char('&')) {
            if (caption[i + 1] != QLatin1Char('&'))
                return caption[i + 1].toUpper();
            ++i;
        }
    }
    return QChar();
}

void TButton::Click()
{
    if (auto* form = qobject_cast<TForm*>(window()); form && ModalResult != TModalResult::None)
        form->ModalResult = ModalResult;
    Application->Dispatch(OnClick, this);
}

TBitBtn::TBitBtn(QWidget* parent) : TButton(parent) { setIconSize(GlyphSize(1.0)); }

void TBitBtn::ApplyScale(double factor)
{
    TButton::ApplyScale(factor);
    if (!FGlyphs.isNull())
        setIconSize(GlyphSize(factor));
}

void TBitBtn::SetKind(TBitBtnKind kind)
{
    FKind = kind;
    QString glyph;
    switch (kind) {
    case TBitBtnKind::Close:
        glyph = QStringLiteral(":/pictures/glyph_close.bmp");
        break;
    case TBitBtnKind::Cancel:
        glyph = QStringLiteral(":/pictures/glyph_cancel.bmp");
        Cancel = true;
        ModalResult = TModalResult::Cancel;
        break;
    case TBitBtnKind::OK:
        glyph = QStringLiteral(":/pictures/glyph_ok.bmp");
        Default = true;
        ModalResult = TModalResult::OK;
        if (text().isEmpty())
            SetCaption(QStringLiteral("OK"));
        break;
    case TBitBtnKind::Custom:
        break;
    }
    if (glyph.isEmpty())
        return;
    FGlyphs = LoadBitmap(glyph, true);
    setIcon(GlyphIcon(FGlyphs));
    setIconSize(GlyphSize(Scale()));
}

void TBitBtn::Click()
{
    if (FKind == TBitBtnKind::Close) {
        window()->close();
        return;
    }
    TButton::Click();
}

TEdit::TEdit(QWidget* parent) : TControlOf(parent)
{
    TabStop = true;
    // The line edit reports a replaced selection even when the same characters come
    // back (the "0" of "20" typed over by "0"); only a different text is a change.
    connect(this, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (text == FText)
            return;
        FText = text;
        Application->Dispatch(OnChange, this);
    });
}

void TEdit::keyPressEvent(QKeyEvent* event)
{
    // A single-line field: Up and Down move the caret to the start and to the end,
    // and are never passed on to the window.
    const bool up = event->key() == Qt::Key_Up, down = event->key() == Qt::Key_Down;
    const Qt::KeyboardModifiers others = event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier);
    if ((up || down) && others == Qt::NoModifier) {
        const bool select = event->modifiers() & Qt::ShiftModifier;
        if (up)
            home(select);
        else
            end(select);
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void TEdit::SetText(const QString& text)
{
    if (text == this->text())
        return;
    setText(text);
}

void TEdit::SetColors(TColor background, TColor text)
{
    QPalette p = palette();
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        p.setColor(group, QPalette::Base, QColor::fromRgb(background));
        p.setColor(group, QPalette::Text, QColor::fromRgb(text));
    }
    setPalette(p);
}

TGroupBox::TGroupBox(QWidget* parent) : TControlOf(parent) { setFocusPolicy(Qt::NoFocus); }

TRadioButton::TRadioButton(QWidget* parent) : TControlOf(parent)
{
    TabStop = true;
    connect(this, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            Application->Dispatch(OnClick, this);
    });
}
