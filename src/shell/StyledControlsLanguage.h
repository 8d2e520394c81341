#pragma once
// Lets the language files read and write the styled controls (registered once at start-up).
void RegisterStyledControlsLanguage();
