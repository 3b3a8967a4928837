#pragma once
// The form: a top-level window whose client area holds the controls, scrolls when
// it is smaller than what they cover, and routes the window's dialog keys.
#include "controls.h"

#include <QSet>
#include <QWidget>

class QScrollArea;
class QKeyEvent;

enum class TPosition { Designed, ScreenCenter };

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
    QSet<int> FKeysDown; // pressed and not yet released, to tell a held key's repeats
};
