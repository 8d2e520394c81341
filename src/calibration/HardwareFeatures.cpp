/*
 * Lets a person choose which of the instrument's optional hardware is switched on, translating
 * between feature words and a 16-item check list. The check list handler holds the state:
 * ShowChangeFeaturesDialog loads it from the two words, the dialog's grid edits it, and
 * ComposeFeatureMask turns it back into a word. CreateFeatureSelectHandler has to run first, since
 * without the handler the dialog returns the current word untouched and the composed mask is 0. A
 * change of the list refreshes the code label through the one form that OpenForm remembers.
 */
#include "calibration/HardwareFeatures.h"

#include <QLabel>
#include <QPushButton>

#include "calibration/CalibrationHandlers.h"
#include "calibration/IndividualData.h"
#include "framework/ButtonGrids.h"
#include "framework/CommandTree.h"
#include "framework/LanguageForm.h"
#include "framework/Languages.h"
#include "framework/ProgramState.h"
#include "framework/WindowServices.h"
#include "platform/ModalLoop.h"
#include "platform/Services.h"

// The position in this table is the item's bit in the check list value, so the order must match
// the item names given in CreateFeatureSelectHandler. The masks are distinct single bits, which
// lets them be added without a carry.
const TFeatureItem FeatureItems[kFeatureItems] = {
    {"Linearization", 0x0002}, {"CDR", 0x0004},          {"HW Zero Delay", 0x0010}, {"Low Jitter", 0x0040},
    {"Interpolator", 0x0100},  {"Fast Random", 0x0200}, {"-", 0},                  {"-", 0},
    {"-", 0},                  {"-", 0},                 {"-", 0},                  {"-", 0},
    {"-", 0},                  {"-", 0},                 {"-", 0},                  {"-", 0},
};

namespace {

// One constant serves both the registration of the handler and the binding of the grid; the two
// must name the same path.
const QString kFeaturesPath = QStringLiteral("SHADOW:Flash:Calibrat:Fearures");

TCheckSwApplHandler* FeaturesHandler()
{
    // Null until CreateFeatureSelectHandler registers it (which asks first).
    return CalHandlers().FeatureSelect;
}

TfrmChangeFeatures*& OpenForm()
{
    // A function returning a reference to its static gives the constructor, destructor and change
    // callback one shared slot.
    static TfrmChangeFeatures* form = nullptr;
    return form;
}

QString CodeText() { return QString::asprintf("0x%.4X", unsigned(ComposeFeatureMask())); }

// A mask of 0 counts as not contained; without that test the unused items would pass, as word & 0
// equals 0, and would become selectable.
bool Contains(uint32_t word, uint32_t mask) { return mask != 0 && (word & mask) == mask; }

QWidget* CreateChangeFeaturesForLanguageFile() { return new TfrmChangeFeatures(MainWindowWidget()); }

} // namespace

uint32_t ComposeFeatureMask()
{
    TCheckSwApplHandler* h = FeaturesHandler();
    if (!h) return 0;
    const uint64_t checked = h->GetValueForProgram();
    uint32_t mask = 0;
    // With items 0 and 2 checked the sum is 0x0002 + 0x0010 = 0x0012, which the dialog shows as
    // 0x0012.
    for (int i = 0; i < kFeatureItems; ++i)
        if (checked & ItemBit(i)) mask += FeatureItems[i].Mask;
    return mask;
}

void ShowFeatureMaskCode(TAppleHandler*)
{
    if (TfrmChangeFeatures* f = OpenForm()) f->lblCode->setText(CodeText());
}

void CreateFeatureSelectHandler()
{
    // A repeated call keeps the existing handler, and a call before the command tree exists does
    // nothing.
    if (!RootTreeSpider || FeaturesHandler()) return;
    CalHandlers().FeatureSelect = RootTreeSpider->AddCheckHandler(
            QStringLiteral("Feature Select"), 0, kFeaturesPath,
            QStringLiteral("Linearization,CDR,LowJit,Interpolator,FastRand,n5,n6,n7,n8,n9,n10,n11,n12,n13,n14,n15"),
            &ShowFeatureMaskCode);
    // The factory is recorded once per process, even if the handler has to be created again.
    static bool registered = false;
    if (!registered) RegisterLanguageDialogFactory(&CreateChangeFeaturesForLanguageFile);
    registered = true;
    RegisterIndividualDataForm();
}

TfrmChangeFeatures::TfrmChangeFeatures(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmChangeFeatures"));
    setWindowTitle(QStringLiteral("Change HW Features"));
    chgrFeatures = new TApplCheckBtnsGrid(this);
    chgrFeatures->setObjectName(QStringLiteral("chgrFeatures"));
    QStringList captions;
    for (const TFeatureItem& item : FeatureItems) captions << QString::fromLatin1(item.Caption);
    chgrFeatures->SetItems(captions);
    chgrFeatures->SetColumns(2);
    chgrFeatures->setGeometry(12, 28, 260, 8 * 20);
    if (chgrFeatures->ApplCompLabel()) chgrFeatures->ApplCompLabel()->SetCaption(QStringLiteral("HW Features"));
    lblCodeCaption = new QLabel(QStringLiteral("Code:"), this);
    lblCodeCaption->setObjectName(QStringLiteral("lblCodeCaption"));
    lblCodeCaption->setGeometry(12, 200, 40, 18);
    lblCode = new QLabel(this);
    lblCode->setObjectName(QStringLiteral("lblCode"));
    lblCode->setGeometry(56, 200, 80, 18);
    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setGeometry(106, 230, 80, 25);
    btnOK->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setGeometry(192, 230, 80, 25);
    setFixedSize(284, 267);
    connect(btnOK, &QPushButton::clicked, this, [this] { done(platform::mrOk); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { done(platform::mrCancel); });
    // Binding the grid comes after its items are set; the leading colon is added here only, not at
    // registration.
    chgrFeatures->SetMnemonics(QLatin1Char(':') + kFeaturesPath);
    lblCode->setText(CodeText());
    // The first living form takes the slot; another one built meanwhile, such as for the language
    // file, leaves it alone.
    if (!OpenForm()) OpenForm() = this;
    ApplyCurrentLanguage(*this);
}

TfrmChangeFeatures::~TfrmChangeFeatures()
{
    // Only the form that owns the slot clears it, so destroying a second form does not cut off the
    // label updates of the first.
    if (OpenForm() == this) OpenForm() = nullptr;
}

TfrmChangeFeatures* ChangeFeaturesForm() { return OpenForm(); }

uint32_t ShowChangeFeaturesDialog(uint32_t CurrentFeaValue, uint32_t InstrumentFeatures)
{
    TCheckSwApplHandler* h = FeaturesHandler();
    if (!h) return CurrentFeaValue;
    // What the hardware has can be chosen; what is switched on starts checked.
    uint64_t disabled = 0, checked = 0;
    // For InstrumentFeatures 0x0016 and CurrentFeaValue 0x0012, items 0, 1 and 2 stay enabled and
    // items 0 and 2 start checked.
    for (int i = 0; i < kFeatureItems; ++i) {
        const uint32_t m = FeatureItems[i].Mask;
        if (!Contains(InstrumentFeatures, m)) disabled |= ItemBit(i);
        if (Contains(CurrentFeaValue, m)) checked |= ItemBit(i);
    }
    // The handler is loaded before the form is built, because the constructor composes the first
    // code text from it.
    h->SetDisableBtns(disabled);
    h->ChangeValueFromProgram(checked);

    TfrmChangeFeatures form(MainWindowWidget());
    CenterFormOnMainForm(&form);
    int result;
    if (platform::IsHeadless())
        result = platform::HeadlessDialogs()->AskForm(QStringLiteral("hw-features"), form.windowTitle(),
                                                      form.lblCodeCaption->text() + QLatin1Char(' ') + form.lblCode->text(),
                                                      {form.btnOK->text(), form.btnCancel->text()}, platform::mrCancel);
    else
        result = platform::ExecModal(form);
    // Cancel leaves the edited checks in the handler; they do no harm to the next call, which
    // loads them afresh from its arguments.
    if (result != platform::mrOk) return CurrentFeaValue;
    // The AND drops an item that started checked although the hardware lacks it. Bits of
    // CurrentFeaValue that no table item covers are lost on OK, since the word is rebuilt from the
    // items.
    return InstrumentFeatures & ComposeFeatureMask();
}
