/*
 * Hands the question on to the platform's dialog service and returns its answer unchanged.
 */
#include "framework/ThreeButtonDialog.h"

#include "platform/Services.h"

int ShowDlg555(const QString& caption, const QString& text, const QString& button1, const QString& button2,
               const QString& button3)
{
    return platform::Dialogs().ThreeButtonDialog(caption, text, button1, button2, button3);
}
