#include "application.h"

#include "exceptions.h"
#include "forms.h"
#include "picture.h"
#include "system.h"

#include <QApplication>
#include <QEventLoop>
#include <QMessageBox>
#include <QPointer>
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>

TApplication* Application = nullptr;

namespace {
int g_argc = 1;
char g_programName[] = "vardino";
char* g_argv[] = {g_programName, nullptr};
} // namespace

TApplication::TApplication()
{
    FQt = std::make_unique<QApplication>(g_argc, g_argv);
    FTitle = TitleFromFileName(ProgramFileName());
    QApplication::setApplicationDisplayName(QString());
    QApplication::setWindowIcon(LoadIcon(QStringLiteral(":/pictures/numberline.ico")));
    Application = this;
}

TApplication::~TApplication()
{
    if (Application == this)
        Application = nullptr;
}

void TApplication::Initialize() {}

bool TApplication::DisplayUsable()
{
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (!platform.isEmpty() && !platform.startsWith("xcb"))
        return true;
    if (qgetenv("DISPLAY").isEmpty())
        return false;
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    const bool usable = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    return usable;
}

int TApplication::Run()
{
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
    box.setWindowModality(Qt::ApplicationModal);
    box.setObjectName(QStringLiteral("ErrorBox"));
    box.exec();
    if (active) {
        active->activateWindow();
        if (focused)
            focused->setFocus(Qt::OtherFocusReason);
    }
}
