#pragma once
// The instrument over a local network: one TCP client connection to the
// instrument's port, served by the Qt event loop on the GUI thread. Received
// bytes go to the receive ring while an acquisition runs or drains, otherwise
// to the protocol's answer buffer. Every wait of this link serves pending
// events except user input and timers, and ends by a time-out; no threads.
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <memory>

#include "instrument/CommandProtocol.h"

class QTcpSocket;

// The TCP port every instrument serves.
inline constexpr uint16_t kLanInstrumentPort = 55594;
// How long a connect is awaited: at start-up and on reconnect.
inline constexpr double kLanConnectWaitStartupS = 1.0;
inline constexpr double kLanConnectWaitReconnectS = 0.5;

// The port used for connections and scans; kLanInstrumentPort unless a test
// points the link at a server of its own.
uint16_t LanInstrumentPort();
void SetLanInstrumentPort(uint16_t port);

// One client connection to the instrument. The protocol owns it while the
// current interface is "LAN" (SetLanTransport).
class TMyTSPIPPribor : public TInstrumentTransport {
public:
    TMyTSPIPPribor(const QString& aAddress, uint16_t aPort);
    ~TMyTSPIPPribor() override;
    TMyTSPIPPribor(const TMyTSPIPPribor&) = delete;
    TMyTSPIPPribor& operator=(const TMyTSPIPPribor&) = delete;

    // Starts the asynchronous connect.
    void Open();
    QString GetIP() const { return FAddress; }
    uint16_t Port() const { return FPort; }
    bool Connected() const { return FTCPIP_Yra; }

    TTransportKind Kind() const override { return TTransportKind::tkLan; }
    // Hands the bytes to the socket; false when the socket is not connected.
    bool WriteLine(const QByteArray& line) override;
    // PumpSocketMessage: first serves bytes the socket already holds; when it
    // holds none, serves pending events (no user input, no timers) until the
    // socket reports something or waitMs have passed.
    void PumpLan(int waitMs) override;
    // ReconnectLan.
    bool Reconnect() override;
    // The peer closed the connection (or it never opened) and no received
    // byte is left in the socket.
    bool Closed() const override;

    // Socket notifications.
    void ClientSocketConnect();
    void ClientSocketConnecting();
    void ClientSocketError();
    void ClientSocketRead();

    QTcpSocket* ClientSocket = nullptr;  // owned
    bool FTCPIP_Yra = false;             // the connection is established

private:
    QString FAddress;
    uint16_t FPort;
    // Cleared by the destructor, so that a wait that outlives the object
    // (a handler run by the pumped loop freed the connection) notices.
    std::shared_ptr<bool> FAlive;
    // Counts the socket's notifications; a wait ends when it moves.
    uint64_t FNotifications = 0;
};

// Opens a connection to the address on LanInstrumentPort() and waits up to
// waitSeconds for it, pumping the event loop. Null when it did not connect
// (a failure while opening also shows the model name, "_not_found" and 0 on
// the start-up status line). Never raises.
std::unique_ptr<TMyTSPIPPribor> ConnectLan(const QString& address, double waitSeconds);
// Frees the process-wide connection.
void FreeLanConnection();
// The process-wide connection, null when there is none or it is no LAN link.
TMyTSPIPPribor* LanConnection();
// Connects anew to the address of the last connection attempt (LanAddress())
// and brings answers back in step. True when a connection exists afterwards.
bool ReconnectLan();
