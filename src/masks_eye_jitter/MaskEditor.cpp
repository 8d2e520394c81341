// The mask editor: selecting, dragging, inserting and deleting vertices and
// polygons of the current mask with the mouse, and entering new polygons
// vertex by vertex. It works on the polygons while no raster exists.
#include <algorithm>
#include <cmath>

#include "masks_eye_jitter/CurrentMask.h"
#include "common/Rounding.h"
#include "masks_eye_jitter/MaskCommands.h"
#include "masks_eye_jitter/MaskLayers.h"
#include "masks_eye_jitter/MaskRaster.h"

namespace {

// How near (quanta) a click must be to a vertex to take it.
constexpr int kVertexHitX = 30;
// Both limits still count as a hit, so a click 30 across and 12 down from a vertex takes it, while
// 31 across misses.
constexpr int kVertexHitY = 12;
// A click this near the first vertex closes a polygon being entered.
constexpr int kCloseX = 40;
// Unlike the hit box above, these limits are exclusive: 39 across and 15 down closes the polygon,
// 40 across adds a vertex.
constexpr int kCloseY = 16;

// The vertex arrays hold exactly the vertices while editing.
void Normalize(TMaskPolyRec& p)
{
    // nOfVertex decides: surplus elements are cut and missing ones become zero. Afterwards every
    // index below nOfVertex is valid in both arrays, which the loops and the insert and erase
    // calls rely on.
    p.MX.resize(p.nOfVertex);
    p.MY.resize(p.nOfVertex);
}

// Even-odd test: counts the edges crossed by a line running from the point towards larger x, and
// an odd count means inside. In a square from 0 to 10 the point (5, 5) has only the edge at x = 10
// on that side, so it is inside. Concave outlines work too, and an empty polygon contains nothing.
bool InsidePolygon(const TMaskPolyRec& p, double x, double y)
{
    bool in = false;
    const int n = p.nOfVertex;
    for (int i = 0, j = n - 1; i < n; j = i++) {
        const double xi = p.MX[size_t(i)], yi = p.MY[size_t(i)], xj = p.MX[size_t(j)], yj = p.MY[size_t(j)];
        // The first condition also guards the division: it holds only when yi and yj differ, so
        // horizontal edges are skipped.
        if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi)
            in = !in;
    }
    return in;
}

} // namespace

void TCurrentMask::SetEditindMode(bool On)
{
    if (On) {
        // The raster goes before any vertex can change; it is built again from the edited polygons
        // on leaving the mode.
        FreeMaskImage();
        FEditindMode = true;
        for (int i = 0; i < FQuantityOfPolyGons; ++i)
            Normalize(FPolygons[size_t(i)]);
        FSelectedPoly = -1;
        FSelectedVertex = -1;
        FEnteringPolygonMode = false;
        FEnteringPolygonBegin = false;
        FDraggingPoly = FDraggingVertex = false;
        DisplayEditMask();
        return;
    }
    // Must come first: it needs the selection to find the unfinished polygon, and deleting that
    // polygon calls DisplayEditMask, so the edit layer can only be destroyed afterwards.
    CheckAndCloseOrDeleteLastEnteringPolygon();
    FEditindMode = false;
    FDraggingPoly = FDraggingVertex = false;
    FSelectedPoly = -1;
    FSelectedVertex = -1;
    DestroyMaskEditLayer();
    if (FQuantityOfPolyGons > 0)
        BuildRasterAndShow();
}

// Only ends a drag. Passing true does nothing, because MouseDoun alone decides whether a polygon
// or a vertex is dragged.
void TCurrentMask::SetDragging(bool On)
{
    if (!On)
        FDraggingPoly = FDraggingVertex = false;
}

// Vertex -1 with a valid Polygon means the body was hit; both -1 means a miss.
void TCurrentMask::FindPolygonAndVertexAt(int X, int Y, int& Polygon, int& Vertex) const
{
    Polygon = -1;
    Vertex = -1;
    // The selected polygon's vertices take precedence, then any vertex, then a polygon's body.
    auto vertexOf = [&](int n) {
        const TMaskPolyRec& p = FPolygons[size_t(n)];
        // The first vertex within reach wins, not the nearest one.
        for (int v = 0; v < p.nOfVertex; ++v)
            if (std::abs(p.MX[size_t(v)] - X) <= kVertexHitX && std::abs(p.MY[size_t(v)] - Y) <= kVertexHitY)
                return v;
        return -1;
    };
    if (FSelectedPoly >= 0 && FSelectedPoly < FQuantityOfPolyGons) {
        const int v = vertexOf(FSelectedPoly);
        // The selected polygon's body also ends the search, so a click inside it never reaches
        // another polygon lying over it.
        if (v >= 0 || InsidePolygon(FPolygons[size_t(FSelectedPoly)], X, Y)) {
            Polygon = FSelectedPoly;
            Vertex = v;
            return;
        }
    }
    for (int n = 0; n < FQuantityOfPolyGons; ++n) {
        const int v = vertexOf(n);
        if (v >= 0) {
            Polygon = n;
            Vertex = v;
            return;
        }
    }
    for (int n = 0; n < FQuantityOfPolyGons; ++n)
        if (InsidePolygon(FPolygons[size_t(n)], X, Y)) {
            Polygon = n;
            return;
        }
}

void TCurrentMask::EditorLeftButtonDown(int X, int Y)
{
    if (!FEditindMode || !IsMaskEditSourceDrawable())
        return;
    if (FEnteringPolygonMode) {
        AddVertexToEnteringPolygon(X, Y);
        return;
    }
    int n = -1, v = -1;
    FindPolygonAndVertexAt(X, Y, n, v);
    // MouseDoun takes y before x.
    MouseDoun(n, v, Y, X);
}

void TCurrentMask::EditorRightButtonDown()
{
    if (FEditindMode)
        CheckAndCloseOrDeleteLastEnteringPolygon();
}

void TCurrentMask::EditorMouseMove(int X, int Y)
{
    if (FEditindMode && (GetDragging() || GetEnteringPolygonBegin()))
        MouseMove(X, Y);
}

// Entering a polygon goes on after the button is released, since its rubber vertex follows the
// mouse without a drag flag.
void TCurrentMask::EditorButtonUp()
{
    SetDragging(false);
}

// Selection goes in steps. The first click on a polygon selects only the polygon, even when it
// hits a vertex. A further click on a vertex selects it, and another on the same vertex starts
// dragging it. A click on the body drags the polygon if no vertex is selected, otherwise it just
// drops the vertex selection.
void TCurrentMask::MouseDoun(int n, int v, int y, int x)
{
    if (n >= 0 && n == FSelectedPoly) {
        bool drag = false;
        if (v == -1) {
            if (FSelectedVertex == -1) {
                FDraggingPoly = true;
                drag = true;
            } else {
                FSelectedVertex = -1;
                RepaintSelectedPolygon();
            }
        } else if (v == FSelectedVertex) {
            FDraggingVertex = true;
            drag = true;
        } else {
            FSelectedVertex = v;
            RepaintSelectedPolygon();
        }
        if (drag) {
            MMouseDownX = x;
            MMouseDownY = y;
        }
    } else {
        if (FSelectedPoly >= 0) {
            const int old = FSelectedPoly;
            FSelectedPoly = -1;
            FSelectedVertex = -1;
            RepaintPolygon(old);
        }
        // A click on empty ground arrives with n = -1 and leaves nothing selected.
        if (n >= 0 && n < FQuantityOfPolyGons) {
            FSelectedPoly = n;
            FSelectedVertex = -1;
            RepaintSelectedPolygon();
        }
    }
    UpdateMaskEditCommands();
}

void TCurrentMask::MouseMove(int x, int y)
{
    if (FSelectedPoly < 0 || FSelectedPoly >= FQuantityOfPolyGons)
        return;
    TMaskPolyRec& p = FPolygons[size_t(FSelectedPoly)];
    int dx = x - MMouseDownX, dy = y - MMouseDownY;
    // The rubber vertex of a polygon being entered takes this branch too, as it is the selected
    // vertex.
    if ((FDraggingVertex || GetEnteringPolygonBegin()) && FSelectedVertex >= 0 && FSelectedVertex < p.nOfVertex) {
        double& vx = p.MX[size_t(FSelectedVertex)];
        double& vy = p.MY[size_t(FSelectedVertex)];
        vx = std::clamp(vx + dx, 0.0, 4000.0);
        vy = std::clamp(vy + dy, 0.0, 1024.0);
    } else if (FDraggingPoly && p.nOfVertex > 0) {
        int minX = 4000, maxX = 0, minY = 1024, maxY = 0;
        for (int k = 0; k < p.nOfVertex; ++k) {
            const int rx = NearestInt(p.MX[size_t(k)]), ry = NearestInt(p.MY[size_t(k)]);
            minX = std::min(minX, rx);
            maxX = std::max(maxX, rx);
            minY = std::min(minY, ry);
            maxY = std::max(maxY, ry);
        }
        // The polygon stays inside the screen.
        dx = std::clamp(dx, -minX, 4000 - maxX);
        // Limiting the common shift instead of each vertex keeps the shape: with maxY = 1000 a dy
        // of 50 becomes 24 for all vertices.
        dy = std::clamp(dy, -minY, 1024 - maxY);
        for (int k = 0; k < p.nOfVertex; ++k) {
            p.MX[size_t(k)] += dx;
            p.MY[size_t(k)] += dy;
        }
    } else {
        return;
    }
    RepaintSelectedPolygon();
    // The next move is measured from here, even if the clamp held the shape back.
    MMouseDownX = x;
    MMouseDownY = y;
}

void TCurrentMask::BeginEnteringNewPolygon()
{
    CheckAndCloseOrDeleteLastEnteringPolygon();
    if (FSelectedPoly >= FQuantityOfPolyGons)
        FSelectedPoly = -1;
    if (FSelectedPoly >= 0) {
        const int old = FSelectedPoly;
        FSelectedPoly = -1;
        FSelectedVertex = -1;
        RepaintPolygon(old);
    }
    // A ninth polygon cannot be begun.
    if (FQuantityOfPolyGons >= 8) {
        UpdateMaskEditCommands();
        return;
    }
    // No polygon exists yet; the first click creates it in AddVertexToEnteringPolygon.
    FEnteringPolygonMode = true;
    FEnteringPolygonBegin = false;
    UpdateMaskEditCommands();
}

void TCurrentMask::AddVertexToEnteringPolygon(int X, int Y)
{
    if (!FEnteringPolygonMode)
        return;
    X = std::clamp(X, 0, 4000);
    Y = std::clamp(Y, 0, 1024);
    if (!FEnteringPolygonBegin) {
        if (FQuantityOfPolyGons >= 8)
            return;
        const int n = FQuantityOfPolyGons;
        TMaskPolyRec& p = FPolygons[size_t(n)];
        p = TMaskPolyRec();
        // Vertex 0 is fixed by the click, vertex 1 is the rubber vertex that MouseMove carries
        // along.
        p.nOfVertex = 2;
        p.MX = {double(X), double(X)};
        p.MY = {double(Y), double(Y)};
        FEnteringPolygonBegin = true;
        SetQuantityOfPolyGons(n + 1);
        if (FKindOfMask == komNone)
            FKindOfMask = komUserMask;
        FSelectedPoly = n;
        FSelectedVertex = 1;
    } else {
        if (FSelectedPoly < 0 || FSelectedPoly >= FQuantityOfPolyGons)
            return;
        TMaskPolyRec& p = FPolygons[size_t(FSelectedPoly)];
        // The closing click adds no vertex of its own.
        if (std::abs(X - p.MX[0]) < kCloseX && std::abs(Y - p.MY[0]) < kCloseY) {
            CheckAndCloseOrDeleteLastEnteringPolygon();
            return;
        }
        // The former rubber vertex stays where the mouse left it, and the new last one takes over
        // its role.
        p.MX.push_back(X);
        p.MY.push_back(Y);
        ++p.nOfVertex;
        FSelectedVertex = p.nOfVertex - 1;
    }
    MMouseDownX = X;
    MMouseDownY = Y;
    RepaintSelectedPolygon();
    UpdateMaskEditCommands();
}

void TCurrentMask::CheckAndCloseOrDeleteLastEnteringPolygon()
{
    if (!GetEnteringPolygonBegin() || FSelectedPoly < 0 || FSelectedPoly >= FQuantityOfPolyGons) {
        FEnteringPolygonMode = false;
        FEnteringPolygonBegin = false;
        UpdateMaskEditCommands();
        return;
    }
    // Cleared before the deletion, so that the command update inside it already sees the entry as
    // finished.
    FEnteringPolygonMode = false;
    FEnteringPolygonBegin = false;
    // The count includes the rubber vertex: 4 leaves a triangle, while 3 would leave only two
    // corners, so the whole polygon is dropped.
    if (FPolygons[size_t(FSelectedPoly)].nOfVertex > 3) {
        // The rubber vertex that followed the mouse goes.
        FSelectedVertex = FPolygons[size_t(FSelectedPoly)].nOfVertex - 1;
        DelSelectedVertex();
    } else {
        DelSelectedPolygon();
    }
    UpdateMaskEditCommands();
}

void TCurrentMask::AddVertexAfterSelected()
{
    if (FSelectedPoly < 0 || FSelectedPoly >= FQuantityOfPolyGons)
        return;
    TMaskPolyRec& p = FPolygons[size_t(FSelectedPoly)];
    if (FSelectedVertex < 0 || FSelectedVertex >= p.nOfVertex)
        return;
    // After the last vertex comes the first: with 4 vertices and a = 3, b is 0 and the midpoint is
    // appended at index 4.
    const int a = FSelectedVertex, b = (a + 1) % p.nOfVertex;
    const double x = (p.MX[size_t(a)] + p.MX[size_t(b)]) / 2, y = (p.MY[size_t(a)] + p.MY[size_t(b)]) / 2;
    p.MX.insert(p.MX.begin() + a + 1, x);
    p.MY.insert(p.MY.begin() + a + 1, y);
    ++p.nOfVertex;
    FSelectedVertex = a + 1;
    RepaintSelectedPolygon();
    UpdateMaskEditCommands();
}

void TCurrentMask::DelSelectedVertex()
{
    if (FSelectedPoly < 0 || FSelectedPoly >= FQuantityOfPolyGons)
        return;
    TMaskPolyRec& p = FPolygons[size_t(FSelectedPoly)];
    if (FSelectedVertex < 0 || FSelectedVertex >= p.nOfVertex)
        return;
    p.MX.erase(p.MX.begin() + FSelectedVertex);
    p.MY.erase(p.MY.begin() + FSelectedVertex);
    --p.nOfVertex;
    // The selection passes to the following vertex, which has moved into this index; after the
    // last one it wraps to 0.
    if (FSelectedVertex >= p.nOfVertex)
        FSelectedVertex = 0;
    // Fewer than three vertices enclose no area, so the polygon goes too, and DelSelectedPolygon
    // does the redrawing.
    if (p.nOfVertex < 3) {
        DelSelectedPolygon();
        return;
    }
    RepaintSelectedPolygon();
    UpdateMaskEditCommands();
}

void TCurrentMask::DelSelectedPolygon()
{
    DestroyMaskEditLayer();
    // Kept across RemovePolygon and put back only if polygons remain.
    const TKindOfMask kind = FKindOfMask;
    RemovePolygon(FSelectedPoly);
    // An edited mask stays a user mask while it has polygons.
    if (FQuantityOfPolyGons > 0)
        FKindOfMask = kind;
    FEnteringPolygonMode = false;
    FEnteringPolygonBegin = false;
    FDraggingVertex = false;
    FSelectedPoly = -1;
    FSelectedVertex = -1;
    DisplayEditMask();
    UpdateMaskEditCommands();
}
