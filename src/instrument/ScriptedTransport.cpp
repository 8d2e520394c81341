/*
 * Plays an instrument from a script instead of over a wire. The test and the transport share one
 * script object: WriteLine logs each line and may queue an answer, and PumpLan or ReadUsb takes
 * one queued chunk from the front per call. With an empty queue they move the script's manual
 * clock, if it has one, by the full wait instead of sleeping.
 */
#include "instrument/ScriptedTransport.h"

#include <algorithm>
#include <cstring>

#include "platform/Services.h"

QStringList TTransportScript::Lines() const
{
    QStringList out;
    for (const QByteArray& line : Written) {
        QByteArray l = line;
        if (l.endsWith("\r\n")) l.chop(2);
        out << QString::fromLatin1(l);
    }
    return out;
}

bool TScriptedTransport::WriteLine(const QByteArray& line)
{
    FScript->Written.push_back(line);
    // The line is already logged here, so a failed write still shows in Written but queues no
    // answer.
    if (FScript->FailWrites) return false;
    // The first matching rule wins, so a longer prefix must be added before a shorter one that
    // also matches.
    for (const auto& rule : FScript->Rules)
        if (line.startsWith(rule.first)) {
            FScript->QueueAnswer(rule.second);
            break;
        }
    return true;
}

void TScriptedTransport::PumpLan(int waitMs)
{
    ++FScript->Pumps;
    if (FScript->Pending.empty()) {
        if (FScript->Clock) FScript->Clock->AdvanceMs(waitMs);
        return;
    }
    // Copied and removed before delivery, so a pump made from inside the handler starts at the
    // next chunk.
    const QByteArray bytes = FScript->Pending.front().Bytes;
    FScript->Pending.pop_front();
    LanAnswerReceived(bytes.constData(), int(bytes.size()));
}

bool TScriptedTransport::ReadUsb(uint8_t* buffer, int maxBytes, int& count, int timeoutMs)
{
    count = 0;
    if (FScript->Pending.empty()) {
        if (FScript->Clock) FScript->Clock->AdvanceMs(timeoutMs);
        return false;
    }
    const TTransportScript::TChunk chunk = FScript->Pending.front();
    FScript->Pending.pop_front();
    if (chunk.DelayMs > 0 && FScript->Clock) FScript->Clock->AdvanceMs(chunk.DelayMs);
    if (chunk.Fail) return false;
    // The chunk has left the queue already, so what exceeds maxBytes is dropped: 10 bytes read
    // with room for 4 give count 4.
    count = int(std::min<qsizetype>(chunk.Bytes.size(), std::max(maxBytes, 0)));
    if (count > 0) std::memcpy(buffer, chunk.Bytes.constData(), size_t(count));
    return true;
}

bool TScriptedTransport::Reconnect()
{
    ++FScript->ReconnectCalls;
    return FScript->ReconnectResult;
}

std::shared_ptr<TTransportScript> ConnectScriptedInstrument(TTransportKind kind, platform::TManualClock* clock)
{
    auto script = std::make_shared<TTransportScript>();
    script->Clock = clock;
    if (!CurrentInterface()) InitPriborInterface();
    if (kind == TTransportKind::tkLan) {
        SetLanTransport(std::make_unique<TScriptedTransport>(kind, script));
        CurrentInterface()->Define(QStringLiteral("LAN"));
    } else {
        SetUsbTransport(std::make_unique<TScriptedTransport>(kind, script));
        CurrentInterface()->Define(QStringLiteral("USB"));
    }
    return script;
}
