#pragma once
// The test that the painting of a whole signal runs for every point it
// paints: the mask test fills it at its registration, so that a signal that
// is drawn as a whole (a function, a repainted record) is classified like
// the points the acquisition stores one by one.
struct TSignalPointTest {
    // Whether points of the source are tested now.
    bool (*Active)(int Source) = nullptr;
    // Classifies point Index of Source, counting a hit with Weight.
    void (*Test)(int Source, int Index, int Weight) = nullptr;
};
void SetSignalPointTest(const TSignalPointTest& Test);
const TSignalPointTest& SignalPointTest();

// Runs the test for every point of source 0..11 when it is active for it.
void TestWholeSignalPoints(int Source);
