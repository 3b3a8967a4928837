#pragma once
// The form: a top-level window whose client area holds the controls, scrolls when
// it is smaller than what they cover, and routes the window's dialog keys.
#include "platform/toolkit/controls.h"

#include <QSet>
#include <QWidget>

class QScrollArea;
class QKeyEvent;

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

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // repeated: an auto-repeated press of a held key, which clicks nothing.
    bool HandleDialogKey(QKeyEvent* key, bool repeated);
    void SelectSibling(TControl* from, bool forward);
    TButton* FindButton(bool (*wanted)(TButton*)) const;
    TButton* FindAccelerator(QChar letter) const;

    QScrollArea* FScroll = nullptr;
    QWidget* FClient = nullptr;
    QSize FOuterSize;
    QSize FClientSize;
    bool FPlaced = false;
    THeldKeys FKeysDown;
};
