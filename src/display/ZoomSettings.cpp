/*
 * Answers what the zoom zones are set to and how they share the zoom screens. Settings are read
 * from the handlers in ZoomState, while the number of zones comes from GetNumberOfZoomZones; a
 * setting whose handler does not exist yet reads as a neutral value, such as factor 1 or
 * horizontal position 50. The screen queries work from that count and the Display setting, with
 * the zones in use running without gaps from 1 to the count.
 */
#include "display/ZoomSettings.h"

#include <algorithm>

#include "display/DisplaySettings.h"
#include "framework/CommandTree.h"
#include "framework/EditHandlers.h"
#include "framework/OtherHandlers.h"
#include "framework/SelectorHandlers.h"
#include "platform/Errors.h"
#include "waveforms/DisplayHooks.h"

namespace {
void CheckSource(int source)
{
    if (source < 0 || source >= kZoomSignals) throw ERangeError();
}

int Count() { return GetNumberOfZoomZones(); }
} // namespace

void CheckZoomZone(int zone, int line)
{
    if (zone < 1 || zone > kZones)
        throw EAssertionFailed(QStringLiteral("Assertion failure"), "ZoomZones", line);
}

TZoomState& ZoomState()
{
    // The reset below assigns to this same object, so references handed out earlier stay valid but
    // then see an empty state with Created false.
    static TZoomState z;
    // References into a tree that is gone are forgotten.
    if (z.Created && z.Generation != RootTreeGeneration()) {
        z = TZoomState();
        SetNumberOfZoomZones(0);
    }
    return z;
}

// The window is 100 / factor percent wide, so half of that comes off its centre, and 10 percent
// make a division: position 60 at factor 5 gives (60 - 10) / 10 = 5 divisions.
double CalcDisplayLevelOffset(double position, double factor) { return (position - 50.0 / factor) / 10.0; }

double GetZoomHorFactor(int zone)
{
    CheckZoomZone(zone, 1);
    const auto* h = ZoomState().HorFactor[size_t(zone)];
    return h ? h->GetValueForProgram() : 1.0;
}

double GetZoomHorPosition(int zone)
{
    CheckZoomZone(zone, 2);
    const auto* h = ZoomState().HorPosition[size_t(zone)];
    return h ? h->GetValueForProgram() : 50.0;
}

double GetZoomVertFactor(int zone, int source)
{
    CheckZoomZone(zone, 3);
    CheckSource(source);
    const auto* h = ZoomState().VertFactor[size_t(zone)][size_t(source)];
    return h ? h->GetValueForProgram() : 1.0;
}

QString ZoomVertPositionPath(int zone, int source)
{
    if (source < 0 || source >= kZoomSignals) return QString();
    return QStringLiteral("Zoom%1:").arg(zone) + DisplaySourceName(source) + QStringLiteral(":VertPosition");
}

double GetZoomVertPosition(int zone, int source)
{
    CheckZoomZone(zone, 4);
    CheckSource(source);
    const auto* h = ZoomState().VertPosition[size_t(zone)][size_t(source)];
    return h ? h->GetValueForProgram() : 0.0;
}

double GetZoomLeftEdge(int zone) { return CalcDisplayLevelOffset(GetZoomHorPosition(zone), GetZoomHorFactor(zone)); }

int GetZoomZoneSource(int zone)
{
    CheckZoomZone(zone, 5);
    const auto* h = ZoomState().Source[size_t(zone)];
    return h ? std::clamp(h->GetValueForProgram(), 0, kZoomSignals - 1) : 0;
}

int GetZoomZoneCount() { return Count(); }
int GetNextZoomZone() { return std::min(Count() + 1, kZones); }
bool IsZoomZoneActive(int zone) { return zone >= 1 && zone <= Count(); }

// Three or more zones count as combined whatever Display says, since two screens must then hold
// them all.
bool AreZoomZonesCombined()
{
    const TZoomState& z = ZoomState();
    const bool separate = z.Display && z.Display->GetValueForProgram() == 1;
    return !(Count() <= 2 && separate);
}

int GetZoomScreenCount()
{
    const int n = Count();
    if (n == 0) return 0;
    if (n == 1) return 1;
    if (n == 2) return AreZoomZonesCombined() ? 1 : 2;
    return 2;
}

int GetFirstZoneOfZoomScreen(int screen)
{
    KASSERT(screen >= 1 && screen <= GetZoomScreenCount(), QStringLiteral("Assertion failure"));
    if (screen == 1) return 1;
    // Two screens for two zones means they are separated, so the second screen begins at zone 2;
    // with three or four zones it begins at zone 3.
    return Count() == 2 ? 2 : 3;
}

int GetLastZoneOfZoomScreen(int screen)
{
    KASSERT(screen >= 1 && screen <= GetZoomScreenCount(), QStringLiteral("Assertion failure"));
    if (screen == 2) return Count();
    return Count() >= 2 && AreZoomZonesCombined() ? 2 : 1;
}

bool IsSecondZoneOfZoomScreen(int zone)
{
    if (zone == 4) return true;
    return zone == 2 && AreZoomZonesCombined();
}

QString GetZoomSideMenuPrefix(bool right)
{
    return right ? QStringLiteral("Shadow:ZoomsRight:") : QStringLiteral("Shadow:ZoomsLeft:");
}

int GetZoomZoneOfHandlerPath(const QString& path)
{
    for (int n = 1; n <= kZones; ++n)
        if (path.contains(QStringLiteral("Zoom%1:").arg(n), Qt::CaseInsensitive)) return n;
    return 1;
}
