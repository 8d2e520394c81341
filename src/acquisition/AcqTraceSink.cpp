/*
 * Holds the single sink pointer, null until one is installed.
 */
#include "acquisition/AcqTraceSink.h"

namespace {

TAcqTraceSink* gSink = nullptr;

} // namespace

void SetAcqTraceSink(TAcqTraceSink* sink) { gSink = sink; }
TAcqTraceSink* AcqTraceSink() { return gSink; }
