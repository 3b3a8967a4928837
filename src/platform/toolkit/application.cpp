// The application object on Qt: the display check before Qt starts, the message
// loop and its flush, the title and icon, and the error box.
#include "platform/toolkit/application.h"

#include "platform/toolkit/exceptions.h"
#include "platform/toolkit/forms.h"
#include "platform/sound/mediaplayer.h"
#include "platform/toolkit/picture.h"
#include "platform/desktop/screenreader.h"
#include "platform/toolkit/system.h"
#include "platform/desktop/textscale.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFontDatabase>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QPointer>
#include <QTranslator>
#include <QWidget>
#include <QtGui/qguiapplication_platform.h>
#if QT_VERSION < QT_VERSION_CHECK(6, 5, 0)
// Qt 6.4 names its Wayland display only through the platform's native interface.
#include <qpa/qplatformnativeinterface.h>
#endif
#include <wayland-client.h>
#include <xcb/xcb.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <poll.h>
#include <system_error>
#include <thread>
#include <unistd.h>

TApplication* Application = nullptr;

namespace {
int g_argc = 1;
char g_programName[] = "vardino";
char* g_argv[] = {g_programName, nullptr};

// A Wayland compositor answers where Qt will look for one: WAYLAND_DISPLAY (a name
// under XDG_RUNTIME_DIR or an absolute path), or without it the default socket
// wayland-0; libwayland resolves all of them, as it does for Qt.
bool WaylandUsable()
{
    // A connection handed over by the compositor can be taken only once: Qt's.
    if (!qgetenv("WAYLAND_SOCKET").isEmpty())
        return true;
    // A WAYLAND_DISPLAY set but empty names no socket, for libwayland as for Qt.
    // Without one, only a default socket that is there is tried: libwayland would
    // write its own complaint about a missing XDG_RUNTIME_DIR.
    if (qEnvironmentVariableIsSet("WAYLAND_DISPLAY")) {
        if (qgetenv("WAYLAND_DISPLAY").isEmpty())
            return false;
    } else {
        const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
        if (runtime.isEmpty() || access((runtime + "/wayland-0").constData(), F_OK) != 0)
            return false;
    }
    wl_display* display = wl_display_connect(nullptr);
    if (!display)
        return false;
    wl_display_disconnect(display);
    return true;
}

// Waits until the compositor has handled every request sent so far (the commit of
// the last paint among them), at most timeoutMs. Runs on a queue of its own, so
// none of Qt's events is dispatched here; a compositor that has gone or hangs
// ends the wait.
void WaylandRoundTrip(wl_display* display, int timeoutMs)
{
    wl_event_queue* queue = wl_display_create_queue(display);
    auto* wrapper = static_cast<wl_display*>(wl_proxy_create_wrapper(display));
    if (!queue || !wrapper) {
        if (wrapper)
            wl_proxy_wrapper_destroy(wrapper);
        if (queue)
            wl_event_queue_destroy(queue);
        return;
    }
    wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(wrapper), queue);
    bool done = false;
    static const wl_callback_listener listener{
        [](void* data, wl_callback*, uint32_t) { *static_cast<bool*>(data) = true; }};
    wl_callback* callback = wl_display_sync(wrapper);
    if (!callback) {
        wl_proxy_wrapper_destroy(wrapper);
        wl_event_queue_destroy(queue);
        return;
    }
    wl_callback_add_listener(callback, &listener, &done);

    QElapsedTimer clock;
    clock.start();
    while (!done) {
        if (wl_display_dispatch_queue_pending(display, queue) < 0 || done)
            break;
        if (wl_display_prepare_read_queue(display, queue) != 0)
            continue; // events arrived meanwhile: dispatch them first
        wl_display_flush(display);
        const qint64 left = timeoutMs - clock.elapsed();
        pollfd fd{wl_display_get_fd(display), POLLIN, 0};
        const int ready = left > 0 ? poll(&fd, 1, int(left)) : 0;
        if (ready <= 0 || (fd.revents & (POLLERR | POLLHUP))) {
            wl_display_cancel_read(display);
            if (ready < 0 && errno == EINTR)
                continue;
            break;
        }
        if (wl_display_read_events(display) < 0)
            break;
    }
    wl_callback_destroy(callback);
    wl_proxy_wrapper_destroy(wrapper);
    wl_event_queue_destroy(queue);
}

// Qt's Wayland display, when Qt runs on Wayland.
wl_display* QtWaylandDisplay()
{
    if (!QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        return nullptr;
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
    auto* wayland = qApp->nativeInterface<QNativeInterface::QWaylandApplication>();
    return wayland ? wayland->display() : nullptr;
#else
    auto* native = QGuiApplication::platformNativeInterface();
    return native ? static_cast<wl_display*>(native->nativeResourceForIntegration("wl_display")) : nullptr;
#endif
}

// The connection to the X server at DISPLAY, or null when none answers. It is
// held until Qt has its own: an X server whose last client leaves resets itself,
// and for that moment would refuse the next one (Qt's).
xcb_connection_t* XConnection()
{
    if (qgetenv("DISPLAY").isEmpty())
        return nullptr;
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection) == 0)
        return connection;
    xcb_disconnect(connection);
    return nullptr;
}

// Whether a window system answers; an X connection made to find out goes to probe,
// and waylandFirst tells whether Qt will open the window on a Wayland compositor
// that answered.
// The display Qt will use is asked first, so that on a Wayland desktop no X
// connection is made (which could start Xwayland for nothing). With both
// reachable, Qt picks between them as it always does.
bool DisplayUsable(xcb_connection_t*& probe, bool& waylandFirst)
{
    waylandFirst = false;
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (!platform.isEmpty() && !platform.startsWith("xcb") && !platform.startsWith("wayland"))
        return true;
    const bool waylandDisplaySet = qEnvironmentVariableIsSet("WAYLAND_DISPLAY");
    if (textscale::WaylandFirst(platform, waylandDisplaySet, qgetenv("XDG_SESSION_TYPE")) && WaylandUsable()) {
        waylandFirst = true;
        return true;
    }
    probe = XConnection();
    if (probe)
        return true;
    // Qt goes on to Wayland after X only when its list of platforms names it after
    // xcb ("xcb;wayland"), or when WAYLAND_DISPLAY is set (and Wayland came first).
    return (platform.contains("wayland") || (platform.isEmpty() && waylandDisplaySet)) && WaylandUsable();
}

// The program file's path for its title, shown as well as text can show it; a path
// that cannot be read gives the program's own name.
QString ProgramTitlePath()
{
    try {
        return QString::fromLocal8Bit(ProgramFileName());
    } catch (const EInOutError&) {
        return QString::fromLatin1(g_programName);
    }
}

[[noreturn]] void NoWindowSystem()
{
    std::fputs("vardino: cannot open the window: neither DISPLAY names a running X server nor "
               "WAYLAND_DISPLAY a running Wayland compositor (a desktop session sets them; otherwise "
               "set one, for example DISPLAY=:0 or WAYLAND_DISPLAY=wayland-0).\n",
               stderr);
    std::exit(1);
}

// Qt's message handler from before QApplication is made. Set and read on this
// thread alone, before any other thread starts.
QtMessageHandler g_passOn = nullptr;

// While QApplication is made: a window system that answers, yet one Qt cannot use
// (a platform named that Qt lacks), ends the program with Qt's own words and a
// line of ours, and 1, instead of Qt's abort. Every other message goes on as Qt
// wrote it, where and when it was written.
void StartMessage(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (type != QtFatalMsg) {
        g_passOn(type, context, text);
        return;
    }
    g_passOn(QtCriticalMsg, context, text);
    std::fprintf(stderr, "vardino: cannot open the window: %s\n", qUtf8Printable(text));
    std::fflush(stderr);
    std::_Exit(1);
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

} // namespace

TApplication::TApplication()
{
    TMediaPlayer::PrepareEnvironment();
    PrepareScreenReaderAccess();
    // One check that a window system answers, before Qt tries to open it.
    xcb_connection_t* probe = nullptr;
    bool onWayland = false;
    if (!DisplayUsable(probe, onWayland))
        NoWindowSystem();
    g_passOn = qInstallMessageHandler(StartMessage);
    FQt = textscale::CreateApplication(g_argc, g_argv, onWayland);
    qInstallMessageHandler(g_passOn);
    if (probe)
        xcb_disconnect(probe);
    try {
        InstallQtTranslations(*FQt);
        StartFontDatabase();
        FTitle = TitleFromFileName(ProgramTitlePath());
        QApplication::setApplicationDisplayName(QString());
        // Wayland desktops find the window's menu entry, and with it its icon, by this id.
        QGuiApplication::setDesktopFileName(QStringLiteral("org.vardino.Vardino"));
        QApplication::setWindowIcon(LoadIcon(QStringLiteral(":/pictures/numberline.ico")));
    } catch (...) {
        FinishFontStart();
        throw;
    }
    Application = this;
}

// Filling Qt's font database (every family and style the font configuration
// knows) is the largest single piece of work before the first text is measured.
// QFontDatabase may be used from any thread: filled beside the window's building,
// the first frame came 1-3 ms sooner in side-by-side runs of bench_startup.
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
    ReachScreen();
}

void TApplication::PaintNow(std::initializer_list<QWidget*> widgets)
{
    for (QWidget* widget : widgets)
        if (widget && widget->isVisible())
            widget->repaint();
    ReachScreen();
}

void TApplication::ReachScreen()
{
    // The paint is in the connection's buffer; a round trip makes sure the X server
    // has drawn it before the caller blocks (for instance in a sound).
    auto* x11 = FQt->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 && QGuiApplication::platformName() == QLatin1String("xcb") && x11->connection()) {
        xcb_connection_t* connection = x11->connection();
        free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    }
    // On Wayland the paint leaves as a surface commit; once the compositor has taken
    // it, the compositor shows it on its next frame, whatever the caller does then.
    if (wl_display* display = QtWaylandDisplay())
        WaylandRoundTrip(display, 1000);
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
