/*
 * Sends raw bytes over a local socket to a running CLoadListServer and checks which paths reach
 * its handler. A request is a four-byte little-endian length followed by that many bytes of path.
 * The fixture starts a server under a random name, and its handler appends to a list that Send
 * fills by pumping the event loop, then empties and returns. The last test needs no server and
 * looks only at the default name.
 */
#include "Corestead/frame/CLoadListServer.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <QUuid>
#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace std::chrono_literals;

// The length is separate from the path so that a test can announce a false one. A length of 6 is
// sent as 06 00 00 00.
QByteArray Request(const QByteArray& path, std::uint32_t length)
{
    QByteArray bytes;
    for (int shift = 0; shift < 32; shift += 8)
        bytes.append(static_cast<char>((length >> shift) & 0xFF));
    return bytes + path;
}

QByteArray Request(const QByteArray& path)
{
    return Request(path, static_cast<std::uint32_t>(path.size()));
}

// Returns on success and on timeout alike, so callers must check the state afterwards.
void PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit)
{
    QDeadlineTimer deadline(limit);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

class LoadListServer : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_name = QStringLiteral("airvane-test-") + QUuid::createUuid().toString(QUuid::Id128);
        ASSERT_TRUE(m_server.Start(m_name));
    }

    // Sends the bytes, lets the server work, and answers the paths it accepted.
    QStringList Send(const QByteArray& bytes, bool closeAfter = true)
    {
        QLocalSocket client;
        client.connectToServer(m_name);
        EXPECT_TRUE(client.waitForConnected(2000));
        client.write(bytes);
        client.flush();
        if (closeAfter)
            client.disconnectFromServer();
        PumpUntil([this] { return !m_paths.isEmpty(); }, 300ms);
        // Pumps for a fixed 50 ms more, so that a second path from the same connection would still
        // be caught.
        PumpUntil([] { return false; }, 50ms);
        return std::exchange(m_paths, {});
    }

    QString m_name;
    QStringList m_paths;
    // Declared after m_paths and so destroyed before it: the handler writes to that list.
    playout::CLoadListServer m_server{[this](const QString& path) { m_paths << path; }};
};

TEST_F(LoadListServer, AGoodRequestReachesTheHandler)
{
    const QString path = QStringLiteral("/srv/播表/Morning.ply");
    EXPECT_EQ(Send(Request(path.toUtf8())), QStringList{path});
    // One per connection, any number of connections.
    EXPECT_EQ(Send(Request("/a.ply"), false), QStringList{QStringLiteral("/a.ply")});
    const QByteArray longest(static_cast<int>(playout::kMaxLoadListPathBytes), 'a');
    EXPECT_EQ(Send(Request(longest)).value(0).size(), static_cast<int>(playout::kMaxLoadListPathBytes));
}

TEST_F(LoadListServer, AnythingElseIsDropped)
{
    struct Case { const char* why; QByteArray bytes; };
    // Arrays that contain a zero byte carry an explicit size, as the literal alone would end
    // there. The garbage case reads "GET " as a length of over 500 million.
    const Case cases[] = {
        {"oversized", Request(QByteArray(static_cast<int>(playout::kMaxLoadListPathBytes) + 1, 'a'))},
        {"length far beyond what follows", Request("/a.ply", 0xFFFFFFFFu)},
        {"empty path", Request("")},
        {"short of its length", Request("/a.ply", 20)},
        {"bytes after the path", Request("/a.ply") + "xx"},
        {"two requests in one connection", Request("/a.ply") + Request("/b.ply")},
        {"not UTF-8", Request(QByteArray("/\xff\xfe.ply", 7))},
        {"a zero byte", Request(QByteArray("/a\0.ply", 7))},
        {"less than a length", QByteArray("\x05\x00", 2)},
        {"garbage", QByteArray("GET / HTTP/1.0\r\n\r\n")},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(Send(c.bytes).isEmpty()) << c.why;
    // The server is still there for the next good client.
    EXPECT_EQ(Send(Request("/ok.ply")), QStringList{QStringLiteral("/ok.ply")});
}

TEST_F(LoadListServer, AStalledClientIsDroppedAfterTheTimeout)
{
    m_server.SetRequestTimeout(50ms);
    QLocalSocket client;
    client.connectToServer(m_name);
    ASSERT_TRUE(client.waitForConnected(2000));
    // Six bytes are the whole length field, announcing 10, and two bytes of path. The client stays
    // connected, so only the server can end the wait.
    client.write(Request("/a.ply", 10).left(6));
    client.flush();
    PumpUntil([&client] { return client.state() == QLocalSocket::UnconnectedState; }, 2s);
    EXPECT_EQ(client.state(), QLocalSocket::UnconnectedState);
    EXPECT_TRUE(m_paths.isEmpty());
}

TEST(LoadListServerName, NamedAfterTheUserAndTheRunFolder)
{
    QTemporaryDir a;
    QTemporaryDir b;
    const QString nameA = playout::CLoadListServer::DefaultName(a.path());
    EXPECT_TRUE(nameA.startsWith(QStringLiteral("airvane-load-")));
    // Another spelling of the same folder must give the same name.
    EXPECT_EQ(nameA, playout::CLoadListServer::DefaultName(a.path() + QStringLiteral("/.")));
    EXPECT_NE(nameA, playout::CLoadListServer::DefaultName(b.path()));
    EXPECT_LT(nameA.size(), 60);  // socket paths are short on Linux
}

}  // namespace
