#pragma once
// What the window-level tests share: the application object with the main window
// built as at start-up, and a catcher for the error box.
#include "platform/application.h"
#include "unit1.h"

#include <QApplication>
#include <QMessageBox>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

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
                Buttons << box->buttons().size();
                box->accept();
            }
        });
        FTimer.start();
    }
    QStringList Texts, Captions;
    QList<QMessageBox::Icon> Icons;
    QList<qsizetype> Buttons;

private:
    QTimer FTimer;
};

// Runs one test function of this executable from a copy in a fresh directory that
// holds only the given files, so that the program's own directory can miss a cue or
// hold a bad one. Inside the copy, InSandbox() is true. Returns the copy's exit code.
inline bool InSandbox() { return qEnvironmentVariableIsSet("VARDINO_SANDBOX"); }

inline int RunInSandbox(const char* function, const QMap<QString, QByteArray>& files)
{
    QTemporaryDir dir;
    const QString copy = dir.filePath(QFileInfo(QCoreApplication::applicationFilePath()).fileName());
    if (!QFile::copy(QCoreApplication::applicationFilePath(), copy))
        return -1;
    for (auto it = files.begin(); it != files.end(); ++it) {
        QFile file(dir.filePath(it.key()));
        if (!file.open(QIODevice::WriteOnly) || file.write(it.value()) != it.value().size())
            return -1;
    }
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VARDINO_SANDBOX"), QStringLiteral("1"));
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(copy, {QString::fromLatin1(function)});
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        return -1;
    }
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

// A cue file as shipped beside the program.
inline QByteArray ShippedCue(const QString& name)
{
    QFile file(QCoreApplication::applicationDirPath() + QLatin1Char('/') + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Fields of the window model, read back as a test would see them.
inline bool Phase2() { return Form1->Edit4->Visible(); }

// Builds the application and the main window the way the program does, then runs
// the test object.
#define VARDINO_TEST_MAIN(TestClass)                                                                       \
    int main(int argc, char** argv)                                                                        \
    {                                                                                                      \
        TApplication application;                                                                          \
        Application->Initialize();                                                                         \
        Application->CreateForm(Form1);                                                                    \
        TestClass test;                                                                                    \
        const int failures = QTest::qExec(&test, argc, argv);                                              \
        delete Form1;                                                                                      \
        return failures;                                                                                   \
    }
