#pragma once
// Handlers that hold a choice: on/off, one item of a list, a set of items of a
// list, and a grid of command buttons.
#include <QString>
#include <QStringList>
#include <cstdint>

#include "framework/Handlers.h"

class TOnOffAppleHandler : public TAppleHandler {
public:
    // CreateOnOffHandler
    TOnOffAppleHandler(const QString& aName, bool val0, TApplChangeProc aAfterChange,
                       TApplChangeProc aBeforeChange);
    QString ExecCommand(const QString& Argument, bool Querry, bool UndoSetup) override;
    QString GetHndInfo() const override;

    bool GetValueForProgram() const { return FVar; }
    void ChangeValueFromProgram(bool NewValue);
    void SwitchValueFromSwitcher(bool NewValue);
    // Initial value, stored without the change protocol.
    void SetInitValue(bool v) { FVar = v; }

protected:
    void SetVar(bool NewValue);

private:
    bool FVar;
};

// An on/off handler whose colour selector holds source bits.
class TSourceButtonAppleHandler : public TOnOffAppleHandler {
public:
    using TOnOffAppleHandler::TOnOffAppleHandler;
};

// Base of the list kinds: item i is value i.
class TGridHandler : public TAppleHandler {
public:
    // CreateGridHandler
    TGridHandler(const QString& aName, const QString& ItemMnemonics, TApplChangeProc aAfterChoice,
                 TApplChangeProc aBeforeChoice);

    // Replaces the items (upper-cased).
    void ChangeListOfMnemonics(const QString& NewMnemonics);
    int ReturnButtonsQuantity() const { return int(FItems.size()); }
    const QStringList& Items() const { return FItems; }
    std::uint64_t DisableBtns() const { return FDisableBtns; }
    virtual void SetDisableBtns(std::uint64_t Value);
    bool IsItemDisabled(int i) const { return i >= 0 && (FDisableBtns & ItemBit(i)) != 0; }

protected:
    QString ItemsInfo() const;
    QStringList FItems;
    std::uint64_t FDisableBtns = 0;
};

class TRadioSwApplHandler : public TGridHandler {
public:
    // CreateRadioSwHandler
    TRadioSwApplHandler(const QString& aName, int val0, const QString& ItemMnemonics,
                        TApplChangeProc aAfterChange, TApplChangeProc aBeforeChange);
    QString ExecCommand(const QString& Argument, bool Querry, bool UndoSetup) override;
    QString GetHndInfo() const override;
    void SetDisableBtns(std::uint64_t Value) override;

    int GetValueForProgram() const { return FVar; }
    void ChangeValueFromProgram(int NewValue);
    void SwitchValueFromSwitcher(int NewValue);
    // Replaces the items (upper-cased); the selection becomes 0 without the
    // change protocol and controls are not refreshed.
    void SetNewItemMnemonics(const QString& ItemMnemonics);
    void ReturnAllconditionsOfHandler(int& vByte, std::uint64_t& DisabledBtns) const;
    void SetInitValue(int v);

protected:
    void SetVar(int NewValue);
    QString QueryText(bool HeaderWanted) const;

private:
    int FVar;  // 0..255
};

enum TWhoChangeSwitcher { wchswLeftBtn, wchswRightBtn, wchswKbdSpace };

class TCheckSwApplHandler : public TGridHandler {
public:
    enum TGroupMode { gmSet, gmInclude, gmExclude };

    // CreateCheckSwHandler
    TCheckSwApplHandler(const QString& aName, std::uint64_t val0, const QString& ItemMnemonics,
                        TApplChangeProc aAfterChange, TApplChangeProc aBeforeChange);
    QString ExecCommand(const QString& Argument, bool Querry, bool UndoSetup) override;
    QString GetHndInfo() const override;

    std::uint64_t GetValueForProgram() const { return FVar; }
    // The group setter in mode Set.
    void ChangeValueFromProgram(std::uint64_t NewValue);
    // One item with the program cause; the previous cause is restored after it.
    void SetValueOfCheckBoxVarFromProgram(int NBox, bool Checked);
    void SetValueOfCheckBoxVarFromSwither(int NBox, bool Checked, TWhoChangeSwitcher aWhoChangeSwitcher);
    void ReturnAllconditionsOfHandler(std::uint64_t& Checked, std::uint64_t& DisabledBtns) const;
    void SetInitValue(std::uint64_t v) { FVar = v; }
    // Items that start an action of their own (saving files) rather than set
    // anything: a setup neither holds nor changes them, so a recalled setup
    // leaves them as the user left them.
    void SetActionItems(std::uint64_t Bits) { FActionItems = Bits; }

    bool LastInclude() const { return FLastInclude; }
    int LastBtnNumber() const { return FLastBtnNumber; }
    bool RightButtonEnable() const { return FRightButtonEnable; }
    void SetRightButtonEnable(bool v) { FRightButtonEnable = v; }
    TWhoChangeSwitcher WhoChangeSwitcher() const { return FWhoChangeSwitcher; }
    TApplChangeProc AfterFinishChanges() const { return aAfterFinishChanges; }
    void SetAfterFinishChanges(TApplChangeProc p) { aAfterFinishChanges = p; }

    // Single-item and group setters (the cause must be set by the caller).
    void SetItem(int i, bool Checked);
    void SetGroup(TGroupMode Mode, std::uint64_t Bits);
    // Item names split at ',' and looked up whole; unknown names are skipped.
    std::uint64_t ParseCheckItems(const QString& List) const;

protected:
    QString QueryText(bool HeaderWanted, std::uint64_t Shown = ~std::uint64_t(0)) const;

private:
    std::uint64_t FVar;
    std::uint64_t FActionItems = 0;
    bool FLastInclude = false;
    int FLastBtnNumber = 0;
    bool FRightButtonEnable = false;
    TWhoChangeSwitcher FWhoChangeSwitcher = wchswLeftBtn;
    bool FGroupChangingProcess = false;
    TApplChangeProc aAfterFinishChanges = nullptr;
};

class TGridCommandsHandler : public TGridHandler {
public:
    // CreateGridCommandsHandler: aExecute is the after-change procedure.
    TGridCommandsHandler(const QString& aName, const QString& ItemMnemonics, TApplChangeProc aExecute);
    QString ExecCommand(const QString& Argument, bool Querry, bool UndoSetup) override;
    QString GetHndInfo() const override;

    void PressCommandButton(int Index);
    QString GetMnemonicOfChoicedCommand() const;
    int CmndIndex() const { return FCmndIndex; }
    void ReturnAllconditionsOfHandler(std::uint64_t& DisabledBtns) const { DisabledBtns = FDisableBtns; }

private:
    int FCmndIndex = 0;
};

// Values asked of handler references that may be missing.
inline bool GetValueForProgram(const TOnOffAppleHandler* h) { return h ? h->GetValueForProgram() : false; }
inline int GetValueForProgram(const TRadioSwApplHandler* h) { return h ? h->GetValueForProgram() : 0; }
