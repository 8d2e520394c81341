#pragma once
// Installs the display as what the acquisition draws into (and removes it).
// The container does both itself when it is created and freed.
void InstallDisplayTraceSink();
void RemoveDisplayTraceSink();
