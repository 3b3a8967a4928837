#pragma once
// Switch access on a form: the frame around what is offered.
#include "platform/toolkit/forms.h"

#include <QWidget>

#include <optional>

// The frame around what is offered: a child of the form's client area above
// every other control, which paints its rings and nothing else, lets every press
// through, and tells the accessibility bus what it frames (its name, the words
// said for it).
class TScanFrame : public QWidget {
public:
    explicit TScanFrame(TForm* form);

    // Frames area (in the client area's designed pixels), named name; drawn at
    // the window's scale, and placed again when the scale changes.
    void Frame(const QRect& area, const QString& name);
    // A press being held toward its hold time, as far as it has come (0 to 1);
    // nullopt: none.
    void SetProgress(std::optional<double> progress);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void Place();

    TForm* FForm;
    QRect FArea; // designed, the rings included
    std::optional<double> FProgress;
};
