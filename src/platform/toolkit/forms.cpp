// The form on Qt: its scrolled client area, its placement on the screen, and the
// dialog keys (Tab, arrows, Enter and Space, Esc, accelerators).
#include "platform/toolkit/forms.h"

#include "platform/desktop/textscale.h"
#include "platform/toolkit/application.h"
#include "platform/toolkit/scaledstyle.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <functional>

namespace {
void AskForDetectableAutoRepeat();

// The client area scrolls by its scroll bars alone: a key that no control takes
// (PageDown on a button, Up in the field) must not move the controls out of view.
class TScrollBox : public QScrollArea {
public:
    using QScrollArea::QScrollArea;

protected:
    void keyPressEvent(QKeyEvent* event) override { event->ignore(); }
};
} // namespace

TForm::TForm()
{
    FScroll = new TScrollBox(this);
    FScroll->setFrameShape(QFrame::NoFrame);
    FScroll->setFocusPolicy(Qt::NoFocus); // the focus belongs to the controls
    FScroll->setWidgetResizable(true);
    FClient = new QWidget;
    FClient->setObjectName(QStringLiteral("Client"));
    FScroll->setWidget(FClient);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(FScroll);
    qApp->installEventFilter(this);
    AskForDetectableAutoRepeat();
}

TForm::~TForm() { qApp->removeEventFilter(this); }

void TForm::SetOuterSize(int width, int height) { FOuterSize = QSize(width, height); }

void TForm::SetClientSize(int width, int height)
{
    FClientSize = QSize(width, height);
    resize(width, height);
}

void TForm::SetScrollExtent(int width, int height)
{
    FExtent = QSize(width, height);
    if (FScale == 1.0)
        FClient->setMinimumSize(width, height);
}

QRect TForm::ToScaled(const QRect& designed) const { return FScale == 1.0 ? designed : ScaledRect(designed, FScale); }

void TForm::SetScale(double factor)
{
    if (!(factor > 0) || factor == FScale)
        return;
    FScale = factor;
    // The controls without a font of their own take the window's, scaled here once.
    FClient->setFont(factor == 1.0 ? QFont() : ScaledFont(font(), factor));
    // Qt's style draws each control as at its designed size, at the factor.
    TScaledStyle* style = nullptr;
    if (factor != 1.0) {
        style = new TScaledStyle(factor);
        style->setParent(this);
    }
    for (QWidget* w : FClient->findChildren<QWidget*>())
        if (auto* control = dynamic_cast<TControl*>(w)) {
            w->setStyle(style);
            control->ApplyScale(factor);
        }
    delete FStyle;
    FStyle = style;
    if (factor == 1.0) {
        // As before any scale: the client area fills the window, anchored top left.
        FScroll->setWidgetResizable(true);
        FScroll->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        FClient->setMinimumSize(FExtent);
    } else {
        FScroll->setWidgetResizable(false);
        FScroll->setAlignment(Qt::AlignCenter);
        FClient->setMinimumSize(0, 0);
        FClient->resize(ToScaled(QRect(QPoint(0, 0), FClientSize.expandedTo(FExtent))).size());
    }
    emit ScaleChanged(factor);
}

void TForm::SetFullScreen(bool on)
{
    if (on == FullScreen())
        return;
    if (on)
        showFullScreen();
    else
        showNormal();
}

void TForm::FollowWindowState()
{
    QScreen* screen = this->screen();
    if (!FullScreen() || !screen) {
        SetScale(1.0);
        FScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        FScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        return;
    }
    // A full-screen window covers its screen: the fit is known before the window
    // manager has resized it, and the controls are placed once. Until then the
    // window is smaller, and shows no scroll bars for that moment.
    FScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    FScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    SetScale(textscale::FullScreenScale(FClientSize.expandedTo(FExtent), screen->geometry().size()));
}

void TForm::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange)
        FollowWindowState();
}

QPoint TForm::CentredPosition(const QRect& screen, const QSize& outer)
{
    // Integer division truncates, as the placement rule asks; then never off the
    // screen's left or top. The screen need not start at the desktop's 0,0.
    return screen.topLeft() + QPoint(std::max(0, (screen.width() - outer.width()) / 2),
                                     std::max(0, (screen.height() - outer.height()) / 2));
}

void TForm::Show()
{
    if (!FPlaced) {
        FPlaced = true;
        if (Position == TPosition::ScreenCenter) {
            if (QScreen* screen = QGuiApplication::primaryScreen()) {
                // The frame does not grow with the window's scale: it is the same
                // pixels at every scale, fewer of the window's own.
                const QSizeF frame = QSizeF(FOuterSize - FClientSize) / screen->devicePixelRatio();
                move(CentredPosition(screen->geometry(), FClientSize + frame.toSize()));
            }
        }
        // The program may ask for its first showing to be full screen.
        if (Application && Application->FullScreen && (!Application->MainForm || Application->MainForm == this))
            setWindowState(windowState() | Qt::WindowFullScreen);
        if (!focusWidget()) {
            for (TControl* c : TabOrderList()) {
                if (c->IsTabStopNow() && c->CanFocus()) {
                    c->Widget()->setFocus(Qt::ActiveWindowFocusReason);
                    break;
                }
            }
        }
    }
    show();
    raise();
    activateWindow();
}

namespace {
QList<TControl*> WindowedChildren(const QWidget* parent)
{
    QList<TControl*> result;
    for (QObject* child : parent->children()) {
        auto* control = dynamic_cast<TControl*>(child);
        if (control && control->TabOrder >= 0)
            result.append(control);
    }
    std::stable_sort(result.begin(), result.end(), [](TControl* a, TControl* b) { return a->TabOrder < b->TabOrder; });
    return result;
}

void AppendInTabOrder(const QWidget* parent, QList<TControl*>& list)
{
    for (TControl* control : WindowedChildren(parent)) {
        list.append(control);
        AppendInTabOrder(control->Widget(), list);
    }
}

// The control after (or before) current in list that accept() takes, around again.
TControl* Cycle(const QList<TControl*>& list, TControl* current, bool forward,
                const std::function<bool(TControl*)>& accept)
{
    const qsizetype n = list.size();
    if (n == 0)
        return nullptr;
    qsizetype index = list.indexOf(current);
    if (index < 0)
        index = forward ? n - 1 : 0;
    for (qsizetype step = 1; step <= n; ++step) {
        TControl* candidate = list[((index + (forward ? step : -step)) % n + n) % n];
        if (accept(candidate))
            return candidate;
    }
    return nullptr;
}
} // namespace

QList<TControl*> TForm::TabOrderList() const
{
    QList<TControl*> list;
    AppendInTabOrder(FClient, list);
    return list;
}

void TForm::SelectNext(bool forward)
{
    auto* current = dynamic_cast<TControl*>(QApplication::focusWidget());
    TControl* next =
        Cycle(TabOrderList(), current, forward, [](TControl* c) { return c->IsTabStopNow() && c->CanFocus(); });
    if (next)
        next->Widget()->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
}

void TForm::SelectSibling(TControl* from, bool forward)
{
    TControl* next = Cycle(WindowedChildren(from->Widget()->parentWidget()), from, forward,
                           [](TControl* c) { return c->IsArrowTarget() && c->CanFocus(); });
    if (!next || next == from)
        return;
    next->Widget()->setFocus(Qt::TabFocusReason);
    if (auto* radio = dynamic_cast<TRadioButton*>(next))
        radio->SetChecked(true);
}

TButton* TForm::FindButton(bool (*wanted)(TButton*)) const
{
    for (TControl* c : TabOrderList()) {
        auto* button = dynamic_cast<TButton*>(c);
        if (button && wanted(button) && button->CanFocus())
            return button;
    }
    return nullptr;
}

TButton* TForm::FindAccelerator(QChar letter) const
{
    for (TControl* c : TabOrderList()) {
        auto* button = dynamic_cast<TButton*>(c);
        if (button && button->Accelerator() == letter && button->CanFocus())
            return button;
    }
    return nullptr;
}

bool IsFirstKeyDelivery(const QObject* watched, const QWidget* window)
{
    auto* widget = qobject_cast<const QWidget*>(watched);
    const QWidget* focus = QApplication::focusWidget();
    return widget && widget->window() == window && widget == (focus ? focus : window);
}

bool THeldKeys::Press(const QKeyEvent* key)
{
    const bool repeated = key->isAutoRepeat() || FDown.contains(key->key());
    FDown.insert(key->key());
    return repeated;
}

bool THeldKeys::Release(const QKeyEvent* key) { return !key->isAutoRepeat() && FDown.remove(key->key()); }

bool TForm::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::WindowDeactivate && watched == this)
        FKeysDown.Clear();
    if (event->type() == QEvent::MouseButtonRelease)
        LiftedFinger(watched, static_cast<QMouseEvent*>(event));
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease)
        return false;
    if (!IsFirstKeyDelivery(watched, this))
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (event->type() == QEvent::KeyRelease) {
        FKeysDown.Release(key);
        return false; // Space clicks a button on release; the button sees that itself
    }
    return HandleDialogKey(key, FKeysDown.Press(key));
}

void TForm::LiftedFinger(QObject* watched, const QMouseEvent* release)
{
    // Qt turns a finger into the mouse, and leaves the control it lifted from
    // under that mouse, which no pointer hovers: the control would keep its
    // hover look until a real pointer came by.
    const QPointingDevice* device = release->pointingDevice();
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!device || device->type() != QInputDevice::DeviceType::TouchScreen || !widget || widget->window() != this)
        return;
    for (QWidget* w = widget; w && w != this; w = w->parentWidget()) {
        if (w->underMouse()) {
            w->setAttribute(Qt::WA_UnderMouse, false);
            w->update();
        }
    }
}

bool TForm::HandleDialogKey(QKeyEvent* key, bool repeated)
{
    QWidget* focus = QApplication::focusWidget();
    auto* control = dynamic_cast<TControl*>(focus);
    auto* button = dynamic_cast<TButton*>(focus);
    auto* radio = dynamic_cast<TRadioButton*>(focus);
    const Qt::KeyboardModifiers mods =
        key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    const bool ctrlOrAlt = mods & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);

    switch (key->key()) {
    case Qt::Key_F11:
        if (mods != Qt::NoModifier)
            return false;
        if (!repeated)
            SetFullScreen(!FullScreen());
        return true;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        if (ctrlOrAlt)
            return false;
        SelectNext(key->key() == Qt::Key_Tab && !(mods & Qt::ShiftModifier));
        return true;
    case Qt::Key_Right:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Up:
        if (!(button || radio))
            return false; // the edit field moves its caret
        SelectSibling(control, key->key() == Qt::Key_Right || key->key() == Qt::Key_Down);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (ctrlOrAlt)
            return false;
        if (!button)
            button = FindButton([](TButton* b) { return b->Default; });
        // A held key clicks once: its auto-repeated presses are taken and dropped.
        if (button && button->CanFocus() && !repeated)
            button->Click();
        return button != nullptr || radio != nullptr;
    case Qt::Key_Space:
        // The button itself goes down on the press and clicks on the release, once
        // however long the key is held; with Ctrl or Alt it does not go down.
        return button && ctrlOrAlt;
    case Qt::Key_Escape:
        if (mods != Qt::NoModifier)
            return false;
        if (TButton* cancel = FindButton([](TButton* b) { return b->Cancel; })) {
            cancel->Click();
            return true;
        }
        return false;
    default:
        break;
    }

    // Accelerators: any letter with Alt, or a bare letter where nothing is typed.
    const int k = key->key();
    if (k < Qt::Key_A || k > Qt::Key_Z)
        return false;
    const bool withAlt = (mods & Qt::AltModifier) && !(mods & Qt::ControlModifier);
    const bool bare = !ctrlOrAlt && (button || radio);
    if (!withAlt && !bare)
        return false;
    if (TButton* target = FindAccelerator(QChar(u'A' + (k - Qt::Key_A)))) {
        target->Click();
        return true;
    }
    return withAlt;
}

// Last in the file: the X headers define names that Qt's code above uses in its
// own sense.
#include <QtGui/qguiapplication_platform.h>
// The keyboard extension's header names a field "explicit", a word of C++. clang
// warns of a macro that hides a keyword; this one is meant, and lives for one include.
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wkeyword-macro"
#endif
#define explicit explicit_field
#include <xcb/xkb.h>
#undef explicit
#if defined(__clang__)
#pragma clang diagnostic pop
#endif

namespace {
// X sends a held key as release and press pairs, which the toolkit tells from
// real ones only when both have reached it together: a repeated Space would
// click. Asked to, the server sends the repeated presses alone, and the last
// release is the real one. Asked on Qt's own connection (whose keyboard extension
// Qt has already set up): the flag belongs to the connection that reads the keys.
void AskForDetectableAutoRepeat()
{
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || QGuiApplication::platformName() != QLatin1String("xcb") || !x11->connection())
        return;
    xcb_connection_t* connection = x11->connection();
    const uint32_t flag = XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT;
    const xcb_xkb_per_client_flags_cookie_t cookie =
        xcb_xkb_per_client_flags(connection, XCB_XKB_ID_USE_CORE_KBD, flag, flag, 0, 0, 0);
    // The answer is not needed, nor waited for: the server handles requests in
    // order, and this one leaves ahead of the window's mapping, so that no key
    // reaches the window before the flag is set.
    xcb_discard_reply(connection, cookie.sequence);
}
} // namespace
