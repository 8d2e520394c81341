#pragma once
// Builds the controls of a side-menu panel from top to bottom: each control
// gets its object name, caption, mnemonic path and place. Positions are
// pixels of the panel. The measures of the column (where it stands, the room
// for a control's bound label, the gap below a control, the height of a row
// of a button grid, the headings) are a TPageLayout; a page family keeps one
// and builds every panel with it, so its controls line up alike.
#include <QMargins>
#include <QString>
#include <QStringList>

class QLabel;
class QRect;
class QWidget;
class TAppl_Switcher;
class TApplButtonsGrid;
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

// The measures of a column of controls, in pixels. The defaults are the
// column of the service and waveform pages.
struct TPageLayout {
    int Left = 8;             // the column's left edge
    int Top = 6;              // where the first control's room starts
    int Width = 212;          // a control as wide as the column
    int LabelRoom = 16;       // above a control that shows its caption on a bound label
    int BareRoom = 0;         // above one that shows none: a button, or an empty caption
    int Gap = 4;              // below every control
    int GridRow = 19;         // one row of buttons of a button grid
    int GridPad = 5;          // added once to a grid's rows
    int GridGap = 0;          // added to Gap below a grid
    int LabelWidth = 212;     // a bound label's width; 0: as wide as its caption needs
    bool CaptionOnLabelOnly = false;  // a labelled control keeps its own caption, its label shows the given one
    int HeadingHeight = 16;   // a heading line
    QMargins HeadingMargins{0, 0, 0, 4};  // around a heading: indent, above, right, below
    bool HeadingBold = true;  // a section heading; else the panel's plain text
};

class TPageBuilder {
public:
    static constexpr int kLabel = 16;   // room for a bound label
    static constexpr int kGap = 4;      // between controls
    static constexpr int kRow = 19;     // one row of a button grid (its RowsHeight)
    static constexpr int kButton = 24;  // a single button, a drop-down list, a value label

    // The default column, moved to Left and Top and Width wide.
    explicit TPageBuilder(QWidget* Parent, int Left = 8, int Top = 6, int Width = 212);
    // A column of the given measures; Top, when given, replaces the layout's.
    TPageBuilder(QWidget* Parent, const TPageLayout& Layout);
    TPageBuilder(QWidget* Parent, const TPageLayout& Layout, int Top);

    QWidget* Parent() const { return FParent; }
    int Y() const { return FY; }
    void SetY(int Y) { FY = Y; }
    void Skip(int Dy) { FY += Dy; }
    int Left() const { return FL.Left; }
    int Width() const { return FL.Width; }

    // Where the next control (or sub-panel) stands across the panel, for that
    // one only: its left edge and width, and whether it stands beside the
    // control before it (in the same row, tops aligned) rather than under it.
    TPageBuilder& At(int Left, int Width, bool Beside = false);

    // A control of class T under the ones before it: a control with a bound
    // label shows Caption there (room above it is the layout's LabelRoom), a
    // button shows it on its face (BareRoom above). An empty Mnemonics binds
    // nothing.
    template <class T>
    T* Add(const QString& Name, const QString& Caption, const QString& Mnemonics, int Height = kButton)
    {
        auto* c = new T(FParent);
        Place(c, Name, Caption, Height);
        Bind(c, Mnemonics);
        return c;
    }
    // A radio or check button grid of Columns columns, as high as its rows.
    template <class T>
    T* Grid(const QString& Name, const QString& Caption, const QStringList& Items, int Columns,
            const QString& Mnemonics)
    {
        auto* g = new T(FParent);
        PlaceGrid(g, Name, Caption, Items, Columns);
        Bind(g, Mnemonics);
        return g;
    }
    // A widget the caller made (a picture, say), Height high, under the ones
    // before it with BareRoom above; it gets a name and its place, nothing else.
    template <class T>
    T* Put(T* Widget, const QString& Name, int Height)
    {
        Widget->setObjectName(Name);
        SetPlace(Widget, FL.BareRoom, Height, FL.Gap);
        return Widget;
    }
    // A heading line over what follows (several lines of Text: Lines).
    QLabel* Heading(const QString& Name, const QString& Text, int Lines = 1);

    // Labelled controls of the default column, one under another.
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
    void EndRow() { FY += kButton + FL.Gap; }

    // A sub-panel with a group mnemonic, as wide as the column (or where At
    // puts it); its own builder starts at its top-left corner.
    TMnemonicPanel* SubPanel(const QString& Name, const QString& Group, int Height);

private:
    void Dress(TAppl_Switcher* c, const QString& Name, const QString& Caption);
    void Place(TAppl_Switcher* c, const QString& Name, const QString& Caption, int Height, int ExtraGap = 0);
    void SetPlace(QWidget* w, int Room, int Height, int Gap);
    void PlaceGrid(TApplButtonsGrid* g, const QString& Name, const QString& Caption, const QStringList& Items,
                   int Columns);
    static void Bind(TAppl_Switcher* c, const QString& Mnemonics);
    template <class T>
    T* InRow(T* c, const QString& Name, const QString& Caption, const QString& Mnemonics, int Index, int Count);
    QRect RowCell(int Index, int Count) const;

    QWidget* FParent;
    TPageLayout FL;
    int FY;
    int FRowTop = 0;             // the top of the last control placed
    int FAtLeft = -1, FAtWidth = 0;
    bool FBeside = false;
};
