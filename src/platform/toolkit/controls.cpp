// The window's controls on Qt's widgets: bounds, colours, fonts, tab stops, bound
// events, and the accessible names and roles a screen reader reads.
#include "platform/toolkit/controls.h"

#include "platform/toolkit/forms.h"
#include "platform/toolkit/picture.h"

#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QPainter>
#include <QStyle>
#include <algorithm>

namespace {
// A bitmap button's glyph: the picture on the left, its greyed twin on the right.
QIcon LoadGlyph(const QString& path)
{
    const QImage strip = LoadBitmap(path, true);
    const int size = strip.height();
    QIcon icon;
    icon.addPixmap(QPixmap::fromImage(strip.copy(0, 0, size, size)), QIcon::Normal);
    icon.addPixmap(QPixmap::fromImage(strip.copy(size, 0, size, size)), QIcon::Disabled);
    return icon;
}

// A screen reader announces a picture as an image with its name; Qt's default for
// a plain widget is an unnamed filler.
QAccessibleInterface* ImageAccessible(const QString& className, QObject* object)
{
    if (className == QLatin1String("TImage") && object && object->isWidgetType())
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Graphic);
    return nullptr;
}

// Keeps a coordinate where Qt's geometry stays meaningful.
int ToQtCoordinate(std::int64_t value)
{
    return int(std::clamp<std::int64_t>(value, -QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
}
} // namespace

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

void TControl::SetLeft(std::int64_t left) { Widget()->move(ToQtCoordinate(left), Widget()->y()); }

void TControl::SetWidth(std::int64_t width)
{
    Widget()->resize(ToQtCoordinate(std::max<std::int64_t>(width, 0)), Widget()->height());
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
    resize(sizeHint());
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
    if (autoSize)
        resize(picture.size());
    update();
}

void TImage::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.drawImage(0, 0, FPicture);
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
    QRect r = rect();
    painter.fillRect(r, FColor);
    const QColor light = palette().color(QPalette::Light);
    const QColor dark = palette().color(QPalette::Dark);
    auto frame = [&](TBevel bevel) {
        if (bevel == TBevel::None)
            return;
        const QColor topLeft = bevel == TBevel::Raised ? light : dark;
        const QColor bottomRight = bevel == TBevel::Raised ? dark : light;
        painter.setPen(topLeft);
        painter.drawLine(r.left(), r.top(), r.right(), r.top());
        painter.drawLine(r.left(), r.top(), r.left(), r.bottom());
        painter.setPen(bottomRight);
        painter.drawLine(r.left(), r.bottom(), r.right(), r.bottom());
        painter.drawLine(r.right(), r.top(), r.right(), r.bottom());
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

TBitBtn::TBitBtn(QWidget* parent) : TButton(parent) { setIconSize(QSize(18, 18)); }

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
    if (!glyph.isEmpty())
        setIcon(LoadGlyph(glyph));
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
