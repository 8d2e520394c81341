#pragma once
// Measurement fixture: the twelve signal objects, the source registry and the
// measurement state, with helpers that load constructed waveforms.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "framework/PageControl.h"
#include "measurements/MeasAlgorithms.h"
#include "measurements/MeasCycle.h"
#include "measurements/MeasLevels.h"
#include "measurements/MeasParams.h"
#include "measurements/MeasurementServices.h"
#include "waveforms/SignalObj.h"
#include "waveforms/SignalSources.h"

namespace meastest {

inline constexpr double kUndef = kAbsentPoint;
inline constexpr double kDt = 1e-9;

class MeasFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitSignalObjects();
        InitSignalSources();
        InitMeasurements();
        // The measurement area of a window with its Measure page open.
        FArea = new TMyPageControl();
        FArea->resize(800, 200);
        SetResultAreaPageControl(FArea);
        OpenMeasAreaPage(mrtMeas);
    }
    void TearDown() override
    {
        SetResultAreaPageControl(nullptr);
        delete FArea;
        FArea = nullptr;
        FinalizeMeasurements();
        FinalizeSignalSources();
        FinalizeSignalObjects();
    }

    TMyPageControl* FArea = nullptr;

public:
    static TBottomPage* MeasPage() { return GetMeasAreaPage(mrtMeas); }
    // Text of a cell of the Measure page (empty when the line is missing).
    static QString Cell(int line, int column = 1)
    {
        TBottomPage* p = MeasPage();
        return p && p->LineExists(line) ? p->GetCellValue(line, column) : QString();
    }

    // Loads values into source Ch: one point per kDt from time 0, the whole
    // record over the 4000 horizontal quanta, the given vertical scale.
    static void Load(int Ch, const std::vector<double>& v, double voltsPerDiv = 0.25, double middle = 0.5)
    {
        TSignalObj& s = SignalObj(Ch);
        const int n = int(v.size());
        s.SetKolPointsAbs(n);
        s.SetArgNaTchkMain(kDt);
        s.SetKSecToAux(1);
        s.SetFactFirstPointTime(0);
        s.SetTime_LeftScreen_Main(0);
        s.SetTimeFreq_ToDiv(n * kDt / 10);
        s.SetVoltNaDelenieAbs(voltsPerDiv);
        s.SetVerticalZoom(1);
        s.SetMiddle_Y_Value(middle);
        s.SetVerticalPosition(0);
        s.SetSpectrum(false);
        s.Set_Non_TDR_OsnEdinicaY(QStringLiteral("V"));
        s.SetDimens_X_Auxiliary(QStringLiteral("s"));
        for (int i = 0; i < n; ++i) s.SetReAbs(i, v[size_t(i)]);
        SignalSources().FEnablity[Ch] = true;
    }

    static std::vector<double> Make(int n, const std::function<double(int)>& f)
    {
        std::vector<double> v(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) v[size_t(i)] = f(i);
        return v;
    }

    // Pulse train: low 0 V for 20 points, then per 200-point period a 25-point
    // rising ramp, 35 points at 1 V (one point of 1.2 V five points in), a
    // 25-point falling ramp, and 115 points at 0 V (one point of -0.1 V five
    // points in). Crossings of 50 %: rising at 32.5 + 200 k, falling at
    // 92.5 + 200 k; 10-90 % rise and fall take 20 points.
    static double Pulse(int i, bool spikes = true)
    {
        if (i < 20) return 0;
        const int k = (i - 20) % 200;
        if (k <= 25) return k / 25.0;
        if (k < 60) return (spikes && k == 30) ? 1.2 : 1.0;
        if (k <= 85) return 1.0 - (k - 60) / 25.0;
        return (spikes && k == 90) ? -0.1 : 0.0;
    }

    // Measures entry (group, number) of source Ch after a full measurement of
    // every loaded source.
    static double Measure(int Ch, int group, int number, QString* unit = nullptr, bool* mixed = nullptr)
    {
        AddMeasParameter(Ch, group, number);
        for (int s = 0; s < kMeasSourceCount; ++s)
            if (SignalSources().FEnablity[s]) MeasureSource(s, 3);
        int index = -1;
        for (int i = 0; i < MeasList().Count(); ++i) {
            const TParameterOfMeas* p = MeasList().GetParams(i);
            if (p->FIstoch == Ch && p->FParamsGroup == group && p->FParamsNumber == number) index = i;
        }
        EXPECT_GE(index, 0);
        double value;
        QString u;
        bool m;
        MeasureParameter(index, value, u, m);
        if (unit) *unit = u;
        if (mixed) *mixed = m;
        RemoveMeasParameter(Ch, group, number);
        return value;
    }
};

} // namespace meastest
