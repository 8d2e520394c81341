#pragma once
// Remote waveform queries below "Wfm:": a client chooses the source
// ("Wfm:Source") and how a complex spectrum is read ("Wfm:Complex"), then asks
// the scales ("Wfm:Preamb?") and the values ("Wfm:Data?").
#include <QString>

class TAppleHandler;

// Registers the four commands, once, after the other features.
void RegisterWfmQueryCommands();

// The answers of the two data commands (the handlers' functions).
QString WfmDataFunction(TAppleHandler* Hnd, const QString& ins, bool Querry, int Tag);
QString WfmPreambFunction(TAppleHandler* Hnd, const QString& ins, bool Querry, int Tag);
