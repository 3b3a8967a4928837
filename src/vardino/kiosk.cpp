// The kiosk: a full screen that refuses to close, and the teacher's way out.
#include "vardino/kiosk.h"

#include "vardino/unit1.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QPointer>

namespace {
class TKiosk : public QObject {
public:
    explicit TKiosk(TForm1* form) : QObject(form), FForm(form)
    {
        form->installEventFilter(this);
        qApp->installEventFilter(this);
    }
    ~TKiosk() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Every close request reaches the window as this event: the close box and
        // Alt+F4 through the window manager, Chiudi's kind, the session.
        if (event->type() == QEvent::Close && watched == FForm && !FEnding) {
            event->ignore();
            return true;
        }
        if (event->type() == QEvent::KeyPress && IsFirstKeyDelivery(watched, FForm)) {
            auto* key = static_cast<QKeyEvent*>(event);
            const Qt::KeyboardModifiers mods =
                key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
            if (key->key() == Qt::Key_Q && mods == (Qt::ControlModifier | Qt::ShiftModifier)) {
                FEnding = true;
                FForm->close();
                return true;
            }
            // The kiosk stays full screen: F11 would leave it.
            if (key->key() == Qt::Key_F11)
                return true;
        }
        return false;
    }

private:
    TForm1* FForm;
    bool FEnding = false; // the teacher's chord: the one close let through
};

QPointer<TKiosk> g_kiosk;
} // namespace

void ShowKioskScreen(TForm* form) { form->SetFullScreen(true); }

void StartKiosk()
{
    if (!Form1 || g_kiosk)
        return;
    g_kiosk = new TKiosk(Form1);
    Form1->BitBtn1->Hide();
    if (Form1->BitBtn5)
        Form1->BitBtn5->Hide();
    ShowKioskScreen(Form1);
}

bool KioskOn() { return g_kiosk != nullptr; }
