#include "framework/LanguageForm.h"

#include "framework/Languages.h"

TLanguageForm::TLanguageForm(QWidget* parent, Qt::WindowFlags flags) : QWidget(parent, flags) {}

void TLanguageForm::ApplyLanguage()
{
    TMultiLanguages* languages = MultiLanguages();
    if (!languages || NoEnglishLanguageFile) return;
    if (TLangIniFile* file = languages->CurrentLanguageFile()) ApplyLanguageToForm(*file, *this);
}
