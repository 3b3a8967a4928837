#pragma once
// A window's layout as data: one row per control, in creation order, read once
// when the window is built.
#include "platform/toolkit/controls.h"

#include <QString>
#include <optional>
#include <span>

class TForm;

// Colours. The system colours are resolved from the desktop's palette when loaded.
constexpr TColor clRed = 0xFFFF0000, clAqua = 0xFF00FFFF, clYellow = 0xFFFFFF00, clMaroon = 0xFF800000,
                 clTeal = 0xFF008080, clBlue = 0xFF0000FF, clGray = 0xFF808080, clBlack = 0xFF000000;
constexpr TColor clBtnFace = 0x01000001, clWindow = 0x01000002, clWindowText = 0x01000003;
TColor ResolveColor(TColor color);

// The family that stands in for the layout's sans-serif bitmap font.
extern const char* const kWindowFontFamily;

struct TFont {
    int PixelSize = 11;
    bool Bold = false;
    TColor Color = clWindowText;
};

enum class TControlKind { Label, Image, Panel, Button, BitBtn, Edit, GroupBox, RadioButton, MediaPlayer };

struct TControlRow {
    const char* Name;
    TControlKind Kind;
    const char* Parent; // nullptr: the window's client area
    int Left, Top, Width, Height;
    QString Text = {};
    std::optional<TColor> Color = {}; // empty: the parent's or the kind's own
    std::optional<TFont> Font = {};   // empty: the window's font
    bool Visible = true;
    bool Enabled = true;
    int TabOrder = -1;             // windowed controls only
    const char* Picture = nullptr; // resource path of a bitmap or icon
    bool Transparent = false;
    bool AutoSize = false;
    TBevel BevelInner = TBevel::None;
    TBitBtnKind BitBtnKind = TBitBtnKind::Custom;
    bool Checked = false;
    // What a screen reader calls the control; empty: what Qt derives (a caption).
    QString AccessibleName = {};
};

// Creates every control of rows on form, in order, named after its row. Handlers are
// bound afterwards, so nothing the rows set runs an event.
void LoadLayout(TForm* form, std::span<const TControlRow> rows, const TFont& windowFont);

// The QFont for a layout font.
QFont MakeFont(const TFont& font);
