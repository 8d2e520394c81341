#pragma once
// Pieces the service and calibration pages build alike: their menu panels,
// plain headings, the band names of the balance editors and the limit of the
// common band selector on models without the narrow band. Pixels of the panel.
#include <QString>
#include <QStringList>
#include <initializer_list>

class QLabel;
class TPageBuilder;
class QWidget;
class TApplMenuPanel;
class TApplRadioBtnsGrid;
class TAppl_Switcher;
class TAppleSideMenuForm;
class TAppleSideMenuCommandBtn;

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
// The common band selector ":Shadow:AllChsBand" with the header line under it;
// every change of the band runs the page's mnemonic update.
TApplRadioBtnsGrid* AddCommonBandSelector(TPageBuilder& b, TAppleSideMenuForm* page, QLabel*& header);
// The header of the balance editors for the common band b (0 Different, 1..3 Full..Narrow).
QString CommonBandHeader(int b);
// Item texts.
QStringList Items(std::initializer_list<const char*> texts);
// "Store Constants" and "Recall Constants" side by side, "Recall Factory
// Constants" under them, named cmd<module>Store, ...Recall, ...RecallFactory.
void StoreAndRecall(TPageBuilder& b, const char* module, TAppleSideMenuCommandBtn*& store, TAppleSideMenuCommandBtn*& recall,
                    TAppleSideMenuCommandBtn*& factory);
// A sub-panel is as high as its builder went.
void FitToBuilder(QWidget* panel, const TPageBuilder& b);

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
