/*
 * Connects windows to the current language file, through the TLanguageForm base, which remembers
 * that it was translated, or through a free function for other windows.
 */
#include "framework/LanguageForm.h"

#include "framework/Languages.h"
#include "platform/Retire.h"

TLanguageForm::TLanguageForm(QWidget* parent, Qt::WindowFlags flags) : QWidget(parent, flags) {}

void ApplyCurrentLanguage(QWidget& form)
{
    TMultiLanguages* languages = MultiLanguages();
    if (!languages || NoEnglishLanguageFile) return;
    if (TLangIniFile* file = languages->CurrentLanguageFile()) ApplyLanguageToForm(*file, form);
}

void TLanguageForm::ApplyLanguage()
{
    // Set even when no language file is in use, so a later ApplyLanguageOnce does nothing.
    FLanguageApplied = true;
    ApplyCurrentLanguage(*this);
}

void TLanguageForm::ApplyLanguageOnce()
{
    if (!FLanguageApplied) ApplyLanguage();
}

void TLanguageForm::Retire() { platform::RetireObject(this); }

bool TLanguageForm::Retired() const { return platform::IsRetired(this); }
