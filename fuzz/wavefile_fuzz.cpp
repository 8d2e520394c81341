// Reads arbitrary bytes as each stored waveform form: the binary waveform
// file, the verbose text file and the database file. A refusal is an answer;
// a crash, a read out of bounds or a sanitizer report is a fault. Whatever
// loads must write out again and load back.
#include <QBuffer>
#include <QByteArray>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "FuzzSupport.h"
#include "platform/Services.h"
#include "waveforms/WaveformDatabase.h"
#include "waveforms/WaveformFiles.h"

namespace {

void Check(bool condition)
{
    if (!condition) std::abort();
}

TSignalObj& Record()
{
    static std::unique_ptr<TSignalObj> s = [] {
        platform::UseHeadlessServices();
        return std::make_unique<TSignalObj>(snM1);
    }();
    return *s;
}

} // namespace

// A record of a few thousand points in the text form, or a database of some
// tens of columns.
KESTRA_FUZZ_MAX_LEN(256 * 1024)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    TSignalObj& s = Record();

    s.EraseSignal();
    s.SetSegmentedSignal(false);
    if (SignalFromBinary(s, bytes)) {
        const QByteArray again = SignalToBinary(s);
        Check(again.size() == bytes.size());
        Check(SignalFromBinary(s, again));
        Check(SignalToBinary(s) == again);
    }

    s.EraseSignal();
    s.SetSegmentedSignal(false);
    if (SignalFromText(s, bytes)) {
        const QByteArray again = SignalToText(s, false);
        Check(SignalFromText(s, again));
    }

    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    TDataBaseObj db;
    if (db.ReadFrom(buffer)) Check(db.FileBytes().size() == bytes.size());
    fuzzsupport::ForgetHeadlessRecords();
    return 0;
}
