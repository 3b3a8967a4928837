// The main window's layout: one row per control, in creation order.
#include "vardino/layout_table.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {
using K = TControlKind;

// Describes the main window and a lesson's extra controls as tables of rows, and measures free
// bands of the window from the main table. MainWindowLayout builds its rows on the first call and
// hands out a view of them; LessonLayout builds its rows anew for the title it is given.
// CaptionBand and HopsBand look up the controls around them in the main table, so that moving one
// of those controls moves the band with it. A row's position is relative to its parent, or to the
// window when it has none.
constexpr TFont kCaptionFont{16, true, clMaroon};
constexpr TFont kDisplayFont{19, true, clBlack};
constexpr TFont kCounterFont{13, true, clBlack};

// The rows are kept as rows: one control a row (or two), its fields in a fixed order.
// clang-format off
std::vector<TControlRow> BuildLayout()
{
    // A parent's row comes before those of its children, here and in the rows added below. Some
    // positions depend on each other: Image3 starts at 689, where Panel1 ends (8 + 681). The Left
    // of Image5 and Image6 does not matter for long, as both arrows are moved under a number
    // before they are shown; their Top and size stay as given here.
    std::vector<TControlRow> rows = {
        {.Name = "Label1", .Kind = K::Label, .Parent = nullptr, .Left = 152, .Top = 64, .Width = 82, .Height = 20,
         .Text = QStringLiteral("ENTRATA"), .Font = kCaptionFont},
        {.Name = "Image3", .Kind = K::Image, .Parent = nullptr, .Left = 689, .Top = 151, .Width = 41, .Height = 73,
         .Picture = ":/pictures/arrowhead.bmp", .Transparent = true,
         .AccessibleName = QStringLiteral("punta della linea dei numeri")},
        {.Name = "Label2", .Kind = K::Label, .Parent = nullptr, .Left = 128, .Top = 0, .Width = 350, .Height = 24,
         .Text = QStringLiteral("OPERAZIONI SULLA VARDINO DEI NUMERI"), .Font = TFont{19, false, clTeal}},
        {.Name = "Label3", .Kind = K::Label, .Parent = nullptr, .Left = 0, .Top = 312, .Width = 0, .Height = 13,
         .Text = QStringLiteral("Esercizi per la scuola primaria"), .Font = TFont{11, false, clGray}},
        {.Name = "Image4", .Kind = K::Image, .Parent = nullptr, .Left = 8, .Top = 8, .Width = 83, .Height = 119,
         .Picture = ":/pictures/mascot.bmp", .Transparent = true, .AutoSize = true,
         .AccessibleName = QStringLiteral("Mascotte")},
        {.Name = "Image5", .Kind = K::Image, .Parent = nullptr, .Left = 112, .Top = 216, .Width = 25, .Height = 65,
         .Visible = false, .Picture = ":/pictures/marker_red.bmp", .Transparent = true,
         .AccessibleName = QStringLiteral("freccia rossa sotto il primo numero")},
        {.Name = "Image6", .Kind = K::Image, .Parent = nullptr, .Left = 304, .Top = 216, .Width = 25, .Height = 65,
         .Visible = false, .Picture = ":/pictures/marker_blue.bmp", .Transparent = true,
         .AccessibleName = QStringLiteral("freccia blu sotto il risultato")},
        {.Name = "Label4", .Kind = K::Label, .Parent = nullptr, .Left = 152, .Top = 104, .Width = 110, .Height = 20,
         .Text = QStringLiteral("OPERATORE"), .Font = TFont{16, true, clBlue}, .Visible = false},
        {.Name = "Label5", .Kind = K::Label, .Parent = nullptr, .Left = 584, .Top = 312, .Width = 0, .Height = 13,
         .Text = QStringLiteral("vardino.example"), .Font = TFont{11, false, clGray}},
        {.Name = "Panel1", .Kind = K::Panel, .Parent = nullptr, .Left = 8, .Top = 168, .Width = 681, .Height = 41,
         .Color = clRed, .TabOrder = 0},
    };
    // The number line: the button for n stands 32 px after the one for n - 1.
    for (int n = 0; n <= 20; ++n) {
        // Static, because a row keeps only the pointer from constData, which must stay valid as
        // long as the rows do. The names count from 1 and the numbers from 0, so names[7] is
        // Button8, the button for 7.
        static const QByteArray names[21] = {"Button1",  "Button2",  "Button3",  "Button4",  "Button5",  "Button6",
                                             "Button7",  "Button8",  "Button9",  "Button10", "Button11", "Button12",
                                             "Button13", "Button14", "Button15", "Button16", "Button17", "Button18",
                                             "Button19", "Button20", "Button21"};
        // Left is measured inside Panel1, which itself starts at 8. The button for 7 has Left 8 +
        // 224 = 232 and so stands at 240 in the window, the same left edge ArrowLeft(7) gives for
        // the arrow. Whoever changes the step of 32 or either offset must change ArrowLeft, and
        // Centre in the hops, as well. The last button ends at 648 + 25 = 673, which leaves 8 px
        // of the panel on its right, as on its left.
        rows.push_back({.Name = names[n].constData(), .Kind = K::Button, .Parent = "Panel1", .Left = 8 + 32 * n,
                        .Top = 8, .Width = 25, .Height = 25, .Text = QString::number(n), .TabOrder = n});
    }
    // Several starting values here are relied on elsewhere. Edit4 starts hidden because
    // NumberPressed takes its visibility as the phase: hidden means the first operand is still to
    // be found. Edit2 and Edit3 start at "0" because RaiseCounter reads their text as a number,
    // and an empty one would throw. Edit5 starts at 20, the highest value PickOperands accepts.
    // Image1 and Image2 share one place in Panel2, so a verdict hides one face as it shows the
    // other. TabOrder counts from 0 again inside each parent.
    const std::vector<TControlRow> rest = {
        {.Name = "Edit1", .Kind = K::Edit, .Parent = nullptr, .Left = 272, .Top = 56, .Width = 81, .Height = 32,
         .Color = clWindow, .Font = kDisplayFont, .Enabled = false, .TabOrder = 1,
         .AccessibleName = QStringLiteral("ENTRATA")},
        {.Name = "MediaPlayer1", .Kind = K::MediaPlayer, .Parent = nullptr, .Left = 48, .Top = 408, .Width = 253,
         .Height = 25, .Visible = false, .TabOrder = 2},
        {.Name = "Panel2", .Kind = K::Panel, .Parent = nullptr, .Left = 624, .Top = 16, .Width = 113, .Height = 121,
         .Color = clBtnFace, .TabOrder = 3, .BevelInner = TBevel::Lowered},
        {.Name = "Image1", .Kind = K::Image, .Parent = "Panel2", .Left = 40, .Top = 8, .Width = 33, .Height = 33,
         .Visible = false, .Picture = ":/pictures/happy.ico", .AccessibleName = QStringLiteral("faccina felice")},
        {.Name = "Image2", .Kind = K::Image, .Parent = "Panel2", .Left = 40, .Top = 8, .Width = 33, .Height = 33,
         .Visible = false, .Picture = ":/pictures/sad.ico", .AccessibleName = QStringLiteral("faccina triste")},
        {.Name = "Edit2", .Kind = K::Edit, .Parent = "Panel2", .Left = 8, .Top = 56, .Width = 41, .Height = 24,
         .Text = QStringLiteral("0"), .Color = clAqua, .Font = kCounterFont, .Enabled = false, .TabOrder = 0,
         .AccessibleName = QStringLiteral("Risposte giuste")},
        {.Name = "Edit3", .Kind = K::Edit, .Parent = "Panel2", .Left = 64, .Top = 56, .Width = 41, .Height = 24,
         .Text = QStringLiteral("0"), .Color = clRed, .Font = kCounterFont, .Enabled = false, .TabOrder = 1,
         .AccessibleName = QStringLiteral("Risposte sbagliate")},
        {.Name = "BitBtn2", .Kind = K::BitBtn, .Parent = "Panel2", .Left = 8, .Top = 88, .Width = 97, .Height = 25,
         .Text = QStringLiteral("Azzera"), .TabOrder = 2, .BitBtnKind = TBitBtnKind::Cancel},
        {.Name = "BitBtn1", .Kind = K::BitBtn, .Parent = nullptr, .Left = 672, .Top = 288, .Width = 65, .Height = 33,
         .Text = QStringLiteral("&Chiudi"), .TabOrder = 4, .BitBtnKind = TBitBtnKind::Close},
        {.Name = "GroupBox1", .Kind = K::GroupBox, .Parent = nullptr, .Left = 512, .Top = 64, .Width = 105,
         .Height = 73, .Text = QStringLiteral("Operazione"), .TabOrder = 5},
        {.Name = "RadioButton1", .Kind = K::RadioButton, .Parent = "GroupBox1", .Left = 16, .Top = 24, .Width = 81,
         .Height = 17, .Text = QStringLiteral("Addizione"), .TabOrder = 0, .Checked = true},
        {.Name = "RadioButton2", .Kind = K::RadioButton, .Parent = "GroupBox1", .Left = 16, .Top = 48, .Width = 81,
         .Height = 17, .Text = QStringLiteral("Sottrazione"), .TabOrder = 1},
        {.Name = "Edit4", .Kind = K::Edit, .Parent = nullptr, .Left = 272, .Top = 96, .Width = 81, .Height = 32,
         .Color = clWindow, .Font = kDisplayFont, .Visible = false, .Enabled = false, .TabOrder = 6,
         .AccessibleName = QStringLiteral("OPERATORE")},
        {.Name = "GroupBox2", .Kind = K::GroupBox, .Parent = nullptr, .Left = 512, .Top = 8, .Width = 105,
         .Height = 49, .Text = QStringLiteral("Numero più alto"), .TabOrder = 7},
        {.Name = "Edit5", .Kind = K::Edit, .Parent = "GroupBox2", .Left = 24, .Top = 16, .Width = 57, .Height = 24,
         .Text = QStringLiteral("20"), .Color = clYellow, .Font = TFont{13, false, clBlack}, .TabOrder = 0},
        {.Name = "BitBtn3", .Kind = K::BitBtn, .Parent = "GroupBox2", .Left = 88, .Top = 16, .Width = 25,
         .Height = 25, .Visible = false, .TabOrder = 1, .BitBtnKind = TBitBtnKind::OK},
    };
    // Added after the buttons, so that the finished list keeps the creation order: the window's
    // first controls, the number buttons, then these.
    rows.insert(rows.end(), rest.begin(), rest.end());
    return rows;
}
// clang-format on
} // namespace

// Dark on light as the visible cues are, and larger than the heading.
constexpr TColor clWhite = 0xFFFFFFFF;
constexpr TFont kSummaryFont{19, true, clBlack};
// For Label11, which starts without text. Its box ends at 76 + 120 = 196 inside Panel3, 8 px above
// the two buttons.
constexpr TFont kWrongFont{24, true, clBlack};

// clang-format off
std::vector<TControlRow> LessonLayout(const QString& title)
{
    // The names go on from those of the main table (Label6, Panel3, BitBtn4), so that a lookup by
    // name stays unambiguous. The places are tight: Label6 runs from 366 to 508, between Edit1,
    // which ends at 353, and GroupBox1, which starts at 512. Panel3 runs from 100 to 504 and ends
    // at 280, just above the caption band's top at 283. The title appears twice, in Label7 over
    // the exercise and in Label8 in the summary.
    return {
        // The title above the exercise; the progress in the free band right of the fields,
        // fitted to the longest it can be (a lesson of 100 with every one coming back).
        {.Name = "Label7", .Kind = K::Label, .Parent = nullptr, .Left = 104, .Top = 30, .Width = 400, .Height = 20,
         .Text = title, .Font = TFont{16, true, clBlack}},
        {.Name = "Label6", .Kind = K::Label, .Parent = nullptr, .Left = 366, .Top = 64, .Width = 142, .Height = 20,
         .Text = QStringLiteral("Esercizio 200 di 200"), .Font = TFont{16, true, clBlack}},
        // The summary stands where the line and the exercise were: right of the mascot, left
        // of the settings, above the band where a cue's caption may still stand.
        {.Name = "Panel3", .Kind = K::Panel, .Parent = nullptr, .Left = 100, .Top = 28, .Width = 404, .Height = 252,
         .Color = clWhite, .Visible = false, .TabOrder = 8, .AccessibleName = QStringLiteral("Riepilogo")},
        {.Name = "Label8", .Kind = K::Label, .Parent = "Panel3", .Left = 12, .Top = 8, .Width = 380, .Height = 24,
         .Text = title, .Font = kSummaryFont},
        {.Name = "Label9", .Kind = K::Label, .Parent = "Panel3", .Left = 12, .Top = 40, .Width = 0, .Height = 24,
         .Text = QStringLiteral("Giuste: 0"), .Font = kSummaryFont},
        {.Name = "Label10", .Kind = K::Label, .Parent = "Panel3", .Left = 200, .Top = 40, .Width = 0, .Height = 24,
         .Text = QStringLiteral("Sbagliate: 0"), .Font = kSummaryFont},
        {.Name = "Label11", .Kind = K::Label, .Parent = "Panel3", .Left = 12, .Top = 76, .Width = 0, .Height = 120,
         .Font = kWrongFont},
        {.Name = "BitBtn4", .Kind = K::BitBtn, .Parent = "Panel3", .Left = 12, .Top = 204, .Width = 120, .Height = 36,
         .Text = QStringLiteral("Ancora"), .Font = TFont{16, true, clBlack}, .TabOrder = 0},
        {.Name = "BitBtn5", .Kind = K::BitBtn, .Parent = "Panel3", .Left = 144, .Top = 204, .Width = 120,
         .Height = 36, .Text = QStringLiteral("&Chiudi"), .Font = TFont{16, true, clBlack}, .TabOrder = 1,
         .BitBtnKind = TBitBtnKind::Close},
    };
}
// clang-format on

std::span<const TControlRow> MainWindowLayout()
{
    // Built once and not changed afterwards, so the returned view, and the references Row takes
    // from it, stay valid while the program runs.
    static const std::vector<TControlRow> rows = BuildLayout();
    return rows;
}

namespace {
// The name must be one from the main table, as the search result is dereferenced directly. Rows of
// LessonLayout are not found here.
const TControlRow& Row(const char* name)
{
    const auto rows = MainWindowLayout();
    // Compares the characters, not the pointers, since equal names may lie at different addresses.
    return *std::find_if(rows.begin(), rows.end(),
                         [name](const TControlRow& row) { return !std::strcmp(row.Name, name); });
}
} // namespace

// The free strip below the red and blue arrows, above the credit line and left of BitBtn1. The
// hops' equation and caption are placed in it, and its height sets theirs.
QRect CaptionBand()
{
    const TControlRow& arrow = Row("Image5");
    const TControlRow& credit = Row("Label3");
    const TControlRow& close = Row("BitBtn1");
    const int left = Row("Panel1").Left; // as far left as the line
    // Image5 ends at 216 + 65 = 281, and 2 px of space bring the top to 283. Image6 has the same
    // Top and Height, so one arrow is enough to measure.
    const int top = arrow.Top + arrow.Height + 2;
    // With the present rows this is 656 wide and 28 high: it stops 8 px short of BitBtn1 at 672
    // and leaves one pixel row free above Label3 at 312.
    return QRect(left, top, close.Left - 8 - left, credit.Top - 1 - top);
}

// The strip directly above the number line, as wide as Panel1. The hops are drawn with fixed
// offsets from its top, down to 29, so it must stay at least 30 px high; a control placed lower
// above the line would shrink it.
QRect HopsBand()
{
    const TControlRow& line = Row("Panel1");
    int top = 0;
    // Finds the lowest control that ends above the line and overlaps it sideways. Rows with a
    // parent are skipped, as their Top counts from that parent and not from the window. Hidden
    // controls count too, so Edit4 and Label4 keep their room when they appear.
    for (const TControlRow& row : MainWindowLayout())
        if (!row.Parent && row.Kind != TControlKind::MediaPlayer && row.Top + row.Height <= line.Top &&
            row.Left < line.Left + line.Width && row.Left + row.Width > line.Left)
            top = std::max(top, row.Top + row.Height + 1);
    // Panel2 and GroupBox1 reach lowest, both ending at 137, so top is 138 with one row left free.
    // The line starts at 168, which gives a height of 30.
    return QRect(line.Left, top, line.Width, line.Top - top);
}
