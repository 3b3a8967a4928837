// Building a window's controls from its layout table, row by row.
#include "platform/toolkit/layout.h"

#include "platform/toolkit/forms.h"
#include "platform/sound/mediaplayer.h"
#include "platform/toolkit/picture.h"

#include <QApplication>
#include <QPalette>
#include <stdexcept>

const char* const kWindowFontFamily = "Liberation Sans";

TColor ResolveColor(TColor color)
{
    const QPalette palette = QApplication::palette();
    switch (color) {
    case clBtnFace:
        return palette.color(QPalette::Button).rgb();
    case clWindow:
        return palette.color(QPalette::Base).rgb();
    case clWindowText:
        return palette.color(QPalette::WindowText).rgb();
    default:
        return color;
    }
}

QFont MakeFont(const TFont& font)
{
    QFont f(QString::fromLatin1(kWindowFontFamily));
    f.setPixelSize(font.PixelSize);
    f.setBold(font.Bold);
    f.setStyleStrategy(QFont::PreferAntialias);
    return f;
}

namespace {
void ApplyFont(QWidget* w, const std::optional<TFont>& font)
{
    if (!font)
        return; // inherits the window's font and text colour
    dynamic_cast<TControl*>(w)->SetDesignedFont(MakeFont(*font));
    QPalette p = w->palette();
    const QColor color = QColor::fromRgb(ResolveColor(font->Color));
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
            p.setColor(group, role, color);
    w->setPalette(p);
}

// A label sizes itself to its text. The stand-in font runs wider than the one the
// layout was drawn with; where the layout gives the text a width, the font is
// condensed just enough to keep the text within it.
void FitLabel(TLabel* label, const TControlRow& row)
{
    label->SetPosition(QPoint(row.Left, row.Top));
    const int natural = label->sizeHint().width();
    if (row.Width > 0 && natural > row.Width) {
        QFont font = label->font();
        font.setStretch(std::max(50, 100 * row.Width / natural));
        label->SetDesignedFont(font);
    }
    label->SetBounds(QRect(label->Bounds().topLeft(), label->sizeHint()));
}

QWidget* ParentOf(TForm* form, const TControlRow& row)
{
    if (!row.Parent)
        return form->Client();
    auto* parent = form->Client()->findChild<QWidget*>(QString::fromLatin1(row.Parent));
    if (!parent)
        throw std::logic_error(std::string("layout: parent not yet created for ") + row.Name);
    return parent;
}

QObject* Create(TForm* form, QWidget* parent, const TControlRow& row)
{
    switch (row.Kind) {
    case TControlKind::Label: {
        auto* label = new TLabel(parent);
        label->setText(row.Text); // sized by FitLabel, once its own font is set
        return label;
    }
    case TControlKind::Image: {
        auto* image = new TImage(parent);
        const QString path = QString::fromLatin1(row.Picture);
        image->SetPicture(path.endsWith(QLatin1String(".ico")) ? LoadIconImage(path, 32)
                                                               : LoadBitmap(path, row.Transparent),
                          row.AutoSize);
        return image;
    }
    case TControlKind::Panel: {
        auto* panel = new TPanel(parent);
        panel->BevelInner = row.BevelInner;
        panel->SetColor(ResolveColor(row.Color.value_or(clBtnFace)));
        return panel;
    }
    case TControlKind::Button:
    case TControlKind::BitBtn: {
        auto* button = row.Kind == TControlKind::BitBtn ? new TBitBtn(parent) : new TButton(parent);
        button->SetCaption(row.Text);
        if (auto* bitBtn = dynamic_cast<TBitBtn*>(button))
            bitBtn->SetKind(row.BitBtnKind);
        return button;
    }
    case TControlKind::Edit: {
        auto* edit = new TEdit(parent);
        edit->setText(row.Text);
        return edit;
    }
    case TControlKind::GroupBox: {
        auto* box = new TGroupBox(parent);
        box->setTitle(row.Text);
        return box;
    }
    case TControlKind::RadioButton: {
        auto* radio = new TRadioButton(parent);
        radio->setText(row.Text);
        radio->setChecked(row.Checked);
        return radio;
    }
    case TControlKind::MediaPlayer: // never shown: no widget of its own
        return new TMediaPlayer(form);
    }
    return nullptr;
}
} // namespace

void LoadLayout(TForm* form, std::span<const TControlRow> rows, const TFont& windowFont)
{
    // The window's own font; boxes and menus keep the desktop's.
    form->setFont(MakeFont(windowFont));
    QList<QWidget*> graphic;
    for (const TControlRow& row : rows) {
        QWidget* parent = ParentOf(form, row);
        QObject* created = Create(form, parent, row);
        created->setObjectName(QString::fromLatin1(row.Name));
        auto* w = qobject_cast<QWidget*>(created);
        if (!w)
            continue;
        ApplyFont(w, row.Font);
        if (!row.AccessibleName.isEmpty())
            w->setAccessibleName(row.AccessibleName);
        if (row.Kind == TControlKind::Edit) // the font colour was handed to the field's own colours
            static_cast<TEdit*>(w)->SetColors(ResolveColor(row.Color.value_or(clWindow)),
                                              ResolveColor(row.Font ? row.Font->Color : clWindowText));
        auto* control = dynamic_cast<TControl*>(w);
        if (row.Kind == TControlKind::Label) {
            FitLabel(static_cast<TLabel*>(w), row);
        } else if (!(row.Kind == TControlKind::Image && row.AutoSize)) {
            control->SetBounds(QRect(row.Left, row.Top, row.Width, row.Height));
        } else {
            control->SetPosition(QPoint(row.Left, row.Top));
        }
        control->TabOrder = row.TabOrder;
        w->setEnabled(row.Enabled);
        w->setVisible(row.Visible);
        if (row.TabOrder < 0)
            graphic.append(w);
    }
    // Labels and pictures are painted on their parent, beneath every windowed control.
    for (auto it = graphic.rbegin(); it != graphic.rend(); ++it)
        (*it)->lower();
}
