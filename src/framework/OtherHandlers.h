#pragma once
// Free text, display labels, signal-source selectors, run-time item lists,
// actions, data-type remote commands and whole-object state handlers.
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>

#include "framework/Handlers.h"

// Items of a comma-separated text: blanks and control characters around an
// item are skipped and end an unquoted item; a quoted item keeps commas and
// blanks ("" inside is one quote); a comma at the very end adds an empty item.
QStringList ReadDelimitedItems(const QString& S);

// A text setting as a setup line carries it. A text that the line could
// not carry as it stands is written between double quotes with '\' escapes
// (\\ and \" for themselves, \xHH for ';' and control characters), so that
// no ';' or line end of the text ever ends the command or the line, and its
// blanks at either end stay; any other text is written as it is.
QString SetupLineText(const QString& Text);
// Reads the quoted form back; false when Arg is not in it (a text written as
// it is, as older setup files hold every text), which then stands for itself.
bool ReadSetupLineText(const QString& Arg, QString& Text);

class TTextStringAppleHandler : public TAppleHandler {
public:
    using TAppleHandler::TAppleHandler;
    QString ExecCommand(const QString& Argument, bool Querry, bool UndoSetup) override;
    QString GetHndInfo() const override;

    const QString& GetValueForProgram() const { return FVar; }
    void ChangeValueFromProgram(const QString& NewValue);

protected:
    void SetVar(const QString& NewValue);

private:
    QString FVar;
};

class TLabelApplHandler : public TAppleHandler {
public:
    // CreateLabelHandler
    TLabelApplHandler(const QString& aName, const QString& InitString);
    QString ExecCommand(const QString& Argument, bool Querry, bool UndoSetup) override;
    QString GetHndInfo() const override;

    const QString& GetValueForProgram() const { return FValue; }
    // Stores and refreshes when it differs; no cause, no undo, no procedures.
    void ChangeValueFromProgram(const QString& NewValue);
    void DirectSetTextAndBgColor(TColor Txt, TColor BG);

private:
    QString FValue;
};

// The registry's item texts as delimited text, and the colours of one item.
using TGetSourceItemsDelimitedStrings = std::function<QString()>;
using TGetTextAndBgColorOfItem = std::function<void(int Item, TColor& TxtClr, TColor& BgClr)>;

class TSourceApplHandler : public TAppleHandler {
public:
    // CreateSourceListBoxHandler
    TSourceApplHandler(const QString& aName, int val0, const QString& ItemMnemonics,
                       TGetSourceItemsDelimitedStrings GetSourceItemsDelimitedStrings,
                       TGetTextAndBgColorOfItem GetTextAndBgColorOfItem, TApplChangeProc aAfterChange,
                       std::uint64_t IndividualDisabledSources, TApplChangeProc aBeforeChange);
    QString ExecCommand(const QString& Argument, bool Querry, bool UndoSetup) override;
    QString GetHndInfo() const override;

    int GetValueForProgram() const { return FVar; }
    void ChangeValueFromProgram(int NewValue);
    void SwitchValueFromSwitcher(int NewValue);
    void SetInitValue(int v) { FVar = v; }

    std::uint64_t CommonDisableBtns() const { return FCommonDisableBtns; }
    void SetCommonDisableBtns(std::uint64_t v);
    std::uint64_t CommonHiddenBtns() const { return FCommonHiddenBtns; }
    void SetCommonHiddenBtns(std::uint64_t v);
    std::uint64_t IndividualDisableBtns() const { return FIndividualDisableBtns; }
    void SetIndividualDisableBtns(std::uint64_t v);
    bool IsItemDisabled(int i) const;

    void DefineColorsOfItem(int Item, TColor& TxtClr, TColor& BgClr) const;
    void ReturnAllconditionsOfHandler(int& vByte, std::uint64_t& DisabledBtns, std::uint64_t& HiddenBtns,
                                      QString& ItemsDelimitedStrings) const;
    int ReturnMnemonicsQuantity() const { return int(FMnemonicItems.size()); }
    const QStringList& MnemonicItems() const { return FMnemonicItems; }

protected:
    void SetVar(int NewValue);
    // After a mask change: back to the source left when it went away, once it
    // is offered again; else, when the selected item is now disabled, the
    // lowest enabled item, remembering the one left when it went away.
    void FollowEnabledItems(bool SelectedWentAway);

private:
    QStringList FMnemonicItems;
    int FVar = 0;
    // The source this selector left because the source went away, -1 when
    // none is waiting to be returned to.
    int FFellBackFrom = -1;
    // A fallback or a return is being made: the change is not a choice.
    bool FFollowing = false;
    std::uint64_t FCommonDisableBtns = 0;
    std::uint64_t FCommonHiddenBtns = 0;
    std::uint64_t FIndividualDisableBtns = 0;
    TGetSourceItemsDelimitedStrings FSourceItemsDelimitedStrings;
    TGetTextAndBgColorOfItem FTextAndBgColorOfItem;
};

class TFlyListBoxHandler : public TAppleHandler {
public:
    // CreateFlyListBoxHandler
    TFlyListBoxHandler(const QString& aName, int val0, TApplChangeProc aAfterChange, TApplChangeProc aBeforeChange);
    QString ExecCommand(const QString& Argument, bool Querry, bool UndoSetup) override;
    QString GetHndInfo() const override;

    // Stores the items (delimited text: ',' or blanks separate, '"' quotes) and refreshes.
    void SetItemsDelimitedStrings(const QString& S);
    int ItemsCount() const { return int(FItems.size()); }
    // The index, -1 while the list is empty.
    int GetValueForProgram() const { return FItems.isEmpty() ? -1 : FVar; }
    void ChangeValueFromProgram(int NewValue);
    void SwitchValueFromSwitcher(int NewValue);
    QString GetCurrentString() const;
    int GetNumberOfString(const QString& Str) const;
    void ReturnAllconditionsOfHandler(int& vByte, QString& ItemsDelimitedStrings) const;
    void SetInitValue(int v) { FVar = v; }

protected:
    void SetVar(int NewValue);

private:
    int FVar;
    QString FtemsDelimitedString;
    QStringList FItems;
};

class TSideCommandAppleHandler : public TAppleHandler {
public:
    // CreateSideCommandHandler: the action is the after-change procedure.
    TSideCommandAppleHandler(const QString& aName, TApplChangeProc aWhatDo);
    QString ExecCommand(const QString& Argument, bool Querry, bool UndoSetup) override;
    QString GetHndInfo() const override;

    void CommandBtnPressedFromSwither();
    void ExecCommandFromProgram();
    bool GetExecuting() const { return FExecuting; }

private:
    bool FExecuting = false;
};

class TMainCommandAppleHandler : public TAppleHandler {
public:
    // CreateMainCommandHandler
    TMainCommandAppleHandler(const QString& aName, const QString& MenuMnemonic, TApplChangeProc aWhatDo,
                             int ARadioMenuItem);
    QString ExecCommand(const QString& Argument, bool Querry, bool UndoSetup) override;
    QString GetHndInfo() const override;

    void ReportButtonOrMenuEventsFromSwitcher(int np);
    void GetAdditionalInfoOfHandler(int& NItemsOfMenu, bool& ARAdioMenu) const;
    bool GetExecuting() const { return FExecuting; }
    int GetRadioMenuChoicedItem() const { return FRadioMenuChoicedItem; }
    int GetLastMenuItem() const { return FLastMenuItem; }
    bool HasMenuItems() const { return FHasMenu; }
    const QStringList& MenuItems() const { return FMenuItems; }
    // Reports a missing action once the command path is known.
    void CheckAction() const;

private:
    bool FHasMenu = false;
    QStringList FMenuItems;
    bool FRadioMenu = false;
    int FRadioMenuChoicedItem = -1;
    int FLastMenuItem = -1;
    bool FExecuting = false;
};

class TApplStringHandler;
using TApplStringFunction = QString (*)(TAppleHandler* Hnd, const QString& ins, bool Querry, int Tag);

// A remote command served by a function (bulk data); never undone, never in setups.
class TApplStringHandler : public TAppleHandler {
public:
    // CreateGpibStringHandler
    TApplStringHandler(TApplStringFunction AGpibStringFunct, int Tag);
    QString ExecCommand(const QString& Argument, bool Querry, bool UndoSetup) override;
    QString GetHndInfo() const override;
    int Tag() const { return FTag; }

private:
    int FTag;
    TApplStringFunction FGpibStringFunct;
};

// With WriteMode the object takes its state from s, otherwise it writes its state into s.
using TApplComplexObjControlFunction = void (*)(QString& s, bool UndoSetup, bool WriteMode);

// A handler whose value is a whole object's state. Derived classes (the
// timebase) override ControlState instead of supplying a function.
class TApplComplexObjHandler : public TAppleHandler {
public:
    // CreateComplexObjectHandler
    explicit TApplComplexObjHandler(TApplComplexObjControlFunction ControlFunction);
    QString ExecCommand(const QString& Argument, bool Querry, bool UndoSetup) override;
    // The owner calls it before it changes its state.
    void UpdateUndo(bool UndoSetup);

protected:
    virtual void ControlState(QString& s, bool UndoSetup, bool WriteMode);

private:
    TApplComplexObjControlFunction FControlFunction;
};

inline int GetValueForProgram(const TSourceApplHandler* h) { return h ? h->GetValueForProgram() : 0; }
inline int GetValueForProgram(const TFlyListBoxHandler* h) { return h ? h->GetValueForProgram() : -1; }
