/*
 * Connects the calibration's hooks to the shell's identity record and to the writer of the demo
 * identity, so the calibration calls both through its hooks.
 */
#include "shell/ServiceLinks.h"

#include "calibration/IndividualData.h"
#include "shell/InstrumentInfo.h"
#include "shell/InstrumentStart.h"

namespace {

TIndividualInfo CurrentIndividualInfo()
{
    const TInstrumentIdentity& id = InstrumentIdentity();
    TIndividualInfo info;
    info.Model = id.Model;
    info.Year = id.Year;
    info.Month = id.Month;
    info.Day = id.Day;
    info.SerNo = id.SerNo;
    info.SoftwareName = id.FW_Ver.Name;
    info.SoftwareText = FormatSWVersion(id.FW_Ver, 2);
    return info;
}

} // namespace

void InstallServiceLinks()
{
    CurrentIndividualInfoHook.Set(&CurrentIndividualInfo);
    // The cast picks the overload taking the separate identity fields; another takes just a model
    // code.
    WriteDemoIndividualDataHook.Set(
        static_cast<void (*)(const QString&, int, int, int, int, const QString&)>(&WriteDemoUnitIdentity));
}
