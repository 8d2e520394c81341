#include "instrument/LanTransport.h"

#include <QAbstractSocket>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTcpSocket>
#include <algorithm>
#include <chrono>
#include <thread>

#include "instrument/ModelCatalogue.h"
#include "instrument/ReceiveBuffer.h"
#include "framework/LanguageStrings.h"
#include "framework/ProgramState.h"

namespace {

uint16_t gPort = kLanInstrumentPort;

// Room for the bytes of one socket read in answer mode; the protocol's
// buffer keeps what fits and ends the answer there.
constexpr qint64 kAnswerChunk = 4096;

} // namespace

uint16_t LanInstrumentPort() { return gPort; }
void SetLanInstrumentPort(uint16_t port) { gPort = port; }

// ---- the connection object ------------------------------------------------------

TMyTSPIPPribor::TMyTSPIPPribor(const QString& aAddress, uint16_t aPort)
    : ClientSocket(new QTcpSocket), FAddress(aAddress), FPort(aPort), FAlive(std::make_shared<bool>(true))
{
    QObject::connect(ClientSocket, &QAbstractSocket::connected, [this] {
        ++FNotifications;
        ClientSocketConnect();
    });
    QObject::connect(ClientSocket, &QAbstractSocket::stateChanged, [this](QAbstractSocket::SocketState state) {
        if (state == QAbstractSocket::ConnectingState) ClientSocketConnecting();
        if (state == QAbstractSocket::UnconnectedState) ++FNotifications;
    });
    QObject::connect(ClientSocket, &QAbstractSocket::errorOccurred, [this](QAbstractSocket::SocketError) {
        ++FNotifications;
        ClientSocketError();
    });
    QObject::connect(ClientSocket, &QIODevice::readyRead, [this] {
        ++FNotifications;
        ClientSocketRead();
    });
}

TMyTSPIPPribor::~TMyTSPIPPribor()
{
    *FAlive = false;
    // No notification may reach the half-destroyed object.
    QObject::disconnect(ClientSocket, nullptr, nullptr, nullptr);
    ClientSocket->abort();
    delete ClientSocket;
}

void TMyTSPIPPribor::Open()
{
    FTCPIP_Yra = false;
    ClientSocket->connectToHost(FAddress, FPort);
}

void TMyTSPIPPribor::ClientSocketConnect() { FTCPIP_Yra = true; }

void TMyTSPIPPribor::ClientSocketConnecting() { SetSplashStatusHook(GetS(QStringLiteral("WaitTCP_IP"))); }

void TMyTSPIPPribor::ClientSocketError()
{
    // A failed connect never sets FTCPIP_Yra; a broken link shows as an
    // answer that does not come or as data silence. Nothing is raised.
}

void TMyTSPIPPribor::ClientSocketRead()
{
    for (;;) {
        const qint64 available = ClientSocket->bytesAvailable();
        if (available <= 0) return;
        if (LanDataGoesToRing()) {
            // Straight into the ring, never more than its contiguous room; what
            // does not fit stays in the socket until the decoder has taken words.
            TGetSingalBuffer& ring = GetSingalBuffer();
            uint8_t* place = nullptr;
            const uint32_t room = ring.PutBytesPlaceData(place);
            if (room == 0) return;
            const qint64 n = ClientSocket->read(reinterpret_cast<char*>(place), std::min<qint64>(room, available));
            if (n <= 0) return;
            ring.Putting_N_Bytes(uint32_t(n));
        } else {
            char chunk[kAnswerChunk];
            const qint64 n = ClientSocket->read(chunk, std::min<qint64>(kAnswerChunk, available));
            if (n <= 0) return;
            LanAnswerReceived(chunk, int(n));
        }
    }
}

bool TMyTSPIPPribor::WriteLine(const QByteArray& line)
{
    if (ClientSocket->state() != QAbstractSocket::ConnectedState) return false;
    const qint64 n = ClientSocket->write(line);
    // Hand the bytes to the system now rather than at the next event-loop pass.
    ClientSocket->flush();
    return n == line.size();
}

void TMyTSPIPPribor::PumpLan(int waitMs)
{
    const std::shared_ptr<bool> alive = FAlive;
    const int before = LanAnswerCount();
    const uint32_t ringBefore = GetSingalBuffer().IndexByteForPutting();
    ClientSocketRead();
    if (LanAnswerCount() != before || GetSingalBuffer().IndexByteForPutting() != ringBefore) return;
    // An established connection already known to be closed sends nothing
    // more and reports nothing more: waiting for a notification would sit
    // out the whole wait.
    if (FTCPIP_Yra && Closed()) return;

    // Socket notifications are served, user input and timers are not: a timer
    // running an acquisition step inside an answer wait would send its own
    // commands and reset the answer being received.
    const uint64_t notifications = FNotifications;
    QElapsedTimer since;
    since.start();
    for (;;) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::X11ExcludeTimers);
        if (!*alive) return;  // the connection was freed meanwhile
        if (FNotifications != notifications) return;
        if (since.elapsed() >= waitMs) return;
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
}

bool TMyTSPIPPribor::Reconnect() { return ReconnectLan(); }

bool TMyTSPIPPribor::Closed() const
{
    return ClientSocket->state() == QAbstractSocket::UnconnectedState && ClientSocket->bytesAvailable() == 0;
}

// ---- the process-wide link --------------------------------------------------------

std::unique_ptr<TMyTSPIPPribor> ConnectLan(const QString& address, double waitSeconds)
{
    std::unique_ptr<TMyTSPIPPribor> link;
    try {
        link = std::make_unique<TMyTSPIPPribor>(address, LanInstrumentPort());
        link->Open();
        const qint64 waitMs = qint64(waitSeconds * 1000.0);
        QElapsedTimer since;
        since.start();
        while (!link->FTCPIP_Yra) {
            const qint64 left = waitMs - since.elapsed();
            if (left <= 0) break;
            link->PumpLan(int(left));
        }
    } catch (...) {
        link.reset();
        SetSplashStatusHook(GetModelNameStr(CurrentModel(), false) + GetS(QStringLiteral("_not_found")) +
                        QStringLiteral("0"));
        return nullptr;
    }
    if (!link->FTCPIP_Yra) return nullptr;
    return link;
}

void FreeLanConnection() { SetLanTransport(nullptr); }

TMyTSPIPPribor* LanConnection() { return dynamic_cast<TMyTSPIPPribor*>(LanTransport()); }

bool ReconnectLan()
{
    const QString address = LanAddress();
    // The instrument serves one client: the old connection goes before a new
    // one is asked for.
    FreeLanConnection();
    if (address.isEmpty()) return false;
    std::unique_ptr<TMyTSPIPPribor> link = ConnectLan(address, kLanConnectWaitReconnectS);
    if (!link) return false;
    SetLanTransport(std::move(link));

    SendCommand(QStringLiteral("Info:GETVER:SW?"), true);
    const QString version = ReadAnswerLine(false);
    if (version.contains(QLatin1String("ARMCPU1-Version"))) {
        // Each register answers its own number: a sum other than 21 means the
        // answers run one line behind, and the stale line is dropped.
        const int64_t sum = int64_t(QueryIntWithArg(QStringLiteral("TEST:RGDAC:DATA"), 5)) +
                            QueryIntWithArg(QStringLiteral("TEST:RGDAC:DATA"), 7) +
                            QueryIntWithArg(QStringLiteral("TEST:RGDAC:DATA"), 9);
        if (sum != 21) {
            // Without a send in between the buffer still holds the last
            // answer; the stale line has to be read as a line of its own.
            DiscardLanAnswer();
            ReadAnswerLine(false);
        }
    }
    // An answer that did not come frees the connection again: then the link
    // is still lost.
    return LanTransport() != nullptr;
}
