#pragma once
// The form: a top-level window whose client area holds the controls, scrolls when
// it is smaller than what they cover, and routes the window's dialog keys.
#include "platform/toolkit/controls.h"

#include <QSet>
#include <QWidget>

class QScrollArea;
class TScaledStyle;
class QKeyEvent;
class QMouseEvent;

enum class TPosition { Designed, ScreenCenter };

// A key reaches an application's event filter once for its receiver and again for
// each parent it propagates to; only the first delivery, to the focused control
// (or to window itself when nothing in it has the focus), is the key pressed.
bool IsFirstKeyDelivery(const QObject* watched, const QWidget* window);

// The keys held down, to tell a held key's repeated presses (flagged by the
// toolkit, or, with the X server's detectable auto-repeat, a press of a key that
// is down already) from new ones: a held key presses once.
class THeldKeys {
public:
    // Returns whether the press is a held key's repeat.
    bool Press(const QKeyEvent* key);
    // Returns whether the release is the real end of a press seen here.
    bool Release(const QKeyEvent* key);
    bool IsDown(int key) const { return FDown.contains(key); }
    // Their releases go to another window.
    void Clear() { FDown.clear(); }

private:
    QSet<int> FDown;
};

class TForm : public QWidget {
    Q_OBJECT
public:
    TForm();
    ~TForm() override;

    // The parent of the controls that the layout places on the window itself.
    QWidget* Client() const { return FClient; }

    void SetCaption(const QString& caption) { setWindowTitle(caption); }
    // Outer size (frame included), as used for placement on the screen.
    void SetOuterSize(int width, int height);
    void SetClientSize(int width, int height);
    // Scroll bars appear when the client area is smaller than this.
    void SetScrollExtent(int width, int height);

    // The window's scale: one factor for every control's place, size, font and
    // picture, which all keep their designed values (Left(), Width()...). At a
    // factor other than 1 the scaled client area, as large as the designed one
    // times the factor, stands centred in the window on the window's colour, and
    // scrolls where the window is smaller.
    double Scale() const { return FScale; }
    void SetScale(double factor);
    // A rectangle of the client area in designed pixels, as the screen shows it.
    QRect ToScaled(const QRect& designed) const;

    // Full screen, scaled to fit: the largest scale at which the designed client
    // area fits the screen. Leaving gives back the window as it was, at scale 1.
    // F11 goes in and out; so does the window manager's own full-screen state.
    bool FullScreen() const { return windowState() & Qt::WindowFullScreen; }
    void SetFullScreen(bool on);
    TPosition Position = TPosition::Designed;

    // Makes the window visible (placing it the first time) and brings it to the front.
    void Show();
    TModalResult ModalResult = TModalResult::None;

    // Every windowed control in tab order, parents before their children.
    QList<TControl*> TabOrderList() const;
    // Moves the focus to the next or previous tab stop, around again at the end.
    void SelectNext(bool forward);

    // Where the window lands when centred on a screen with the given geometry.
    static QPoint CentredPosition(const QRect& screen, const QSize& outer);

signals:
    // After the scale has changed and every control stands at it.
    void ScaleChanged(double factor);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // repeated: an auto-repeated press of a held key, which clicks nothing.
    bool HandleDialogKey(QKeyEvent* key, bool repeated);
    void SelectSibling(TControl* from, bool forward);
    TButton* FindButton(bool (*wanted)(TButton*)) const;
    TButton* FindAccelerator(QChar letter) const;
    // A finger lifted from a control leaves nothing hovered.
    void LiftedFinger(QObject* watched, const QMouseEvent* release);
    // The scale the window's state asks for: the screen's fit in full screen, else 1.
    void FollowWindowState();

    QScrollArea* FScroll = nullptr;
    QWidget* FClient = nullptr;
    QSize FOuterSize;
    QSize FClientSize;
    QSize FExtent;
    double FScale = 1.0;
    // The controls' style while scaled; a child of the form, so that it outlives them.
    TScaledStyle* FStyle = nullptr;
    bool FPlaced = false;
    THeldKeys FKeysDown;
};
