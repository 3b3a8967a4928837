#pragma once
// The window's scale: the desktop's text size, and the screen it has to fit.
//
// Qt scales the whole window (positions, sizes, fonts, pictures) by the screen's
// device pixel ratio. On X11 that ratio already follows the desktop's text size
// (Xft.dpi against 96, times QT_SCALE_FACTOR, or QT_SCREEN_SCALE_FACTORS in its
// place). On Wayland it follows the output's scale alone; the text size the
// desktop publishes through the settings portal is added here, through
// QT_SCALE_FACTOR, before Qt starts. On either, a window that would not fit the
// primary screen's work area is made as large as fits, never smaller than at 1.
#include <QByteArray>
#include <QSize>
#include <memory>
#include <optional>

class QApplication;

namespace textscale {

// The window's designed client size and its frame (outer minus client), in pixels
// at scale 1, for the fit to the screen. Set before the application is made.
void SetDesignedWindow(QSize client, QSize outer);

// Makes Qt's application object at the scale described above; onWayland when Qt
// will open the window on a Wayland compositor that answered (the display check
// before Qt found it).
std::unique_ptr<QApplication> CreateApplication(int& argc, char** argv, bool onWayland);

// Whether Qt, given these variables, tries the Wayland platform first (as Qt 6.4
// and later choose: QT_QPA_PLATFORM when set; otherwise Wayland when
// WAYLAND_DISPLAY is set or XDG_SESSION_TYPE says wayland).
bool WaylandFirst(const QByteArray& qpaPlatform, bool waylandDisplaySet, const QByteArray& sessionType);

// A text-scaling factor as read from the portal, or nothing when it is no usable
// enlargement (1 or less, or outside GNOME's 0.5 to 3).
std::optional<double> Enlargement(double factor);

// The largest scale at most wanted, never below 1, at which a window of client
// size client (at scale 1) and a frame of frame pixels fits into available
// (pixels). wanted itself when it is 1 or less.
double FittingScale(double wanted, QSize client, QSize frame, QSize available);

// The factor of a full-screen window: the largest at which the designed client
// area (client, at scale 1) fits the screen (its size in the same pixels as the
// window's, the desktop's text size already applied), its proportions kept.
double FullScreenScale(QSize client, QSize screen);

} // namespace textscale
