#pragma once
// The strip across the top of the screen area that shows the newest hint:
// black on light yellow for information, yellow on dark red for errors, one
// or two lines.
#include <QString>
#include <QWidget>

class QFontMetrics;

// Splits a text to fit maxWidth pixels: the first line and the rest. Prefers
// to break after a backslash, then a blank, then a hyphen.
QString SplitToFitWidth(const QString& S, int maxWidth, const QFontMetrics& fm, QString& rest);

class TMyHintWindow : public QWidget {
public:
    explicit TMyHintWindow(QWidget* AOwner);
    void DrawOrUpdateHint(const QString& S, uint32_t TextColor, uint32_t FonColor, int l, int t, int w, int maxL);
    QString FirstLine() const { return FLine1; }
    QString SecondLine() const { return FLine2; }
    bool TwoLines() const { return FTwoString; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString FLine1, FLine2;
    bool FTwoString = false;
    bool NotFirstTime = false;
    uint32_t FText = 0, FBack = 0;
};

// Where the strip is shown: the screen container with its left, top and width
// (null: nowhere). Installs the stack's view.
void SetHintScrAndDimensions(QWidget* aCRT, int l, int t, int w);
TMyHintWindow* ShownHintWindow();
