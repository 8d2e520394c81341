// Rate of the LAN data stream: words sent by a loopback server into the
// receive ring and taken out as the decoder would.
#include <benchmark/benchmark.h>

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include "acquisition/AcquisitionServices.h"
#include "instrument/CommandProtocol.h"
#include "instrument/LanTransport.h"
#include "instrument/ReceiveBuffer.h"

// Server and client both run on this thread, so data moves only while the loop pumps the link or
// polls for it. The port and address are set before connecting, and the link is handed over and
// selected as the current interface before the first read. Each pass writes one block at the peer,
// then polls and drains the ring until the whole block has been taken.
static void BM_LanDataThroughput(benchmark::State& state)
{
    const int words = int(state.range(0));
    QTcpServer server;
    QTcpSocket* peer = nullptr;
    QObject::connect(&server, &QTcpServer::newConnection, [&] { peer = server.nextPendingConnection(); });
    // Port 0 lets the system pick a free port, which is read back below.
    if (!server.listen(QHostAddress::LocalHost, 0)) {
        state.SkipWithError("no loopback server");
        return;
    }
    InitPriborInterface();
    SetLanInstrumentPort(server.serverPort());
    SetLanAddress(QStringLiteral("127.0.0.1"));
    std::unique_ptr<TMyTSPIPPribor> link = ConnectLan(QStringLiteral("127.0.0.1"), 1.0);
    if (!link) {
        FinalizePriborInterface();
        state.SkipWithError("no connection");
        return;
    }
    // Keeps a plain pointer for pumping, because the move on the next line leaves link empty.
    TMyTSPIPPribor* lan = link.get();
    SetLanTransport(std::move(link));
    CurrentInterface()->Define(QStringLiteral("LAN"));
    while (!peer) lan->PumpLan(10);

    QByteArray block(words * 2, Qt::Uninitialized);
    for (int i = 0; i < words; ++i) {
        // Low byte first, with the top bit of each word cleared: word 40000 (0x9C40) goes out as
        // 0x40, 0x1C.
        block[2 * i] = char(i & 0xFF);
        block[2 * i + 1] = char((i >> 8) & 0x7F);
    }
    TGetSingalBuffer& ring = GetSingalBuffer();
    int64_t taken = 0;
    for (auto _ : state) {
        ring.ClearBuffer();
        SetAcquisitionRunning(true);
        peer->write(block);
        int left = words;
        while (left > 0) {
            uint32_t ready = 0;
            if (!ReadAcquisitionData(ready, false)) {
                state.SkipWithError("link lost");
                break;
            }
            if (ready == 0) {
                lan->PumpLan(10);
                continue;
            }
            // Capped at what is still due, so left ends at exactly zero.
            const uint32_t n = std::min<uint32_t>(ready, uint32_t(left));
            benchmark::DoNotOptimize(ring.Value(0));
            ring.Getting_N_Points(n);
            left -= int(n);
        }
        // A full pass adds all the words; after a lost link only those that were taken count.
        taken += words - left;
    }
    SetAcquisitionRunning(false);
    SetLanInstrumentPort(kLanInstrumentPort);
    FinalizePriborInterface();
    state.SetItemsProcessed(taken);
    state.SetBytesProcessed(taken * 2);
}
// Real time: the waits for data sleep between polls.
BENCHMARK(BM_LanDataThroughput)->Arg(280000)->Unit(benchmark::kMillisecond)->UseRealTime();
