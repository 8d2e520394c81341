#pragma once
// The side-menu page of the mask test: the test settings on top and one of
// three panels for the way the mask is made (standard, automatic, edited).

// Shows the panel of the way of making the mask on every open mask page.
void SetCreateGroupOnOpenMaskPages(int MaskCreateAs);
// "Save User Mask" follows whether a raster exists, on every open mask page.
void RefreshSaveUserMaskOnOpenPages();
