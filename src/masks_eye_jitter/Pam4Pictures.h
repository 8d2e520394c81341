#pragma once
// The pictures beside the PAM4 parameter groups of the Eye page: a sketch of
// a four-level eye, and for every parameter of the group the same sketch with
// what the parameter measures marked on it. Picture 0 is the plain eye;
// picture n + 1 belongs to button n of the group's check grid.
#include <QWidget>

class TPam4Picture : public QWidget {
public:
    // Group 0 X axis, 1 Y axis, 2 optic.
    TPam4Picture(int Group, QWidget* Parent);

    // The picture for the button under the mouse (any index outside the
    // buttons shows picture 0).
    void ShowForButton(int ButtonIndex);
    int Picture() const { return FPicture; }
    // Pictures of the group, picture 0 included.
    int PictureCount() const;

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    int FGroup;
    int FPicture = 0;
};
