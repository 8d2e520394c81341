#pragma once
// A fresh command tree and undo buffer per test, with a small set of handlers
// of every kind and counters of the procedures they call.
#include <gtest/gtest.h>

#include <QString>
#include <QStringList>
#include <ostream>
#include <vector>

#include "framework/CommandTree.h"
#include "framework/Interpreter.h"
#include "framework/UndoBuffer.h"

namespace fwtest {

// What the procedures saw: handler and cause, in call order.
struct TCall {
    TAppleHandler* Handler;
    TWhoChangedVariable Cause;
    bool After;  // after-change (else before-change)
};
extern std::vector<TCall> Calls;
void RecordBefore(TAppleHandler* h);
void RecordAfter(TAppleHandler* h);
int CountAfter(const TAppleHandler* h);
int CountBefore(const TAppleHandler* h);

// A control that counts its refreshes.
class TCountingSwitcher : public TApplSwitcherLink {
public:
    void UpdateFromHandler() override { ++Refreshes; }
    int Refreshes = 0;
};

class FrameworkTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Remote string, as the automation object runs it.
    QString Remote(const QString& s) { return ExecuteRemoteCommandString(s); }
    void Header(bool on) { HeaderHandler->ChangeValueFromProgram(on); }

    TRootTreeSpider* Root = nullptr;
    TRadioSwApplHandler* AcqMode = nullptr;
    TIntEditApplHandler* AcqNAvg = nullptr;
    TCheckSwApplHandler* AcqAction = nullptr;
    TOnOffAppleHandler* AcqSegment = nullptr;
    TRadioSwApplHandler* RunControl = nullptr;
    TSideCommandAppleHandler* ClrDispl = nullptr;
    TSourceApplHandler* HistSource = nullptr;
    TRadioSwApplHandler* HistMode = nullptr;
    TOnOffAppleHandler* ShadowRunStop = nullptr;
    TRadioSwApplHandler* HoffPattMd = nullptr;
    TDoubleEditApplHandler* Ch1Scale = nullptr;
    TDoubleEditApplHandler* GenFreq = nullptr;
    TTextStringAppleHandler* Title = nullptr;
    TLabelApplHandler* Info = nullptr;
    TFlyListBoxHandler* MemList = nullptr;
    TApplStringHandler* WfmData = nullptr;
    TOnOffAppleHandler* PrintColor = nullptr;
    TMainCommandAppleHandler* MenuZoom = nullptr;
};

} // namespace fwtest
