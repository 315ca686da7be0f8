/*
 * Carries a second start's request to the running copy over a local socket. The sender connects,
 * writes a command word, with a path after it if a file is to be opened, and hangs up. The
 * listener gathers the bytes until the disconnect, and take() then turns them into the handedOver
 * signal. There is no length field and no reply: the end of the connection ends the message.
 */
#include "app/instancechannel.h"

#include <QFile>
#include <QLocalSocket>
#include <memory>

#include "platform/instancelock.h"

namespace vx {

namespace {
const QByteArray kRaise = QByteArrayLiteral("raise\n");
const QByteArray kOpen = QByteArrayLiteral("open\n");
constexpr qsizetype kLargestRequest = 64 * 1024;  // a path, with room to spare

bool OwnSocket(const QString& path) { return IsOwnSocket(QFile::encodeName(path).toStdString()); }
}  // namespace

InstanceChannel::InstanceChannel(QObject* parent) : QObject(parent) {
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = server_.nextPendingConnection()) {
            // A request is whatever came before the second start hung up.
            auto request = std::make_shared<QByteArray>();
            // Both handlers share the buffer through the shared_ptr, so it lives as long as their
            // connections do.
            connect(socket, &QLocalSocket::readyRead, socket, [socket, request] {
                request->append(socket->readAll());
                if (request->size() > kLargestRequest) socket->abort();
            });
            connect(socket, &QLocalSocket::disconnected, this, [this, socket, request] {
                request->append(socket->readAll());
                socket->deleteLater();
                take(*request);
            });
        }
    });
}

bool InstanceChannel::listen(const QString& path) {
    // The lock is ours, so a socket of ours left there is a crashed run's.
    if (OwnSocket(path)) QLocalServer::removeServer(path);
    return server_.listen(path);
}

void InstanceChannel::take(const QByteArray& request) {
    // A request cut off above for its size must not be acted on, even when what came of it begins
    // with a known word.
    if (request.size() > kLargestRequest) return;
    if (request == kRaise) {
        emit handedOver(QString());
    } else if (request.startsWith(kOpen) && request.size() > kOpen.size()) {
        emit handedOver(QString::fromUtf8(request.mid(kOpen.size())));
    }
}

bool HandToRunningCopy(const QString& path, const QString& file, int timeoutMs) {
    if (!OwnSocket(path)) return false;
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(timeoutMs)) return false;
    // The path runs from the newline to the end of the message, as in "open\n/a/b.bod", so it
    // needs no quoting.
    socket.write(file.isEmpty() ? kRaise : kOpen + file.toUtf8());
    while (socket.bytesToWrite() > 0)
        if (!socket.waitForBytesWritten(timeoutMs)) return false;
    socket.disconnectFromServer();
    return true;
}

}  // namespace vx
