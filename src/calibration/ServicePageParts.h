#pragma once
// Pieces the Utility and Adjustment pages build alike: their menu panels,
// plain headings, the band names of the balance editors and the limit of the
// common band selector on models without the narrow band. Pixels of the panel.
#include <QString>

class QLabel;
class QWidget;
class TApplMenuPanel;
class TApplRadioBtnsGrid;
class TAppl_Switcher;
class TAppleSideMenuForm;

// A menu panel of a page: its caption in the page header, its group and its place.
TApplMenuPanel* NewServiceMenuPanel(TAppleSideMenuForm* page, const char* name, const QString& caption,
                                    const QString& group, int tag);
// A plain text line at (8, top), width pixels wide.
QLabel* ServiceHeading(QWidget* parent, const char* name, const QString& text, int top, int width);
// "Full", "Middle", "Narrow" for the band 0..2.
QString BandName(int band);
// The caption above a control.
void SetBoundCaption(TAppl_Switcher* control, const QString& text);
// Without a narrow band on any channel only the Full item of the common band
// selector (items Different, Full, Middle, Narrow) can be chosen.
void KeepOnlyFullBandWithoutNarrow(TApplRadioBtnsGrid* selector);

// A page's mnemonic update re-binds controls, and a re-bound control asks for
// the update again: the nested request is answered by one more pass of the
// running one (at most three passes).
class TNestedUpdate {
public:
    template <class TWork>
    void Run(TWork&& work)
    {
        if (FRunning) {
            FAgain = true;
            return;
        }
        FRunning = true;
        struct TDone {
            bool& Flag;
            ~TDone() { Flag = false; }
        } done{FRunning};
        int passes = 0;
        do {
            FAgain = false;
            work();
        } while (FAgain && ++passes < 3);
    }

private:
    bool FRunning = false;
    bool FAgain = false;
};
