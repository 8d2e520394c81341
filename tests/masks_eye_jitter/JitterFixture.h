#pragma once
// The demo program set up for the jitter analysis: a PRBS5 on Ch1 with its
// clock on Ch2 as the trigger and the pattern lock on; waiting on the rounds
// of edge positions the analysis completes.
#include "DemoFixture.h"

#include <QImage>

#include "masks_eye_jitter/JitterAnalysis.h"
#include "masks_eye_jitter/JitterCommands.h"

class JitterFixture : public DemoFixture {
protected:
    // PRBS5 (31 bits) at 60 ns per bit on Ch1 with edges of 30 % of a bit,
    // its clock on Ch2 as the trigger, the pattern lock on 31 bits.
    static void PatternSetup(const char* jitter, const char* length = "31")
    {
        Run(":GSS:Ch1:Generator C;:GSS:Ch1:Output PRBS;:GSS:Ch2:Generator C;:GSS:Ch2:Output Clock;:Ch1:Display ON;"
            ":GSS:C:Horiz:Frequency 16.6667MEG;:GSS:C:Vert:Ch1:Amplitude 0.4;:GSS:C:Vert:Ch1:Noise 0;"
            ":GSS:C:Horiz:RelPulseRiseT 30;:GSS:C:Horiz:RelPulseFallT 30;:Trig:Analog:Source Ch2;:TB:TrigPos 50");
        Run(QStringLiteral(":GSS:C:Horiz:Jitter ") + QLatin1String(jitter));
        Run(QStringLiteral(":Trig:PattLen ") + QLatin1String(length) +
            QStringLiteral(";:INSTR:Trig:HoldoffMd Events;:INSTR:Trig:PatternLockMode Manual"));
    }
    // Until the analysis finished a round of edge positions or is gone.
    static bool WaitForRound(int rounds, int ms = testsupport::kGuardMs)
    {
        return WaitFor([rounds] {
            const TJ_Obj* o = JitterObject();
            return !o || o->Rounds() >= rounds;
        }, ms);
    }
    // Pixels of a colour word (red in the low byte) in an image.
    static int CountColour(const QImage& image, int colour)
    {
        const QRgb want = qRgb(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if ((image.pixel(x, y) & 0xFFFFFF) == (want & 0xFFFFFF)) ++n;
        return n;
    }
};
