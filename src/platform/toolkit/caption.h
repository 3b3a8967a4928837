#pragma once
// A caption that says in words what a sound says: dark bold text on a light
// ground inside a dark frame, so that it is read without relying on colour. It
// takes no focus and lets every press through to what lies beneath.
#include "platform/toolkit/controls.h"

// Like every control it has designed bounds, and stands at the window's scale.
class TCaption : public TControlOf<QWidget> {
    Q_OBJECT
public:
    // pixelSize: the text's size at scale 1; the window's scale applies on top.
    TCaption(QWidget* parent, int pixelSize, int height);
    // Sizes the caption to the text (measured at the designed size), keeping its
    // top-left corner and height.
    void SetText(const QString& text);
    QString Text() const { return FText; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString FText;
};
