#pragma once
// Values of selector handlers that several features share. Most ordinals are
// item positions of the handler named beside them, so the order is binding;
// features compare a selector's value with these, never its item text.

class TAppleHandler;

// Calibration module: channels with converters, timebase, calibrator, all.
enum TCalAdjModuleWithAll { camVertical, camTB, camCalibrator, camAll };
// Vertical scale of a TDR/TDT waveform (not the index of the TDT selector).
enum TTDRTDT_Vert_Scale { tvsVAW, tvsRho, tvsOhm, tvsGane };
// Timebase quantity kept fixed: "TB:Priority:Primary" / "TB:Priority:Secondary".
enum TTB_Params { ttbpRecLen, ttbpSmplRate, ttbpScale };
// "TB_SampleModeSelector"; TTBSmplMode is the mode actually in force.
enum TSamplingModeSelector { smsRealTime, smsRandom, smsRoll, smsFullAuto };
using TTBSmplMode = TSamplingModeSelector;  // smsRealTime..smsRoll
// "Trig:Analog:Style".
enum TTrigBasicStyle { tasEdge, tasDivider, tasClockRecovery, tasIntClock, tasExtPrescaler };
// "NOGPIB:Trig:HoffPattMd"; "INSTR:Trig:HoldoffMd" offers the first three.
enum THoldoffAndPatternMode { hpmTime, hpmRandom, hpmEvents, hpmPattern, hpmAutoPatt };
// "Displ:Format" offers the first seven; the sfz values are zoom layouts.
enum TBaseScreenFormats {
    sfAuto, sfYT, sf2YT, sf4YT, sfXY, sfYTXY, sf2YTXY, sfz0_5YT1Z, sfz0_25YT1Z, sfz1Z, sfz0_5YT2Z, sfz0_25YT2Z,
    sfz2Z, sfzOff
};
// "Displ:Gratic"; tgUndefined is not offered.
enum TGraticule { tgFull, tgFrame, tgAxis, tgOff, tgUndefined };
// "Mark:Type".
enum TMarkerType { mtOff, mtX, mtY, mtXY };
// "Meas:SortResult".
enum TMeasureSortType { mssByName, mssBySource, mssByGroup, mssByAge };
enum TMeasBaseTop { mtbBase, mtbTop };
enum TMeasMarginsLR { mmlrLeft, mmlrRight };
enum TPorog { prgUpper, prgMiddle, prgLower };
// Numeric limit-test settings of a measurement, in handler order.
enum TLimDoubleParams { ldpUpLim, ldpLoLim, ldpCentrVal, ldpDDev, ldpDUserDef, ldpDUserPerc };
// Selector limit-test settings of a measurement, in handler order.
enum TLimRadioParams { lrpLimMd, lrpCentrMd, lrpDeltaMd, lrpFailWhen, lrpNotFound };
// Per function "TrendMeas".
enum TTrend { ttPeriod, ttFrequency, ttPosWidth, ttNegWidth, ttRiseTime, ttFallTime, ttPosDutyCycle, ttNegDutyCycle };
// Operation code of a math function (the grouped selectors map onto it).
enum TOperations {
    t2oAdd, t2oSubtr, t2oMult, t2oDiv, t2oCommon, t2oRtOfSum2, t2oCorrelat, t2oConv, t2oLastEmpty,
    t4oAND, t4oNAND, t4oOR, t4oNOR, t4oXOR, t4oNXOR, t4oLastEmpty,
    t1oAbs, t1oInvert, t1oRescale, t1oArg_1, t1oCube, t1oPower, t1oSquare, t1oSqRt, t1oCeil, t1oFix, t1oFloor,
    t1oRound, t1oDiff, t1oIntegr, t1oExp, t1oExp10, t1oExpA, t1oLn, t1oLg, t1oLogA, t1oSin, t1oASin, t1oCos,
    t1oACos, t1oTan, t1oATan, t1oCotan, t1oACotan, t1oSinH, t1oCosH, t1oTanH, t1oCotanH, t1oFftCompl, t1oIFFT,
    t1oFftMagn, t1oFftPhase, t1oFftReal, t1oFftIm, t1oGroopDelay, t1oNOT, t1oLinInterp, t1oSinXInterp, t1oTrend,
    t1oSmooth, t1oAutocorrTempHistogram, t1oADC_BranchDefect, t1oHisticon, t1oTrack, t1oAdditionNorm,
    t1oAdditionLowJit, t3o_LowJitter, tFormulaEditor
};
// What a complex waveform shows: per function "ComplexScale", and "Wfm:Complex".
enum TSpectrScale { csMagnitude, csPhase, csReal, csImaginary };
enum TZoomZoneWitnNoneAndEnd { tzzNone, tzz1, tzz2, tzz3, tzz4, tzzEnd };
// "Hist:Axis".
enum THistAxis { haOff, haVertic, haHoriz };
// "Eye:Measure".
enum TTypeOfEYE_w_Off { eyeOff, eyeNRZ, eyeRZ, eyePAM4 };
enum TEye_ParamsGroup { eyeAxisX, eyeAxisY, eyeOptic };
// "SHADOW:LowJitter:FullMode"; "LowJitter:Mode" offers the first three.
enum TLowJitterModeAll { ljmOff, ljmFreeRun, ljmTriggered, ljmFreeCal, ljmTrigCal, ljmTrigMeasFi0 };
// "LowJitter:FreqMode".
enum TLJFreqMode_Presc { ljfpManual, ljfpAutoCh4, ljfpPrescAuto };
// "TDR:Mode".
enum TReflectMode { trmdOff, trmdTDR, trmdTDT };
// "TDR:DUT".
enum TDevUnderTest { dutSingle, dutDiffer, dutCommon };
// Per channel "TDR:<channel>:Destination".
enum TStimulus { tstmG1, tstmG2, tstmOff };
// "TDR:Source" (the normalized traces are F1 and F2).
enum TTdrMeasSource { tmsCh1, tmsCh2, tmsF1, tmsF2 };
enum TAdjBranches { tajbr1, tajbr2, tajbr3, tajbr4, tajbr5, tajbr6, tajbr7, tajbr8 };
// Per channel "GSS:<channel>:Generator".
enum T_GSS_GeneratorWOff { gssA, gssB, gssC, gssD, gssE, gssOff };

// The signal source a handler belongs to, by the first source name (in index
// order Ch1..Ch4, F1..F4, M1..M4, XY, DB, Hist, Const, None) found anywhere
// in its upper-cased command path; none found is an assertion.
int SourceIndexOfHandler(const TAppleHandler* Handler);
// The same limited to channels, functions and memories (0..11).
int ChannelOrMathIndexOfHandler(const TAppleHandler* Handler);
// The same limited to functions and memories (4..11).
int MathIndexOfHandler(const TAppleHandler* Handler);

// Hooks of the instrument resend routine; nothing depends on them.
bool FalseHandlersHook();
void NoOpHandlersHook();
