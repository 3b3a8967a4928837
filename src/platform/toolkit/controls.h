#pragma once
// The window's controls: each the matching Qt widget plus what Qt lacks
// (tab order and tab stops, bound events, colour and font as the layout gives them).
#include "platform/toolkit/application.h"

#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QWidget>
#include <cstdint>
#include <optional>

using TColor = QRgb;

// A font at the window's scale: its pixel size times the factor, rounded, so that
// its text is drawn at that size rather than enlarged.
QFont ScaledFont(const QFont& font, double factor);
// A widget's geometry for designed bounds at a factor: edges are scaled and
// rounded, so neighbours stay as far apart as the factor makes them.
QRect ScaledRect(const QRect& designed, double factor);

// What every control of a form has besides its Qt widget.
class TControl {
public:
    virtual ~TControl() = default;
    virtual QWidget* Widget() = 0;

    // Place among the windowed controls of the same parent; -1 for graphic controls.
    int TabOrder = -1;
    bool TabStop = false;

    // Whether Tab may stop here now (radio buttons: only the selected one).
    virtual bool IsTabStopNow() { return TabStop; }
    // Visible and enabled, and so are all parents up to the window.
    bool CanFocus();
    // Takes part in arrow-key moves among its siblings.
    virtual bool IsArrowTarget() const { return false; }

    // Bounds as designed, at scale 1: what the program computes with and reads
    // back whatever the window's scale. The widget itself stands at the scale.
    int Left() const { return FBounds.x(); }
    int Top() const { return FBounds.y(); }
    int Width() const { return FBounds.width(); }
    int Height() const { return FBounds.height(); }
    QRect Bounds() const { return FBounds; }
    // Coordinates come from arithmetic on typed numbers; what reaches Qt is kept in
    // a range it can hold, and a negative width shows as nothing.
    void SetLeft(std::int64_t left);
    void SetWidth(std::int64_t width);
    void SetBounds(const QRect& bounds);
    void SetPosition(const QPoint& topLeft) { SetBounds(QRect(topLeft, FBounds.size())); }

    // The font as designed; the widget gets it at the scale. Without one the
    // control inherits its parent's.
    void SetDesignedFont(const QFont& font);
    const std::optional<QFont>& DesignedFont() const { return FFont; }

    // The window's scale, one factor for positions, sizes, fonts and pictures: the
    // form's, or 1 before the control is on one.
    double Scale();
    // Puts bounds, font and picture at the factor; the form calls it for every
    // control when its scale changes.
    virtual void ApplyScale(double factor);

    // The control's own visible flag, whether or not the window is shown yet.
    bool Visible() { return !Widget()->isHidden(); }
    void SetVisible(bool visible) { Widget()->setVisible(visible); }
    void Show() { SetVisible(true); }
    void Hide() { SetVisible(false); }
    bool Enabled() { return Widget()->isEnabled(); }

private:
    QRect FBounds;
    std::optional<QFont> FFont;
};

template <class W> class TControlOf : public W, public TControl {
public:
    explicit TControlOf(QWidget* parent) : W(parent) {}
    QWidget* Widget() override { return this; }
};

class TLabel : public TControlOf<QLabel> {
    Q_OBJECT
public:
    explicit TLabel(QWidget* parent);
    QString Caption() const { return text(); }
    // Sizes itself to the text, keeping its left and top edges.
    void SetCaption(const QString& caption);
    // At a scale the text, drawn at the scaled size, may run a pixel wider than the
    // scaled bounds: the widget takes what the text needs.
    void ApplyScale(double factor) override;
};

class TImage : public TControlOf<QWidget> {
    Q_OBJECT
public:
    explicit TImage(QWidget* parent);
    // Drawn unscaled at the top-left corner; AutoSize makes the control as big as the picture.
    void SetPicture(const QImage& picture, bool autoSize);
    const QImage& Picture() const { return FPicture; }
    // The picture as drawn at the scale: each pixel enlarged to the block the
    // factor gives it (nearest pixel, never blended), the picture itself at 1.
    const QImage& Drawn() const { return FDrawn; }
    void ApplyScale(double factor) override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QImage FPicture;
    QImage FDrawn;
};

enum class TBevel { None, Lowered, Raised };

class TPanel : public TControlOf<QWidget> {
    Q_OBJECT
public:
    explicit TPanel(QWidget* parent);
    TBevel BevelOuter = TBevel::Raised;
    TBevel BevelInner = TBevel::None;
    void SetColor(TColor color);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QColor FColor;
};

enum class TModalResult { None = 0, OK = 1, Cancel = 2 };

class TButton : public TControlOf<QPushButton> {
    Q_OBJECT
public:
    explicit TButton(QWidget* parent);
    QString Caption() const { return text(); }
    // "&" marks the accelerator letter, shown underlined; the key itself is routed by the form.
    void SetCaption(const QString& caption);
    QChar Accelerator() const;

    bool Default = false;
    bool Cancel = false;
    TModalResult ModalResult = TModalResult::None;
    TNotifyEvent OnClick;

    // A click from the mouse or the keyboard.
    virtual void Click();
    bool IsArrowTarget() const override { return true; }
};

enum class TBitBtnKind { Custom, Close, Cancel, OK };

class TBitBtn : public TButton {
    Q_OBJECT
public:
    explicit TBitBtn(QWidget* parent);
    // The kind brings its glyph, its flags and, when there is no caption yet, its caption.
    void SetKind(TBitBtnKind kind);
    TBitBtnKind Kind() const { return FKind; }
    void Click() override;
    // The glyph enlarged pixel for pixel, as the pictures are.
    void ApplyScale(double factor) override;

private:
    TBitBtnKind FKind = TBitBtnKind::Custom;
    QImage FGlyphs; // the glyph and its greyed twin, as designed
};

class TEdit : public TControlOf<QLineEdit> {
    Q_OBJECT
public:
    explicit TEdit(QWidget* parent);
    QString Text() const { return text(); }
    // Writing the present text does nothing; a new text runs OnChange before returning.
    void SetText(const QString& text);
    // A display field keeps its colours while disabled, so the pupil can read it.
    void SetColors(TColor background, TColor text);
    // Runs after each change of the text; not for a keystroke that leaves it as it was.
    TNotifyEvent OnChange;
    bool IsArrowTarget() const override { return true; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QString FText; // the text OnChange last saw, to tell a real change from a retyped one
};

class TGroupBox : public TControlOf<QGroupBox> {
    Q_OBJECT
public:
    explicit TGroupBox(QWidget* parent);
};

class TRadioButton : public TControlOf<QRadioButton> {
    Q_OBJECT
public:
    explicit TRadioButton(QWidget* parent);
    bool Checked() const { return isChecked(); }
    // Checking one unchecks its siblings; OnClick runs when it becomes checked.
    void SetChecked(bool checked) { setChecked(checked); }
    bool IsTabStopNow() override { return TabStop && isChecked(); }
    bool IsArrowTarget() const override { return true; }
    TNotifyEvent OnClick;
};
