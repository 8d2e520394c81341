#pragma once
// Eye masks of the older instrument family (text files beginning
// "MASK_FILE_OVQ310"). The header scan that lists such a file is
// TListOfMasksInCurrentStandard::LoadMaskAsOVQ310 (MaskFiles.h).
#include <QString>

// Reads the regions of the file into the current mask (mask polygons, and
// margin polygons when the current mask's margins value is not 0); true
// when region 1 was read.
bool LoadOVQ310Polygons(const QString& FileName);
