/*
 * Shows a text handler's value as a painted label that takes no focus, and supplies two scrolling
 * panels. A handler update reaches the label through UpdateFromHandler, which turns the text into
 * the caption that PaintControl draws. The menu panel holds a group mnemonic, and changing it
 * re-registers the switchers under the panel.
 */
#include "framework/LabelPanels.h"

#include <QMouseEvent>
#include <QPainter>

#include "framework/OtherHandlers.h"

// ---- value label ---------------------------------------------------------------------

TApplLabel::TApplLabel(QWidget* AOwner) : TAppleStyleControlAbstract(AOwner, true)
{
    resize(width(), 24);
    SetCaption(QStringLiteral("Value"));
    setFocusPolicy(Qt::NoFocus);
}

QString TApplLabel::KindWord() const
{
    return QStringLiteral("Лэйбл");
}

void TApplLabel::PaintControl(QPainter& p)
{
    TThemaRecord rec;
    InitThemaRecord(rec, &p, ShrinkRect(ClientRectL(), 2, 2), Color());
    rec.EditBgColor = ColorWordToQColor(FBG_Color);
    rec.EditTextColor = ColorWordToQColor(FMainColor);
    rec.Stage = isEnabled() ? isEditor : isDisabled;
    rec.Caption = FCaption;
    Thema().DrawThema(rec);
}

void TApplLabel::mousePressEvent(QMouseEvent* e)
{
    const Qt::KeyboardModifiers m = e->modifiers();
    if (e->button() == Qt::RightButton && (m & Qt::ControlModifier) && (m & Qt::AltModifier)) {
        FCtrlAltRight = true;
        CopySwitcherImageToClipboard();
    }
    // Accepted for every button, so Qt does not pass the press on to the parent widget.
    e->accept();
}

void TApplLabel::UpdateFromHandler()
{
    if (!FMyHandler) return;
    if (auto* h = dynamic_cast<TLabelApplHandler*>(FMyHandler)) {
        QString s = h->GetValueForProgram();
        // Every hyphen becomes the minus sign U+2212, even one inside a word. This comes before
        // the comparison because the caption holds converted text: a raw "-5" would differ from it
        // on each update.
        s.replace(QLatin1Char('-'), QChar(0x2212));
        if (s != FCaption) SetCaption(s);
        UpdateColorsFromHandler();
    } else {
        LogControlError(QStringLiteral("У Показывалки Name: %1 (Caption: %2) Хандлер не TLabelApplHandler")
                            .arg(objectName(), FApplCompLabel ? FApplCompLabel->Caption() : FCaption));
    }
    // Also reached with a handler of the wrong type, after the error is logged; only a null
    // handler skips it.
    TAppleStyleControlAbstract::UpdateFromHandler();
}

// ---- menu panel -----------------------------------------------------------------------

TApplMenuPanel::TApplMenuPanel(QWidget* AOwner) : TScrollBarPanel(AOwner)
{
    resize(230, 656);
    SetColor(QColor(0xAD, 0xAE, 0xB6));
    SetVerticalScroll(true);
}

void TApplMenuPanel::SetGroupMnemonics(const QString& Value)
{
    if (Value == FGroupMnemonics) return;
    // Stored before the re-registration, because GroupText answers from this field.
    FGroupMnemonics = Value;
    ReRegisterAllSwithersAfterChangeGroupMnemonic(nullptr);
}

void TApplMenuPanel::ReRegisterAllSwithersAfterChangeGroupMnemonic(QWidget* Pnl)
{
    ReRegisterAllSwitchersUnder(Pnl ? Pnl : this);
}

// ---- horizontal strip -------------------------------------------------------------------

THorizontalScrollPanel::THorizontalScrollPanel(QWidget* AOwner) : TScrollBarPanel(AOwner)
{
    SetVerticalScroll(false);
}
