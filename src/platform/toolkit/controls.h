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

using TColor = QRgb;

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

    int Left() { return Widget()->x(); }
    int Top() { return Widget()->y(); }
    int Width() { return Widget()->width(); }
    int Height() { return Widget()->height(); }
    // Coordinates come from arithmetic on typed numbers; what reaches Qt is kept in
    // a range it can hold, and a negative width shows as nothing.
    void SetLeft(std::int64_t left);
    void SetWidth(std::int64_t width);

    // The control's own visible flag, whether or not the window is shown yet.
    bool Visible() { return !Widget()->isHidden(); }
    void SetVisible(bool visible) { Widget()->setVisible(visible); }
    void Show() { SetVisible(true); }
    void Hide() { SetVisible(false); }
    bool Enabled() { return Widget()->isEnabled(); }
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
};

class TImage : public TControlOf<QWidget> {
    Q_OBJECT
public:
    explicit TImage(QWidget* parent);
    // Drawn unscaled at the top-left corner; AutoSize makes the control as big as the picture.
    void SetPicture(const QImage& picture, bool autoSize);
    const QImage& Picture() const { return FPicture; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QImage FPicture;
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

private:
    TBitBtnKind FKind = TBitBtnKind::Custom;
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
