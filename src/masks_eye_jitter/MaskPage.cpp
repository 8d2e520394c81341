#include "masks_eye_jitter/MaskPage.h"

void SetCreateGroupOnOpenMaskPages(int) {}

void RefreshSaveUserMaskOnOpenPages() {}
