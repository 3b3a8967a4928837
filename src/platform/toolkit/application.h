#pragma once
// The application object: title, main icon, message loop, the flush of waiting
// messages, and the error box for failures that escape a handler.
#include <QObject>
#include <QString>
#include <functional>
#include <initializer_list>
#include <memory>
#include <new>
#include <thread>

class QApplication;
class QWidget;
class TForm;

using TObject = QObject;
using TNotifyEvent = std::function<void(TObject* Sender)>;

class TApplication {
public:
    // Reads no command-line arguments: Qt is handed the program name only. Where Qt
    // finds no window system to open the window on, ends the program with 1 and a
    // line on standard error that says what is missing.
    TApplication();
    ~TApplication();

    void Initialize();

    // Allocates a form, stores it into ref before its constructor runs (so the
    // form's creation handler can already reach it through ref), then builds it.
    // The first form created becomes the main form.
    template <class T> void CreateForm(T*& ref)
    {
        void* memory = ::operator new(sizeof(T));
        ref = static_cast<T*>(memory);
        try {
            new (memory) T();
        } catch (...) {
            ref = nullptr;
            ::operator delete(memory);
            throw;
        }
        if (!MainForm)
            MainForm = ref;
    }

    // Shows the main form if hidden and dispatches messages until it closes.
    int Run();

    // Dispatches every waiting message, input and repaints alike, and returns when
    // none is left and the painted result has reached the screen.
    void ProcessMessages();
    // Paints these widgets now, dispatching no waiting message (input stays
    // queued), and returns when the painted result has reached the screen.
    void PaintNow(std::initializer_list<QWidget*> widgets);

    // Runs a bound handler; a failure escaping it is shown in the error box.
    void Dispatch(const TNotifyEvent& handler, TObject* sender);

    // Shows the error box for the failure being handled; never throws.
    void HandleException(std::exception_ptr failure);

    QString Title() const { return FTitle; }
    TForm* MainForm = nullptr;
    // The main form is first shown full screen (see TForm::SetFullScreen).
    bool FullScreen = false;

    // The title a program file gives: its name without directory, cut at the
    // first '.', every character after the first in lower case.
    static QString TitleFromFileName(const QString& path);
    // The error box's text for a failure's message.
    static QString ErrorBoxText(const QString& message);

private:
    // Returns when what has been painted so far has reached the screen.
    void ReachScreen();
    // Returns once the start-up's font thread has ended.
    void FinishFontStart();
    // Fills Qt's font database on a thread of its own while the window is built.
    void StartFontDatabase();

    std::unique_ptr<QApplication> FQt;
    QString FTitle;
    // The start-up's font thread.
    std::thread FFontStart;
};

extern TApplication* Application;
