/*
 * Takes requests over a local socket to load a file and hands each path to the handler given at
 * construction. A connection carries one request: a four-byte length, lowest byte first, then that
 * many bytes of UTF-8. Accept admits a client and starts its timer, Read peeks at what has arrived
 * and lets ParseLoadListRequest judge it, and Drop ends the connection before the handler runs.
 * The client count and the sockets are used without a lock, so calls belong on the thread that
 * runs the server's event loop.
 */
#include "Corestead/frame/CLoadListServer.h"

#include "Corestead/frame/CDCBaseOutFrame.h"
#include "Corestead/playlist/PlayoutMessages.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QStringDecoder>
#include <QTimer>

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <algorithm>
#include <string>

#include <sys/socket.h>
#include <unistd.h>

namespace playout {
namespace {

log4cplus::Logger Logger()
{
    return log4cplus::Logger::getInstance("playout.frame");
}

// A burst of local clients must not pile up sockets on the GUI thread.
constexpr int kMaxPendingClients = 8;

// The user id of the peer, or -1 when the kernel does not say.
long PeerUid(const QLocalSocket& socket)
{
    ucred cred{};
    socklen_t len = sizeof(cred);
    // The kernel records these credentials when the peer connects; they are not part of what the
    // client sends.
    if (::getsockopt(static_cast<int>(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0)
        return -1;
    return static_cast<long>(cred.uid);
}

}  // namespace

// Keeps no state between calls: the caller passes everything received so far, from the first byte,
// and tries again with more after kIncomplete. path is written only on kComplete and reason only
// on kRefused; either may be null.
LoadListRequestState ParseLoadListRequest(const QByteArray& received, QString* path, std::string* reason)
{
    if (received.size() < 4)
        return LoadListRequestState::kIncomplete;
    // The bytes 2C 01 00 00 give 44 + 256 = 300. Going through uint8_t stops a char above 127 from
    // being sign-extended, and the top byte is widened first so that its shift cannot run into the
    // sign bit of an int.
    const std::uint32_t length = static_cast<std::uint8_t>(received[0]) | static_cast<std::uint8_t>(received[1]) << 8 |
                                 static_cast<std::uint8_t>(received[2]) << 16 |
                                 static_cast<std::uint32_t>(static_cast<std::uint8_t>(received[3])) << 24;
    if (length == 0 || length > kMaxLoadListPathBytes) {
        if (reason != nullptr)
            *reason = "request of " + std::to_string(length) + " bytes refused (1 to " +
                      std::to_string(kMaxLoadListPathBytes) + ")";
        return LoadListRequestState::kRefused;
    }
    // For a length of 5, 8 bytes are incomplete, 9 are a whole request and 10 are refused.
    if (received.size() > 4 + static_cast<qsizetype>(length)) {
        if (reason != nullptr)
            *reason = "bytes after the request; dropped";
        return LoadListRequestState::kRefused;
    }
    if (received.size() < 4 + static_cast<qsizetype>(length))
        return LoadListRequestState::kIncomplete;
    // Stateless makes a character cut off at the end an error instead of a remainder kept for a
    // next call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(received.mid(4));
    if (decoder.hasError() || text.contains(QChar(0))) {
        if (reason != nullptr)
            *reason = "request is not a UTF-8 path; dropped";
        return LoadListRequestState::kRefused;
    }
    if (path != nullptr)
        *path = text;
    return LoadListRequestState::kComplete;
}

class CLoadListServer::Impl {
public:
    explicit Impl(RequestHandler handler) : m_handler(std::move(handler))
    {
        m_server.setSocketOptions(QLocalServer::UserAccessOption);
        m_server.setMaxPendingConnections(kMaxPendingClients);
        QObject::connect(&m_server, &QLocalServer::newConnection, &m_server, [this] { Accept(); });
    }

    void Accept()
    {
        while (QLocalSocket* socket = m_server.nextPendingConnection()) {
            // The count covers admitted clients until their socket object is destroyed, so with
            // eight of them the ninth is dropped.
            if (m_clients >= kMaxPendingClients) {
                LOG4CPLUS_WARN(Logger(), "[load-list] too many clients at once; one dropped");
                Drop(socket);
                continue;
            }
            if (PeerUid(*socket) != static_cast<long>(::getuid())) {
                LOG4CPLUS_WARN(Logger(), "[load-list] request from another user dropped");
                Drop(socket);
                continue;
            }
            ++m_clients;
            QObject::connect(socket, &QLocalSocket::destroyed, &m_server, [this] { --m_clients; });
            auto* timer = new QTimer(socket);
            timer->setSingleShot(true);
            QObject::connect(timer, &QTimer::timeout, socket, [socket] {
                LOG4CPLUS_WARN(Logger(), "[load-list] client sent no whole request in time; dropped");
                Drop(socket);
            });
            // Not restarted by later data: the whole request has to arrive within this time.
            timer->start(m_timeout);
            QObject::connect(socket, &QLocalSocket::readyRead, socket, [this, socket] { Read(socket); });
            QObject::connect(socket, &QLocalSocket::disconnected, socket, [this, socket] { Finish(socket); });
            // Bytes that came before readyRead was connected may raise no further signal.
            Read(socket);
        }
    }

    // Waits until the length and the path are there; refuses as soon as the length is known bad.
    void Read(QLocalSocket* socket)
    {
        if (socket->property("done").toBool())
            return;
        // One byte more than the longest request: enough to tell bytes after it.
        const qint64 wanted = std::min<qint64>(socket->bytesAvailable(), 4 + static_cast<qint64>(kMaxLoadListPathBytes) + 1);
        QString path;
        std::string reason;
        // peek leaves the bytes in the socket, so the next call sees the request from its start
        // again.
        switch (ParseLoadListRequest(socket->peek(wanted), &path, &reason)) {
        case LoadListRequestState::kIncomplete:
            return;
        case LoadListRequestState::kRefused:
            LOG4CPLUS_WARN(Logger(), "[load-list] " << reason);
            Drop(socket);
            return;
        case LoadListRequestState::kComplete:
            break;
        }
        Drop(socket);  // one request per connection
        LOG4CPLUS_INFO(Logger(), "[load-list] request to load \"" << path.toStdString() << "\"");
        if (m_handler)
            m_handler(path);
    }

    void Finish(QLocalSocket* socket)
    {
        Read(socket);  // a client may write and leave before readyRead was handled
        if (!socket->property("done").toBool() && socket->bytesAvailable() > 0)
            LOG4CPLUS_WARN(Logger(), "[load-list] client left before its whole request; dropped");
        socket->deleteLater();
    }

    static void Drop(QLocalSocket* socket)
    {
        // Set before abort, whose disconnected signal can lead through Finish back into Read; the
        // flag stops a second handling there.
        socket->setProperty("done", true);
        socket->abort();
        socket->deleteLater();
    }

    RequestHandler m_handler;
    QLocalServer m_server;
    int m_clients = 0;
    std::chrono::milliseconds m_timeout{5000};
};

CLoadListServer::CLoadListServer(RequestHandler onRequest) : m_impl(std::make_unique<Impl>(std::move(onRequest))) {}

CLoadListServer::~CLoadListServer() = default;

bool CLoadListServer::Start(const QString& name)
{
    m_impl->m_server.close();
    QLocalServer::removeServer(name);  // a socket file left by a crashed run
    if (!m_impl->m_server.listen(name)) {
        LOG4CPLUS_ERROR(Logger(), "[load-list] cannot listen on \"" << name.toStdString()
                                                                    << "\": " << m_impl->m_server.errorString().toStdString());
        return false;
    }
    return true;
}

void CLoadListServer::Stop()
{
    // Clients already accepted stay connected and can still deliver their request.
    m_impl->m_server.close();
}

bool CLoadListServer::IsListening() const
{
    return m_impl->m_server.isListening();
}

void CLoadListServer::SetRequestTimeout(std::chrono::milliseconds timeout)
{
    m_impl->m_timeout = timeout;
}

QString CLoadListServer::DefaultName(const QString& runFolder)
{
    // Resolves symbolic links, so two routes to one folder give one name. The result is empty for
    // a folder that does not exist, hence the fallback.
    QString folder = QFileInfo(runFolder).canonicalFilePath();
    if (folder.isEmpty())
        folder = QDir::cleanPath(QDir(runFolder).absolutePath());
    // Sixteen hex digits keep the name short however long the folder path is; the system limits
    // the length of socket paths.
    const QByteArray hash = QCryptographicHash::hash(folder.toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
    return QStringLiteral("airvane-load-%1-%2").arg(::getuid()).arg(QString::fromLatin1(hash));
}

// The handler keeps a reference, so the frame must outlive it.
CLoadListServer::RequestHandler CLoadListServer::ForwardTo(CDCBaseOutFrame& frame)
{
    return [&frame](const QString& path) {
        QString copy = path;  // lives for the duration of the call, as SendMsg's payloads do
        frame.SendMsg(kCuefolioSysName, BASEFRAME_LOAD_LIST_FILE, reinterpret_cast<long>(&copy), 0);
    };
}

}  // namespace playout
