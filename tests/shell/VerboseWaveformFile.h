#pragma once
// A verbose waveform file as the program writes one, for tests that load a
// waveform of their own into a memory: a record starting at 0 s, its sample
// interval, the time and volts per division it is shown with, and its values,
// each given as the text of its line.
#include <QByteArray>
#include <QFile>
#include <QString>
#include <gtest/gtest.h>
#include <vector>

inline void WriteVerboseWaveformFile(const QString& path, double interval, double timePerDivision,
                                     double voltsPerDivision, const std::vector<QByteArray>& values)
{
    QByteArray t;
    const auto line = [&t](const QByteArray& s) { t += s + "\r\n"; };
    const auto number = [](double v) { return QByteArray::number(v, 'E', 17); };
    line("This is text form of saved signal");
    line("Format 4");
    line("Memory");
    line("Signal's parameters:");
    line(QByteArray::number(qlonglong(values.size())) + "        (Record Length)");
    line("Waveform");
    line("");
    line("");
    line("0.00000000000000000E+0000        (X-Value of the first point, Main unit)");
    line("s                        (Dimension of horizontal axes)");
    line("s                        (Dimension of horizontal axes)");
    line(number(interval) + "        (Sample interval, Main unit)");
    line("1.00000000000000000E+0000        (X-Axis Auxiliary coeffitient)");
    line("V                        (Dimension of vertical axes)");
    line("0.00000000000000000E+0000        (Vertical offset)");
    line("Display's parameters:");
    line("0.00000000000000000E+0000        (X-Value of left side of the screen)");
    line(number(timePerDivision) + "        (X-Value/div)");
    line(number(voltsPerDivision) + "        (Vertical Scale per division)");
    line("0.00000000000000000E+0000        (Vertical Position)");
    line("");
    line("");
    line("");
    line("(The following date points are showed in their real value)");
    for (const QByteArray& v : values) line(v);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(t), t.size());
}
