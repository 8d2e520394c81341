#pragma once
// The maker's logo at the right end of the main window's system strip: a
// control that blends the logo picture over the screen colour and follows
// that colour setting. Sizes are pixels.
#include <QImage>
#include <QRect>
#include <QWidget>
#include <memory>

// The logo control: the maker's logo, alpha-blended over the screen colour.
class TThe_Logo_Img : public QWidget {
public:
    explicit TThe_Logo_Img(QWidget* Owner);
    ~TThe_Logo_Img() override;
    void GetImgSize(int& W, int& H) const
    {
        W = FW;
        H = FH;
    }
    const QImage& Logo() const { return bmpLogo; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct TColourLink;
    QImage bmpLogo;
    int FW = 0, FH = 0;
    // Repaints the logo when the screen colour setting changes.
    std::unique_ptr<TColourLink> FColourLink;
};

// The logo's rectangle on a panel of the given size (empty when there is no room).
QRect LogoRectOnPanel(int PanelWidth, int PanelHeight, int LogoWidth, int LogoHeight);
// Places the logo at the right end of the panel (created on first use).
void PlaceLogo(QWidget* Panel);
void HideLogo();
void InvalidateLogo();
TThe_Logo_Img* LogoControl();
// The logo picture itself (256 pixels wide, with alpha).
QImage MakerLogoImage();
