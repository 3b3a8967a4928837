#pragma once
// The kiosk, for a class: the window fills the screen, Chiudi is hidden, and every
// way of closing it (the close box, Alt+F4, the window manager's close request) is
// refused, so that nothing a pupil presses ends the lesson. Ctrl+Shift+Q, which no
// child presses by chance, ends the program. Off unless asked for.
class TForm;

// Once the window is shown.
void StartKiosk();
bool KioskOn();

// The kiosk's full screen. One call, so that a full screen scaled to fit can take
// its place.
void ShowKioskScreen(TForm* form);
