#pragma once
// What the program answers on its command line without starting: its usage
// and its version. They are looked for before the application object exists,
// so that they answer in a terminal without a display.

// The usage text: every argument the program understands.
const char* UsageText();

// When the command line holds "--help", "-h" or "--version", writes the
// answer to the first of them to standard output, sets exitCode (0, or 1 when
// the answer could not be written) and returns true; otherwise false, and the
// program starts as usual.
bool AnswerInformationSwitch(int argc, char** argv, int& exitCode);
