/*
 * Finds a main-window control by object name and points it at another command path. A path already
 * in force is not set again, whereas an editor's label is renewed on every successful lookup.
 */
#include "acquisition/MainWindowBinding.h"

#include "framework/ControlBinding.h"
#include "framework/Editors.h"
#include "framework/WindowServices.h"

void BindMainWindowControl(const char* name, const QString& path)
{
    auto* c = dynamic_cast<TAppl_Switcher*>(FindMainFormControl(QLatin1String(name)));
    if (c && c->Mnemonics() != path) c->SetMnemonics(path);
}

void BindMainWindowEditor(const char* name, const QString& path, const QString& kingSizeLabel)
{
    auto* e = dynamic_cast<TApplEditor*>(FindMainFormControl(QLatin1String(name)));
    if (!e) return;
    if (e->Mnemonics() != path) e->SetMnemonics(path);
    e->SetKingSizeLabel(kingSizeLabel);
}
