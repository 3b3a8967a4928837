#include "application.h"

#include "exceptions.h"
#include "forms.h"
#include "picture.h"
#include "system.h"
#include "wayland_loader.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFontDatabase>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <QEventLoop>
#include <QMessageBox>
#include <QPointer>
#include <QtGui/qguiapplication_platform.h>
#include <qpa/qplatformnativeinterface.h>
#include <xcb/xcb.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <malloc.h>
#include <mutex>
#include <poll.h>
#include <system_error>
#include <thread>
#include <utility>

TApplication* Application = nullptr;

namespace {
int g_argc = 1;
char g_programName[] = "vardino";
char* g_argv[] = {g_programName, nullptr};

// A Wayland compositor answers at WAYLAND_DISPLAY (a name under XDG_RUNTIME_DIR or
// an absolute path; libwayland resolves both).
bool WaylandUsable()
{
    if (qgetenv("WAYLAND_DISPLAY").isEmpty())
        return false;
    // Without the client library Qt's Wayland platform cannot run either.
    const TWaylandClient* w = WaylandClient();
    if (!w)
        return false;
    // A connection handed over by the compositor can be taken only once: Qt's.
    if (!qgetenv("WAYLAND_SOCKET").isEmpty())
        return true;
    wl_display* display = w->DisplayConnect(nullptr);
    if (!display)
        return false;
    w->DisplayDisconnect(display);
    return true;
}

// wl_display's sync request, whose callback is done once the compositor has
// handled every request before it.
constexpr uint32_t kDisplaySync = 0;

// Waits until the compositor has handled every request sent so far (the commit of
// the last paint among them), at most timeoutMs. Runs on a queue of its own, so
// none of Qt's events is dispatched here; a compositor that has gone or hangs
// ends the wait.
void WaylandRoundTrip(const TWaylandClient& w, wl_display* display, int timeoutMs)
{
    wl_event_queue* queue = w.DisplayCreateQueue(display);
    auto* wrapper = static_cast<wl_proxy*>(w.ProxyCreateWrapper(display));
    if (!queue || !wrapper) {
        if (wrapper)
            w.ProxyWrapperDestroy(wrapper);
        if (queue)
            w.EventQueueDestroy(queue);
        return;
    }
    w.ProxySetQueue(wrapper, queue);
    bool done = false;
    using Done = void (*)(void*, wl_proxy*, uint32_t);
    static const Done listener[] = {[](void* data, wl_proxy*, uint32_t) { *static_cast<bool*>(data) = true; }};
    wl_proxy* callback =
        w.ProxyMarshalFlags(wrapper, kDisplaySync, w.CallbackInterface, w.ProxyGetVersion(wrapper), 0, nullptr);
    if (!callback) {
        w.ProxyWrapperDestroy(wrapper);
        w.EventQueueDestroy(queue);
        return;
    }
    w.ProxyAddListener(callback, reinterpret_cast<void (**)(void)>(const_cast<Done*>(listener)), &done);

    QElapsedTimer clock;
    clock.start();
    while (!done) {
        if (w.DisplayDispatchQueuePending(display, queue) < 0 || done)
            break;
        if (w.DisplayPrepareReadQueue(display, queue) != 0)
            continue; // events arrived meanwhile: dispatch them first
        w.DisplayFlush(display);
        const qint64 left = timeoutMs - clock.elapsed();
        pollfd fd{w.DisplayGetFd(display), POLLIN, 0};
        const int ready = left > 0 ? poll(&fd, 1, int(left)) : 0;
        if (ready <= 0 || (fd.revents & (POLLERR | POLLHUP))) {
            w.DisplayCancelRead(display);
            if (ready < 0 && errno == EINTR)
                continue;
            break;
        }
        if (w.DisplayReadEvents(display) < 0)
            break;
    }
    w.ProxyDestroy(callback);
    w.ProxyWrapperDestroy(wrapper);
    w.EventQueueDestroy(queue);
}

bool XUsable()
{
    if (qgetenv("DISPLAY").isEmpty())
        return false;
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    const bool usable = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    return usable;
}

// Qt's messages while it starts are held back. Should it find no window system to
// open the window on, it ends the program with a fatal message (and an abort); the
// user reads one line saying what is missing instead. Once Qt is up, the held
// messages are passed on unchanged.
struct THeldMessage {
    QtMsgType Type;
    QByteArray Category;
    QString Text;
};

std::mutex g_heldLock;
QList<THeldMessage> g_held;
bool g_holding = false;
QtMessageHandler g_passOn = nullptr;

void PassOn(const THeldMessage& message)
{
    if (!g_passOn) { // a message from another thread before Qt handed back its handler
        std::fprintf(stderr, "%s\n", qUtf8Printable(message.Text));
        return;
    }
    const QMessageLogContext context(nullptr, 0, nullptr,
                                     message.Category.isEmpty() ? nullptr : message.Category.constData());
    g_passOn(message.Type, context, message.Text);
}

// Ends holding; returns what was held.
QList<THeldMessage> StopHolding()
{
    std::lock_guard lock(g_heldLock);
    g_holding = false;
    return std::exchange(g_held, {});
}

[[noreturn]] void CannotStart(const QString& reason)
{
    const QList<THeldMessage> held = StopHolding();
    // Only now, when Qt has failed, is it worth a connection of our own to tell why.
    if (!TApplication::DisplayUsable()) {
        std::fputs("vardino: cannot open the window: neither DISPLAY names a running X server nor "
                   "WAYLAND_DISPLAY a running Wayland compositor (a desktop session sets them; otherwise "
                   "set one, for example DISPLAY=:0 or WAYLAND_DISPLAY=wayland-0).\n",
                   stderr);
    } else {
        // The window system answers, yet Qt cannot use it: Qt's own words say why.
        for (const THeldMessage& message : held)
            PassOn(message);
        std::fprintf(stderr, "vardino: cannot open the window: %s\n", qUtf8Printable(reason));
    }
    std::fflush(stderr);
    std::_Exit(1);
}

void HoldMessage(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (type == QtFatalMsg)
        CannotStart(text);
    {
        std::lock_guard lock(g_heldLock);
        if (g_holding) {
            g_held.append({type, QByteArray(context.category), text});
            return;
        }
    }
    if (g_passOn)
        g_passOn(type, context, text);
    else
        PassOn({type, QByteArray(context.category), text});
}

void HoldQtMessages()
{
    {
        std::lock_guard lock(g_heldLock);
        g_holding = true;
    }
    g_passOn = qInstallMessageHandler(HoldMessage);
}

void PassOnQtMessages()
{
    const QList<THeldMessage> held = StopHolding();
    qInstallMessageHandler(g_passOn);
    for (const THeldMessage& message : held)
        PassOn(message);
}

// Qt's own texts (the field's context menu, the scroll bars' menu, the buttons of
// a box) in the desktop's language, from the translations Qt ships; the program's
// own texts are Italian whatever the desktop's language.
void InstallQtTranslations(QCoreApplication& app)
{
    auto* translator = new QTranslator(&app);
    if (translator->load(QLocale(), QStringLiteral("qt"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(translator);
    else
        delete translator;
}

// The application being built, while Qt's constructor runs.
TApplication* g_starting = nullptr;

} // namespace

TApplication::TApplication()
{
    // Nothing names a window system: no need to let Qt try.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_SOCKET"))
        CannotStart(QString());
    // What the font thread allocates stays for the program's life; with one
    // allocation arena for every thread it stays among the rest instead of in an
    // arena of its own.
    mallopt(M_ARENA_MAX, 1);
    // Qt's own event loop rather than GLib's: nothing in the program needs GLib's,
    // which writes to its wake-up descriptor for every event posted while the
    // window is built (over a hundred system calls) and keeps more memory. Whoever
    // sets QT_NO_GLIB themselves keeps their choice.
    if (!qEnvironmentVariableIsSet("QT_NO_GLIB"))
        qputenv("QT_NO_GLIB", "1");
    try {
        HoldQtMessages();
        g_starting = this;
        FQt = std::make_unique<QApplication>(g_argc, g_argv);
        g_starting = nullptr;
        PassOnQtMessages();
        InstallQtTranslations(*FQt);
        StartFontDatabase();
        FTitle = TitleFromFileName(ProgramFileName());
        QApplication::setApplicationDisplayName(QString());
        // Wayland desktops find the window's menu entry, and with it its icon, by this id.
        QGuiApplication::setDesktopFileName(QStringLiteral("org.vardino.Vardino"));
        QApplication::setWindowIcon(LoadIcon(QStringLiteral(":/pictures/numberline.ico")));
    } catch (...) {
        if (g_starting == this) {
            g_starting = nullptr;
            PassOnQtMessages();
        }
        FinishFontStart();
        throw;
    }
    Application = this;
}

void TApplication::StartFontDatabase()
{
    try {
        FFontStart = std::thread([] { QFontDatabase::families(); });
    } catch (const std::system_error&) {
        // no thread to spare: Qt fills the database at the first text measured
    }
}

TApplication::~TApplication()
{
    FinishFontStart();
    if (Application == this)
        Application = nullptr;
}

void TApplication::FinishFontStart()
{
    if (FFontStart.joinable())
        FFontStart.join();
}

void TApplication::Initialize() {}

bool TApplication::DisplayUsable()
{
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (!platform.isEmpty() && !platform.startsWith("xcb"))
        return true;
    // With both reachable, Qt picks between them as it always does.
    return XUsable() || WaylandUsable();
}

int TApplication::Run()
{
    FinishFontStart();
    if (MainForm && MainForm->isHidden())
        MainForm->Show();
    return QApplication::exec();
}

QString TApplication::TitleFromFileName(const QString& path)
{
    QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    name = name.left(name.indexOf(QLatin1Char('.')));
    if (name.isEmpty())
        return name;
    return name.left(1) + name.mid(1).toLower();
}

QString TApplication::ErrorBoxText(const QString& message)
{
    if (!message.isEmpty() && message.back().unicode() > u'.')
        return message + QLatin1Char('.');
    return message;
}

void TApplication::ProcessMessages()
{
    // Input first, then whatever it posted (repaints included), until nothing waits.
    // A few rounds, because a handled click may post repaints of its own.
    for (int round = 0; round < 3; ++round) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    // The paint is in the connection's buffer; a round trip makes sure the X server
    // has drawn it before the caller blocks (for instance in a sound).
    auto* x11 = FQt->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 && QGuiApplication::platformName() == QLatin1String("xcb") && x11->connection()) {
        xcb_connection_t* connection = x11->connection();
        free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    }
    // On Wayland the paint leaves as a surface commit; once the compositor has taken
    // it, the compositor shows it on its next frame, whatever the caller does then.
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
        auto* native = QGuiApplication::platformNativeInterface();
        auto* display = native ? static_cast<wl_display*>(native->nativeResourceForIntegration("wl_display")) : nullptr;
        if (display && WaylandClient())
            WaylandRoundTrip(*WaylandClient(), display, 1000);
    }
}

void TApplication::Dispatch(const TNotifyEvent& handler, TObject* sender)
{
    if (!handler)
        return;
    try {
        handler(sender);
    } catch (...) {
        HandleException(std::current_exception());
    }
}

void TApplication::HandleException(std::exception_ptr failure)
{
    QString message;
    try {
        std::rethrow_exception(failure);
    } catch (const Exception& e) {
        message = e.Message();
    } catch (const std::exception& e) {
        message = QString::fromUtf8(e.what());
    } catch (...) {
        message = QStringLiteral("Unknown failure");
    }
    QPointer<QWidget> focused = QApplication::focusWidget();
    QPointer<QWidget> active = QApplication::activeWindow();
    QMessageBox box(QMessageBox::Critical, FTitle, ErrorBoxText(message), QMessageBox::Ok, active);
    // The message may carry whatever the pupil typed or a file's name: it is shown
    // as written, never read as markup (nor made to load a picture it names).
    box.setTextFormat(Qt::PlainText);
    box.setWindowModality(Qt::ApplicationModal);
    box.setObjectName(QStringLiteral("ErrorBox"));
    box.exec();
    if (active) {
        active->activateWindow();
        if (focused)
            focused->setFocus(Qt::OtherFocusReason);
    }
}
