// Spoken notices: the screen reader's status bar or announcement on the accessibility
// bus, and when the next step of something that speaks by itself may come.
#include "platform/desktop/announce.h"

#include "platform/desktop/screenreader.h"

#include <QAccessible>
#include <QAccessibleObject>
#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
#include <QAccessibleAnnouncementEvent>
#endif

namespace {
std::function<void(const QString&)> g_standIn;
// When the screen reader should be done saying the last message sent.
std::chrono::steady_clock::time_point g_saidBy;
// The desktop's screen-reader switch, followed once the announcer is made.
QPointer<TScreenReaderWatch> g_watch;

// Whether a screen reader runs: the desktop's screen-reader switch is on, or a
// test stands in for one. Qt's accessibility being on says neither. Only then
// does what speaks up by itself wait for the words to be said.
bool ScreenReaderOn() { return g_standIn || (g_watch && g_watch->Running()); }

// Whether a screen reader may listen: one runs, or Qt's accessibility is on, as
// it is for an Orca started by hand with the desktop's switch left off (Orca sets
// no switch of its own). Notices go out then: nobody is held up by one that
// nobody hears.
bool MayListen() { return ScreenReaderOn() || QAccessible::isActive(); }

#if QT_VERSION < QT_VERSION_CHECK(6, 8, 0)
// Qt 6.4 has no announcement event. A screen reader (Orca) speaks a notification
// when it starts showing, and leaves out the word "notification" when it lies in a
// status bar. Both exist on the accessibility bus only: neither is a widget, so
// nothing is drawn, nothing takes the focus, and the window's own accessible tree
// does not list them.
class TNoticeBar : public QAccessibleObject {
public:
    explicit TNoticeBar(QObject* object) : QAccessibleObject(object) {}
    QPointer<QWidget> Window; // the active window when the last notice went out
    QAccessibleInterface* Notice = nullptr;

    QAccessibleInterface* parent() const override
    {
        return Window ? QAccessible::queryAccessibleInterface(Window.data()) : nullptr;
    }
    int childCount() const override { return Notice ? 1 : 0; }
    QAccessibleInterface* child(int index) const override { return index == 0 ? Notice : nullptr; }
    int indexOfChild(const QAccessibleInterface* child) const override { return child && child == Notice ? 0 : -1; }
    QString text(QAccessible::Text) const override { return {}; }
    QAccessible::Role role() const override { return QAccessible::StatusBar; }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        s.invisible = true;
        return s;
    }
};

class TNotice : public QAccessibleObject {
public:
    TNotice(QObject* object, TNoticeBar* bar) : QAccessibleObject(object), FBar(bar) {}
    QString Message;

    QAccessibleInterface* parent() const override { return FBar; }
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text t) const override { return t == QAccessible::Name ? Message : QString(); }
    QAccessible::Role role() const override { return QAccessible::Notification; }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        s.invisible = true;
        return s;
    }

private:
    TNoticeBar* FBar;
};
#endif

// Holds the message until the message loop runs with the window active, then sends it.
class TAnnouncer : public QObject {
public:
    explicit TAnnouncer(QObject* parent) : QObject(parent)
    {
        WatchScreenReader();
        FSettle.setSingleShot(true);
        FSettle.setInterval(500);
        connect(&FSettle, &QTimer::timeout, this, [this] { Settle(); });
        connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow* window) {
            if (!window)
                return;
            if (!MayListen()) {
                FCaughtUp = false;
                return;
            }
            // A screen reader that came up since the last message hears what holds
            // now, not a message from before it listened.
            if (!FCaughtUp && FStanding) {
                FCaughtUp = true;
                Post(FStanding());
            } else if (!FPending.isEmpty()) {
                // A message that found no active window goes out once one is active.
                Queue();
            }
        });
        connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget*) {
            if (FSettle.isActive() && old && old == FField)
                Settle();
        });
    }

    void Post(const QString& message)
    {
        FSettle.stop();
        FField = nullptr;
        FPhrase = nullptr;
        if (!MayListen()) {
            FCaughtUp = false;
            FPending.clear();
            return;
        }
        FCaughtUp = true;
        FPending = message;
        SaidBy(message);
        Queue();
    }

    void PostWhenSettled(QWidget* field, std::function<QString()> phrase)
    {
        if (!MayListen()) {
            Post(QString());
            return;
        }
        FField = field;
        FPhrase = std::move(phrase);
        FSettle.start();
    }

    std::function<QString()> FStanding;

private:
    // A screen reader reaches the program only through the platform's
    // accessibility bridge, which the offscreen and minimal platforms have not.
    void WatchScreenReader()
    {
        const QString platform = QGuiApplication::platformName();
        if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal"))
            return;
        const QDBusConnection session = QDBusConnection::sessionBus();
        if (!session.isConnected())
            return;
        g_watch = new TScreenReaderWatch(session, this);
        connect(g_watch, &TScreenReaderWatch::RunningChanged, this, [this](bool running) {
            if (!running) {
                FCaughtUp = false;
                FPending.clear();
            }
        });
        // A screen reader that comes up hears what holds now, whatever the
        // window does meanwhile (it may keep the focus all along).
        connect(g_watch, &TScreenReaderWatch::Listening, this, [this] {
            if (FStanding) {
                FCaughtUp = true;
                Post(FStanding());
            }
        });
    }

    void Settle()
    {
        FSettle.stop();
        if (const auto phrase = std::exchange(FPhrase, nullptr))
            Post(phrase());
    }

    // The message is said from when it is sent; what speaks up by itself waits
    // from when it is handed in, so that nothing takes its place before it is sent.
    static void SaidBy(const QString& message)
    {
        if (!ScreenReaderOn())
            return;
        g_saidBy =
            std::max(g_saidBy, std::chrono::steady_clock::now() + std::chrono::milliseconds(SpeakingTimeMs(message)));
    }

    void Queue()
    {
        if (FQueued)
            return;
        FQueued = true;
        QMetaObject::invokeMethod(
            this, [this] { Send(); }, Qt::QueuedConnection);
    }

    void Send()
    {
        FQueued = false;
        QWidget* window = QApplication::activeWindow();
        if (!window || FPending.isEmpty() || !MayListen())
            return;
        SaidBy(FPending);
        if (g_standIn) {
            g_standIn(std::exchange(FPending, QString()));
            return;
        }
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
        QWidget* focus = QApplication::focusWidget();
        QAccessibleAnnouncementEvent event(focus ? focus : window, FPending);
        QAccessible::updateAccessibility(&event);
#else
        if (!FBar) {
            FBar = new TNoticeBar(&FBarObject);
            FNotice = new TNotice(&FNoticeObject, FBar);
            FBar->Notice = FNotice;
            // The accessibility cache owns them from here, and deletes each with its object.
            QAccessible::registerAccessibleInterface(FBar);
            QAccessible::registerAccessibleInterface(FNotice);
        }
        FBar->Window = window;
        FNotice->Message = FPending;
        QAccessibleEvent event(FNotice, QAccessible::ObjectShow);
        QAccessible::updateAccessibility(&event);
#endif
        FPending.clear();
    }

    QString FPending;
    bool FQueued = false;
    // Whether the screen reader, if one may listen, has been told what holds: one
    // may listen when the last message was handed in, or a window last became
    // active. One found listening otherwise has just come up.
    bool FCaughtUp = false;
    QTimer FSettle;
    QPointer<QWidget> FField;
    std::function<QString()> FPhrase;
#if QT_VERSION < QT_VERSION_CHECK(6, 8, 0)
    QObject FBarObject, FNoticeObject;
    TNoticeBar* FBar = nullptr;
    TNotice* FNotice = nullptr;
#endif
};
} // namespace

int SpeakingTimeMs(const QString& message)
{
    // A little slower than espeak-ng at its default rate (Italian or English rules):
    // waiting a little long costs less than cutting words off.
    return 700 + 80 * int(message.size());
}

std::chrono::steady_clock::time_point AnnouncementSaidBy() { return g_saidBy; }

namespace {
TAnnouncer* Announcer()
{
    if (!qApp)
        return nullptr;
    static QPointer<TAnnouncer> announcer;
    if (!announcer)
        announcer = new TAnnouncer(qApp);
    return announcer;
}
} // namespace

void Announce(const QString& message)
{
    if (TAnnouncer* announcer = Announcer())
        announcer->Post(message);
}

void AnnounceWhenSettled(QWidget* field, std::function<QString()> phrase)
{
    if (TAnnouncer* announcer = Announcer())
        announcer->PostWhenSettled(field, std::move(phrase));
}

void SetStandingPhrase(std::function<QString()> phrase)
{
    if (TAnnouncer* announcer = Announcer())
        announcer->FStanding = std::move(phrase);
}

void SetScreenReaderStandIn(std::function<void(const QString&)> hear) { g_standIn = std::move(hear); }
