#pragma once
// What the window-level tests share: the application object with the main window
// built as at start-up, and a catcher for the error box.
#include "platform/toolkit/application.h"
#include "platform/desktop/announce.h"
#include "vardino/unit1.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <functional>
#include <sys/stat.h>

// Answers every error box that appears, noting its caption and text.
class ErrorBoxCatcher : public QObject {
public:
    ErrorBoxCatcher()
    {
        FTimer.setInterval(5);
        connect(&FTimer, &QTimer::timeout, this, [this] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                Texts << box->text();
                Captions << box->windowTitle();
                Icons << box->icon();
                Formats << box->textFormat();
                Fonts << box->font();
                Buttons << box->buttons().size();
                box->accept();
            }
        });
        FTimer.start();
    }
    QStringList Texts, Captions;
    QList<QMessageBox::Icon> Icons;
    QList<Qt::TextFormat> Formats;
    QList<QFont> Fonts;
    QList<qsizetype> Buttons;

private:
    QTimer FTimer;
};

// Runs test functions of this executable from a copy in a scratch directory, so
// that the program's own directory can miss a cue or hold a bad one. The copy's
// directory holds only what the run puts there; it runs from a working directory
// of its own. Inside the copy, InSandbox() is true and SandboxProgramDir() names
// the copy's directory.
inline bool InSandbox() { return qEnvironmentVariableIsSet("VARDINO_SANDBOX"); }
inline QString SandboxProgramDir() { return qEnvironmentVariable("VARDINO_SANDBOX_DIR"); }

struct Sandbox {
    // Qt Test arguments of the copy: the test functions to run, and any options.
    QStringList Arguments;
    // The copy's file name, which sets the application's title; empty keeps this one's.
    QString ProgramName;
    // Files copied from beside this program into the copy's directory.
    QStringList Copied;
    // Files written into the copy's directory, by name.
    QMap<QString, QByteArray> Files;
    // Places whatever else the copy's directory needs; returns an empty text on success.
    std::function<QString(const QString& programDir)> Place;
    // Set for the copy on top of this process's environment; in a value, {program}
    // and {work} stand for the copy's directory and its working directory.
    QList<QPair<QString, QString>> Environment;
    int TimeoutMs = 120000;

    // Empty when the copy ran and passed; otherwise what went wrong, with its output.
    QString Run() const
    {
        QTemporaryDir box;
        if (!box.isValid())
            return QStringLiteral("no scratch directory: %1").arg(box.errorString());
        const QString program = box.filePath(QStringLiteral("program"));
        const QString work = box.filePath(QStringLiteral("work"));
        // A case may lock the copy's directory; the box must stay removable.
        struct Unlock {
            QByteArray path;
            ~Unlock() { ::chmod(path.constData(), 0700); }
        } unlock{QFile::encodeName(program)};
        if (!QDir().mkdir(program) || !QDir().mkdir(work))
            return QStringLiteral("cannot make the scratch directories");
        const QString self = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
        const QString copy =
            program + QLatin1Char('/') + (ProgramName.isEmpty() ? QFileInfo(self).fileName() : ProgramName);
        if (!QFile::copy(self, copy))
            return QStringLiteral("cannot copy the test program to %1").arg(copy);
        for (const QString& name : Copied)
            if (!QFile::copy(QFileInfo(self).absolutePath() + QLatin1Char('/') + name,
                             program + QLatin1Char('/') + name))
                return QStringLiteral("cannot copy %1").arg(name);
        for (auto it = Files.begin(); it != Files.end(); ++it) {
            QFile file(program + QLatin1Char('/') + it.key());
            if (!file.open(QIODevice::WriteOnly) || file.write(it.value()) != it.value().size())
                return QStringLiteral("cannot write %1").arg(it.key());
        }
        if (Place) {
            const QString problem = Place(program);
            if (!problem.isEmpty())
                return problem;
        }

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("VARDINO_SANDBOX"), QStringLiteral("1"));
        environment.insert(QStringLiteral("VARDINO_SANDBOX_DIR"), program);
        for (auto [key, value] : Environment)
            environment.insert(
                key, value.replace(QLatin1String("{program}"), program).replace(QLatin1String("{work}"), work));
        QProcess child;
        child.setProgram(copy);
        child.setArguments(Arguments);
        child.setWorkingDirectory(work);
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start();
        if (!child.waitForStarted(10000))
            return QStringLiteral("the copy did not start: %1").arg(child.errorString());
        if (!child.waitForFinished(TimeoutMs)) {
            child.kill();
            child.waitForFinished(5000);
            return QStringLiteral("the copy did not finish within %1 s:\n%2")
                .arg(TimeoutMs / 1000)
                .arg(QString::fromLocal8Bit(child.readAll()));
        }
        const QString output = QString::fromLocal8Bit(child.readAll());
        if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
            return QStringLiteral("the copy running %1 failed (exit %2):\n%3")
                .arg(Arguments.join(QLatin1Char(' ')))
                .arg(child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1)
                .arg(output);
        return QString();
    }
};

// A cue file as shipped beside the program.
inline QByteArray ShippedCue(const QString& name)
{
    QFile file(QCoreApplication::applicationDirPath() + QLatin1Char('/') + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Fields of the window model, read back as a test would see them.
inline bool Phase2() { return Form1->Edit4->Visible(); }

// Puts the window in exercise p, q: looking for the first number, or (phase2) for
// the result with the red arrow under p. The faces and the blue arrow are hidden.
inline void ShowPhase(int p, int q, bool phase2)
{
    ShowExercise(p, q);
    for (TControl* c : std::initializer_list<TControl*>{Form1->Label4, Form1->Edit4, Form1->Image5, Form1->Image6,
                                                        Form1->Image1, Form1->Image2})
        c->Hide();
    if (phase2) {
        Form1->Image5->SetLeft(32 * p + 16);
        Form1->Image5->Show();
        Form1->Label4->Show();
        Form1->Edit4->Show();
    }
}

// What the screen reader's stand-in was handed, in order.
inline QStringList Spoken;

// A screen reader listening while it lives: what it is handed goes to Spoken.
class TListening {
public:
    TListening()
    {
        Spoken.clear();
        SetScreenReaderStandIn([](const QString& message) { Spoken << message; });
    }
    ~TListening() { SetScreenReaderStandIn(nullptr); }
};

// Builds the application and the main window the way the program does, then runs
// the test object.
#define VARDINO_TEST_MAIN(TestClass)                                                                                   \
    int main(int argc, char** argv)                                                                                    \
    {                                                                                                                  \
        TApplication application;                                                                                      \
        Application->Initialize();                                                                                     \
        Application->CreateForm(Form1);                                                                                \
        TestClass test;                                                                                                \
        const int failures = QTest::qExec(&test, argc, argv);                                                          \
        delete Form1;                                                                                                  \
        return failures;                                                                                               \
    }
