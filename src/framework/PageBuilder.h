#pragma once
// Builds the controls of a side-menu panel from top to bottom: each control
// gets its object name, caption, mnemonic path and place; a control with a
// bound label leaves 16 pixels for it above. Positions are pixels of the
// panel; the default column is 8 pixels from the left and 212 wide.
#include <QRect>
#include <QString>
#include <QStringList>

class QLabel;
class QWidget;
class TApplCheckBtnsGrid;
class TApplEditor;
class TApplLabel;
class TApplOnOffButton;
class TApplRadioBtnsGrid;
class TApplSourceOnOffBtn;
class TAppleSideMenuCommandBtn;
class TApplePassiveBtn;
class TDropDownListBox;
class TFlyListBox;
class TMnemonicPanel;
class TSourceListBox;

// A section heading over the controls that follow: plain bold 12-pixel text
// on the panel, not a value box. The caller places it.
QLabel* NewSectionHeading(QWidget* Parent, const char* Name, const QString& Text);

class TPageBuilder {
public:
    static constexpr int kLabel = 16;   // room for a bound label
    static constexpr int kGap = 4;      // between controls
    static constexpr int kRow = 19;     // one row of a button grid (its RowsHeight)
    static constexpr int kButton = 24;  // a single button

    explicit TPageBuilder(QWidget* Parent, int Left = 8, int Top = 6, int Width = 212);

    QWidget* Parent() const { return FParent; }
    int Y() const { return FY; }
    void SetY(int Y) { FY = Y; }
    void Skip(int Dy) { FY += Dy; }
    int Left() const { return FLeft; }
    int Width() const { return FWidth; }

    // Labelled controls, one under another.
    TApplRadioBtnsGrid* Radio(const QString& Name, const QString& Caption, const QStringList& Items, int Columns,
                              const QString& Mnemonics);
    TApplCheckBtnsGrid* Check(const QString& Name, const QString& Caption, const QStringList& Items, int Columns,
                              const QString& Mnemonics);
    TApplEditor* Editor(const QString& Name, const QString& Caption, const QString& Mnemonics);
    TDropDownListBox* DropDown(const QString& Name, const QString& Caption, const QStringList& Items,
                               const QString& Mnemonics);
    TSourceListBox* Source(const QString& Name, const QString& Caption, const QString& Mnemonics);
    TFlyListBox* FlyList(const QString& Name, const QString& Caption, const QString& Mnemonics);
    TApplLabel* ValueLabel(const QString& Name, const QString& Caption, const QString& Mnemonics);

    // A row of equal buttons across the column (without labels).
    TApplSourceOnOffBtn* SourceButton(const QString& Name, const QString& Caption, const QString& Mnemonics, int Index,
                                      int Count);
    TApplOnOffButton* OnOffButton(const QString& Name, const QString& Caption, const QString& Mnemonics, int Index,
                                  int Count);
    TApplePassiveBtn* Passive(const QString& Name, const QString& Caption, int Index, int Count);
    TAppleSideMenuCommandBtn* Command(const QString& Name, const QString& Caption, const QString& Mnemonics, int Index,
                                      int Count);
    // Ends a row of buttons.
    void EndRow() { FY += kButton + kGap; }

    // A sub-panel with a group mnemonic, as wide as the column; its own
    // builder starts at its top-left corner.
    TMnemonicPanel* SubPanel(const QString& Name, const QString& Group, int Height);

private:
    QRect RowCell(int Index, int Count) const;
    QWidget* FParent;
    int FLeft, FY, FWidth;
};
