#pragma once
// A remote answer read as a number: "number blank [prefix]unit" (or the bare
// number), as the program writes values, in base units.
#include <QString>
#include <cmath>

// NaN when the answer does not start with a number.
inline double AnswerValue(const QString& answer)
{
    const QString a = answer.trimmed();
    const qsizetype blank = a.indexOf(QLatin1Char(' '));
    bool ok = false;
    double v = a.left(blank < 0 ? a.size() : blank).toDouble(&ok);
    if (!ok) return NAN;
    const QString unit = blank < 0 ? QString() : a.mid(blank + 1);
    static const struct {
        QChar p;
        double f;
    } prefixes[] = {{u'p', 1e-12}, {u'n', 1e-9}, {u'\u00B5', 1e-6}, {u'm', 1e-3}, {u'k', 1e3}, {u'M', 1e6}, {u'G', 1e9}};
    if (unit.size() > 1)
        for (const auto& x : prefixes)
            if (unit[0] == x.p) v *= x.f;
    return v;
}
