#pragma once
// The zoom zone settings as the screens and the painting read them: the
// handlers of the "Zooms:" and "Zoom<n>:" commands (display/ZoomZones.cpp
// makes them and acts on their changes) and the zone geometry they give.
// Zones 1..4, sources 0..11 (Ch1..M4); positions in percent of the main
// screen's width or in divisions, as each reading says.
#include <QString>
#include <array>

class TIntEditApplHandler;
class TRadioSwApplHandler;
class TSideCommandAppleHandler;
class TDoubleEditApplHandler;
class TSourceApplHandler;

inline constexpr int kZones = 4;
inline constexpr int kZoomSignals = 12;  // Ch1..M4

// The handlers of the zoom commands and the zones' own state, set while the
// command tree is built.
struct TZoomState {
    TIntEditApplHandler* Count = nullptr;
    std::array<TRadioSwApplHandler*, 2> ActiveZoom{};
    TSideCommandAppleHandler* AddZone = nullptr;
    TSideCommandAppleHandler* DelAllZones = nullptr;
    std::array<TSideCommandAppleHandler*, kZones + 1> DelZone{};
    std::array<TDoubleEditApplHandler*, kZones + 1> HorFactor{};
    std::array<TDoubleEditApplHandler*, kZones + 1> HorPosition{};
    std::array<TSourceApplHandler*, kZones + 1> Source{};
    std::array<std::array<TDoubleEditApplHandler*, kZoomSignals>, kZones + 1> VertFactor{};
    std::array<std::array<TDoubleEditApplHandler*, kZoomSignals>, kZones + 1> VertPosition{};
    TRadioSwApplHandler* MainSignalZone = nullptr;
    TRadioSwApplHandler* Display = nullptr;
    bool Created = false;           // the zone counter exists
    std::array<bool, kZones + 1> FrameRequest{};
    int PendingDeletion = 0;
    bool DefaultsMark = false;
    bool InCountAction = false;
    int Generation = -1;  // the tree the references belong to
};
TZoomState& ZoomState();

// ---- settings of zone 1..4 (source 0..11) -------------------------------------------------
double GetZoomHorFactor(int zone);
double GetZoomHorPosition(int zone);  // percent
double GetZoomVertFactor(int zone, int source);
double GetZoomVertPosition(int zone, int source);  // divisions
// "Zoom<zone>:<source>:VertPosition" with the source's fixed name (Ch1..M4),
// whatever the language calls it.
QString ZoomVertPositionPath(int zone, int source);
// Left edge of the zone window on the main screen, in divisions.
double GetZoomLeftEdge(int zone);
int GetZoomZoneSource(int zone);

// ---- zones and zoom screens ------------------------------------------------------------------
int GetZoomZoneCount();
// The zone a new one would get (the count + 1, at most 4).
int GetNextZoomZone();
bool IsZoomZoneActive(int zone);
int GetZoomScreenCount();
int GetFirstZoneOfZoomScreen(int screen);
int GetLastZoneOfZoomScreen(int screen);
// Zones 1 and 2 share the first zoom screen, unless "Zooms:Display" separates
// them while at most two zones are in use.
bool AreZoomZonesCombined();
// The zone shares its zoom screen with a lower zone (drawn in the zoom colour).
bool IsSecondZoneOfZoomScreen(int zone);
// "Shadow:ZoomsLeft:" or "Shadow:ZoomsRight:".
QString GetZoomSideMenuPrefix(bool right);
// The zone of a zoom handler, from its command path (1 when it names none).
int GetZoomZoneOfHandlerPath(const QString& path);

// Throws the assertion failure for a zone outside 1..4 (line tells the caller).
void CheckZoomZone(int zone, int line);
// Left edge in divisions of a zoom window at a position (percent) and factor.
double CalcDisplayLevelOffset(double position, double factor);
