#pragma once
// An instrument that lives in the process: it records every command line it
// receives and answers from a script. Tests drive the protocol layer, and
// everything above it, through it instead of a USB device or a TCP socket.
#include <QByteArray>
#include <QList>
#include <QStringList>
#include <deque>
#include <memory>
#include <utility>
#include <vector>

#include "instrument/CommandProtocol.h"

namespace platform {
class TManualClock;
}

// What the scripted instrument has received and will answer. Shared between
// the transport (which the protocol owns and may free) and the test.
struct TTransportScript {
    // Every line written, CR LF included, in order.
    QList<QByteArray> Written;
    // Answer chunks still to be delivered: LAN delivers one per pump, USB one per read.
    struct TChunk {
        QByteArray Bytes;
        bool Fail = false;  // USB: the read fails
        int DelayMs = 0;    // USB: the time the read takes
    };
    std::deque<TChunk> Pending;
    // Answers given automatically when a written line begins with the prefix.
    std::vector<std::pair<QByteArray, QByteArray>> Rules;
    bool FailWrites = false;
    bool ReconnectResult = true;
    int ReconnectCalls = 0;
    int Pumps = 0;
    // Moved forward by the time a transport waits with nothing to deliver, so
    // that time-outs pass at once.
    platform::TManualClock* Clock = nullptr;

    void QueueAnswer(const QByteArray& bytes, int delayMs = 0) { Pending.push_back({bytes, false, delayMs}); }
    void QueueUsbFailure() { Pending.push_back({QByteArray(), true}); }
    void AnswerWhen(const QByteArray& prefix, const QByteArray& answer) { Rules.emplace_back(prefix, answer); }
    // The written lines as text without their CR LF.
    QStringList Lines() const;
    void Clear() { Written.clear(); Pending.clear(); }
};

class TScriptedTransport : public TInstrumentTransport {
public:
    TScriptedTransport(TTransportKind kind, std::shared_ptr<TTransportScript> script)
        : FKind(kind), FScript(std::move(script)) {}
    TTransportKind Kind() const override { return FKind; }
    bool WriteLine(const QByteArray& line) override;
    void PumpLan(int waitMs) override;
    bool ReadUsb(uint8_t* buffer, int maxBytes, int& count, int timeoutMs) override;
    bool Reconnect() override;

private:
    TTransportKind FKind;
    std::shared_ptr<TTransportScript> FScript;
};

// Installs a scripted instrument as the current "USB" or "LAN" instrument and
// returns its script.
std::shared_ptr<TTransportScript> ConnectScriptedInstrument(TTransportKind kind,
                                                            platform::TManualClock* clock = nullptr);
