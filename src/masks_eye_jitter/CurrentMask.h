#pragma once
// The one mask in use: its polygons in screen quanta, how it was made and the
// scales it was drawn for. Every change outside the editor rebuilds the raster.
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <vector>

enum TKindOfMask { komNone, komStdEye, komStdPulse, komAutoMask, komUserMask };
enum TTypeOfMargins { tomNone, tomSquare, tomHexagon, tomPolar, tomQ310, tomQ310NoneMargins };
enum TMaskCreateAs { mcaStd, mcaAuto, mcaEdit };

struct TMaskPolyRec {
    uint16_t nOfVertex = 0;
    std::vector<double> MX, MY;
};

// A vertex as read from a mask file (x, y in the file's units; MAX and MIN are
// +-1,000,000).
struct TMaskFileVertex {
    double X = 0;
    double Y = 0;
};

class TCurrentMask {
public:
    bool FEditindMode = false;
    int FMask_MasterSignal = 0;
    double FBitPeriod = 0;
    double FRazv = 0;
    uint16_t Fx0 = 0;
    double FVoltDiv = 0;
    double FVolt128 = 0;
    TKindOfMask FKindOfMask = komNone;
    int32_t FStandardIndex = 0;
    int32_t FMskIndex = 0;
    QString FStdMskName;
    int32_t FMaskMargins = 0;
    TTypeOfMargins FMarginsType = tomNone;
    uint8_t FQuantityOfPolyGons = 0;
    uint8_t FQuantityOfMarginsPoly = 0;
    std::array<TMaskPolyRec, 8> FPolygons;
    int32_t FSelectedPoly = -1;
    int32_t FSelectedVertex = -1;
    bool FDraggingPoly = false;
    bool FDraggingVertex = false;
    int32_t MMouseDownX = 0;
    int32_t MMouseDownY = 0;
    bool FEnteringPolygonMode = false;
    bool FEnteringPolygonBegin = false;

    // ---- the mask editor (positions in quanta: X 0..4000, Y 0..1024) ----
    // Entering editing frees the raster; leaving it builds the raster from the
    // remaining polygons (none: no raster).
    void SetEditindMode(bool On);
    bool GetDragging() const { return FDraggingPoly || FDraggingVertex; }
    void SetDragging(bool On);
    bool GetEnteringPolygonBegin() const { return FEnteringPolygonMode && FEnteringPolygonBegin; }
    // Mouse routing from the screen of the compared source.
    void EditorLeftButtonDown(int X, int Y);
    void EditorRightButtonDown();
    void EditorMouseMove(int X, int Y);
    void EditorButtonUp();
    // Polygon n and vertex v under the mouse (-1 none).
    void MouseDoun(int n, int v, int y, int x);
    void MouseMove(int x, int y);
    // The polygon (and vertex) under a screen position, -1 for none.
    void FindPolygonAndVertexAt(int X, int Y, int& Polygon, int& Vertex) const;
    void BeginEnteringNewPolygon();
    void AddVertexToEnteringPolygon(int X, int Y);
    void CheckAndCloseOrDeleteLastEnteringPolygon();
    void AddVertexAfterSelected();
    void DelSelectedVertex();
    void DelSelectedPolygon();

    void SetQuantityOfPolyGons(int Value);
    void SetMaskMargins(int Value);
    void SetMask_MasterSignal(int Value);
    void SetStandardIndex(int Value);
    void SetMskIndex(int Value);
    bool StandardMaskAtTheScreen() const { return FKindOfMask == komStdEye || FKindOfMask == komStdPulse; }
    // A mask is defined while it has polygons, whether its test is on or off
    // (switching the test off keeps the mask).
    bool MaskDefined() const { return FQuantityOfPolyGons > 0; }
    void SetInitValueOfCurrentMask();
    // Switches the test off, frees the raster and empties the mask.
    void DestroyMask(bool WithoutUpdateScreen = false);
    // Adds every mask polygon and then every margin polygon to the raster.
    void BuildMaskImage();
    // Creates the raster with the margins flags, fills it and shows the mask layer.
    void BuildRasterAndShow();
    // Places polygon n (1-based) read from a mask file on the screen; M is
    // the margins value (0 gives the mask polygon, else margin polygon n).
    void SetPolygonFromMaskUnits(int n, const std::vector<TMaskFileVertex>& V, int M, int count);
    // Removes polygon p (-1 does nothing); the following ones move down.
    void RemovePolygon(int p);
    // User mask kind without margins.
    void SetUserMaskKind();

    // The whole mask as the comma text of Name=Value items, and back.
    QString ToText() const;
    // Erases the mask in force and applies Text. A number that does not
    // convert raises EConvertError (the mask stays erased).
    void FromText(const QString& Text);

    // Automatic mask from a column profile P[0..4000] (screen Y per column,
    // 1..1023): a polygon below the trace and one above it.
    void BuildAutoMaskFromProfile(const std::vector<int>& P, int dX, int dY);
};

TCurrentMask& CurrentMask();
void InitCurrentMask();
void FinalizeCurrentMask();

// Text of one polygon: "x,y_" per vertex; and back (at most 1001 pairs).
QString MaskPolygonToText(const TMaskPolyRec& p);
void MaskPolygonFromText(const QString& Text, TMaskPolyRec& p);

// Splits and joins the comma text of the framework's string lists.
QStringList SplitCommaText(const QString& Text);
QString JoinCommaText(const QStringList& Items);

// Builds the automatic mask around the displayed trace of Source; the
// distances are in divisions.
void CreateAutoMask(int Source, double DeltaXDiv, double DeltaYDiv);
// Sets channel and timebase scales to those of a standard mask (only with
// "Mask:Std:Align" on).
void SetScalesOfChannelsForCurrentMask();

// Registration routine of "NOGPIB:Mask:CurrentMask".
void RegisterCurrentMaskHandler();
// Control function of that handler.
void CurrentMaskControlFunction(QString& s, bool UndoSetup, bool WriteMode);
// Records the mask in force for undo (nothing before registration).
void RecordCurrentMaskForUndo(bool UndoSetup);
