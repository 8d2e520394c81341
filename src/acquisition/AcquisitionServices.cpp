#include "acquisition/AcquisitionServices.h"

#include <QStringList>
#include <algorithm>
#include <cmath>

#include "common/EngNumber.h"
#include "framework/EditHandlers.h"
#include "framework/SelectorHandlers.h"
#include "instrument/CommandProtocol.h"
#include "instrument/ModelCatalogue.h"
#include "instrument/TypedSetters.h"
#include "waveforms/TreeLookup.h"

namespace {

struct TAcqState {
    bool Running = false;
    bool Draining = false;
    int64_t Count = 0;
    TDrainProc Drain = nullptr;
    bool RealData = false;
    QDateTime FirstTime;
    int32_t LastPretrigger = 0;
    bool NormalOperation = true;
    int RunControl = 0;
    bool ServiceTest = false;
    int RecLenAndTrigPosCount = 0;
    double RefDeskew = 0;
    TLowJitterModeAll LowJitter = ljmOff;
};

TAcqState& A()
{
    static TAcqState s;
    return s;
}

} // namespace

bool AcquisitionRunning() { return A().Running; }
void SetAcquisitionRunning(bool value) { A().Running = value; }
bool AcquisitionDraining() { return A().Draining; }
void SetAcquisitionDraining(bool value) { A().Draining = value; }
TDrainProc AcquisitionDrainProc() { return A().Drain; }
int64_t AcquisitionCount() { return A().Count; }
void SetAcquisitionCount(int64_t value) { A().Count = value; }
void SetAcquisitionDrainProc(TDrainProc proc) { A().Drain = proc; }
bool RealDataFlag() { return A().RealData; }
void SetRealDataFlag(bool value) { A().RealData = value; }
QDateTime FirstAcquisitionTime() { return A().FirstTime; }
void SetFirstAcquisitionTime(const QDateTime& t) { A().FirstTime = t; }
void OnAcquisitionEvent(int, int) {}
int32_t LastPretriggerPoints() { return A().LastPretrigger; }
void SetLastPretriggerPoints(int32_t points) { A().LastPretrigger = points; }
bool NormalOperation() { return A().NormalOperation; }
void SetNormalOperation(bool value) { A().NormalOperation = value; }

int GetRunControl() { return A().RunControl; }
void SetRunControl(int value)
{
    if (value >= 0 && value <= 2) A().RunControl = value;
}
void RunControlStop() { SetRunControl(0); }
void RunControlSingle() { SetRunControl(1); }

bool IsServiceTestActive() { return A().ServiceTest; }
void SetServiceTestActive(bool value) { A().ServiceTest = value; }

TLowJitterModeAll GetLowJitterFullMode() { return A().LowJitter; }
void SetLowJitterFullMode(TLowJitterModeAll mode) { A().LowJitter = mode; }
int& RecLenAndTrigPosSends() { return A().RecLenAndTrigPosCount; }
int SendRecLenAndTrigPosCount() { return A().RecLenAndTrigPosCount; }
double GetLowJitterRefDeskew() { return A().RefDeskew; }
void SetLowJitterRefDeskew(double value) { A().RefDeskew = value; }
