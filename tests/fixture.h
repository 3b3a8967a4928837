#pragma once
// What the window-level tests share: the application object with the main window
// built as at start-up, and a catcher for the error box.
#include "platform/application.h"
#include "unit1.h"

#include <QApplication>
#include <QMessageBox>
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
