#pragma once
// The annotations of a measured parameter: up to eight boxed captions with an
// arrow, a pair of arrows or a level line pointing at where the value was
// measured. Positions arrive in screen quanta (0..4000 across, 0..1024 up).
// Where labels overlap, the lowest label number is in front.
#include <QRect>
#include <array>
#include <cstdint>
#include <vector>

#include "display/AnnotationLabel.h"
#include "display/MarkerLayers.h"

class TAnnotationLayer : public TMarkerLayer {
public:
    TAnnotationLayer(const QString& aName, int Width, int Height, uint8_t aLayerNumber, bool aXY);
    // On a screen, only the newest request of each label is drawn, when the
    // screen is next looked at: a caption whose value changes with every
    // acquisition is drawn once a frame.
    void AddMoveOrClearLabel(int NoLbl, const TAnnLabelParam& aParam);
    void CreateNewLabel(int NoLbl, const TAnnLabelParam& aParam);
    uint32_t GetColorOfPoint(int ImageIndex, int x, int y) const override;
    TRowColours ColumnColours(int x, int imageBase, int y0, uint64_t rows, uint32_t* out) const override;
    bool LabelDrawn(int NoLbl) const
    {
        Settle();
        return FGraphic.at(size_t(NoLbl)).Drawn;
    }
    int TextTop(int NoLbl) const
    {
        Settle();
        return FGraphic.at(size_t(NoLbl)).TextTop;
    }
    // The text of a label as last handed to the layer, and the rectangle of
    // its caption on the screen, in pixels (empty while not drawn).
    QString LabelText(int NoLbl) const
    {
        Settle();
        return FParameters.at(size_t(NoLbl)).NewText;
    }
    QRect CaptionRect(int NoLbl) const;
    int RenderCount() const
    {
        Settle();
        return FRenderCount;
    }

    static constexpr uint32_t kCodeColors[4] = {0xFF000000u, 0xFFB080FFu, 0xFF00FFFFu, 0xFFFFFFFFu};

protected:
    void SettleNow() override;

private:
    struct TTextImage {
        int W = 0, H = 0;
        std::vector<bool> Lit;  // W x H, row-major
    };
    struct TGraphic {
        bool Drawn = false;
        int X = 0, Y = 0, X2 = 0;
        TAnnotView View = avLeft;
        int TextLeft = 0, TextTop = 0;
        bool SinglePeriod = false;
    };
    void Render(int n);
    void DrawLabel(int n, bool set);
    void Pixel(int n, int x, int y, int code, bool set);
    void Arrow(int n, int x, int y, bool right, int code, bool set);
    void ClearLabel(int n);
    void MoveOrClearLabel(int NoLbl, const TAnnLabelParam& aParam);
    // The colour the layer shows at a cell (the front label's code).
    uint32_t CellColour(size_t i) const;
    // Between BeginCaptionChange and the outermost EndCaptionChange, the
    // colour a cell showed before its first write is kept, and the end
    // recomposes only the cells whose colour differs then; outside, each
    // write of a shown cell recomposes it. The cells' own values may differ
    // where the colour does not (a label behind), so the kept value is the
    // colour, not the cell.
    void Remember(size_t i);
    void BeginCaptionChange();
    void EndCaptionChange();
    int FCaptionDepth = 0;
    std::vector<uint32_t> FChangedCells, FColourWas;
    std::vector<uint8_t> FChangedSeen;

    std::vector<uint32_t> FColorPoints;
    std::array<TTextImage, 9> FTextParams{};
    std::array<TAnnLabelParam, 9> FParameters{};
    std::array<TGraphic, 9> FGraphic{};
    int FRenderCount = 0;
    // The requests put off, one bit per label.
    std::array<TAnnLabelParam, 9> FRequested{};
    uint32_t FRequestedLabels = 0;
};
