#pragma once
// How a second start reaches the running copy: a local socket beside the single-instance lock,
// for this user alone, over which it asks the running copy to come to the front and, given a
// file, to open it.
#include <QLocalServer>
#include <QObject>
#include <QString>

namespace vx {

class InstanceChannel : public QObject {
    Q_OBJECT
public:
    explicit InstanceChannel(QObject* parent = nullptr);
    // False when the socket cannot be made; a second start then only warns.
    bool listen(const QString& path);

signals:
    // A second start's request: the file to open, empty for none.
    void handedOver(const QString& file);

private:
    void take(const QByteArray& request);
    QLocalServer server_;
};

// The second start's side: asks the copy listening at `path` to come to the front and to open
// `file` (an absolute path) unless it is empty. False when no copy of this user's took the
// request within `timeoutMs`.
bool HandToRunningCopy(const QString& path, const QString& file, int timeoutMs);

}  // namespace vx
