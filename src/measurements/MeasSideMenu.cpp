#include "measurements/MeasSideMenu.h"

#include "framework/SideMenuPage.h"

bool IsMeasSideMenuOnLimitPanel()
{
    for (int side = 0; side < 2; ++side) {
        const TAppleSideMenuForm* f = SideMenuPageForms[side];
        if (f && f->MenuName() == SMMeas && f->ActivePanel() == 3) return true;
    }
    return false;
}
