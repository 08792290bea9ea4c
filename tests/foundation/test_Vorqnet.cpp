// SPDX-License-Identifier: GPL-3.0-or-later
// The socket transport against scripted peers: the exact request bytes, the
// ways a reply can arrive, time-outs, and the proxy handshakes.
#include "Gbk.h"
#include "Mime.h"
#include "NetTestGuard.h"
#include "QtPrinters.h"
#include "RawServer.h"
#include "WaitUntil.h"
#include "ut_Base.h"
#include "ut_Vorqnet.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <zlib.h>

#include <atomic>
#include <functional>

using namespace Qt::StringLiterals;
using vq::test::RawConnection;
using vq::test::RawServer;

namespace {

// Points NetProxy at a port on 127.0.0.1 and restores everything afterwards.
class TransportTest : public ::testing::Test
{
protected:
    // The three values are milliseconds for connecting, for receiving, and for the budget of
    // trying again. With the last at 0 a refused connection is reported at once, so tests that
    // expect retries set their own budget.
    void SetUp() override { vq::setNetTimeouts({2000, 2000, 0}); }
    // Mode 0 uses the plain socket and mode 3 the libcurl route. The proxied modes 1 and 2 go
    // through setProxy further down, which needs a proxy port as well.
    static void direct(int port, int mode = 0) { vq::test::NetTestGuard::target(port, mode); }
    // Posts one request and returns status and reply lines, or the error text.
    static QString post(QStringList *reply = nullptr, int *status = nullptr)
    {
        // An empty result means success. On an ENetError `reply` and `status` keep what the caller
        // put there, so callers check the text first. Another exception type is not caught here
        // and would fail the test.
        try {
            vq::TUTHttpClient client;
            client.Connect();
            QStringList lines;
            const int s = client.Post(u"plan/api/query.aspx"_s, {}, {u"a=1"_s}, lines);
            if (reply)
                *reply = lines;
            if (status)
                *status = s;
            return {};
        } catch (const vq::ENetError &e) {
            return e.message();
        }
    }

    // As a fixture member it is rebuilt for each test, so no proxy setting made in one test
    // reaches the next.
    vq::test::NetTestGuard guard;
};

// `windowBits` selects the container as zlib defines it: 15 writes a zlib stream, 15 + 16 a gzip
// file, and -15 bare deflate data without header or checksum.
QByteArray compress(const QByteArray &data, int windowBits)
{
    // Zeroing the struct leaves the allocator hooks null, which makes zlib use its own allocator.
    // deflateInit2 reads those fields, so they must be set before the call.
    z_stream zs{};
    deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY);
    // deflateBound gives the worst-case size for this stream, so a single deflate call with
    // Z_FINISH can complete and needs no output loop. It must come after deflateInit2, whose
    // settings it depends on.
    QByteArray out(int(deflateBound(&zs, uLong(data.size()))) + 32, '\0');
    // zlib declares next_in without const but does not write through it, so casting the constness
    // away leaves the caller's data unchanged.
    zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    zs.avail_in = uInt(data.size());
    zs.next_out = reinterpret_cast<Bytef *>(out.data());
    zs.avail_out = uInt(out.size());
    deflate(&zs, Z_FINISH);
    // The buffer was sized for the worst case; total_out is the number of bytes really written.
    // Without the cut, trailing zero bytes would be counted in the Content-Length of the replies
    // built from it.
    out.truncate(qsizetype(zs.total_out));
    deflateEnd(&zs);
    return out;
}

} // namespace

TEST(Base64, EncodesStandardAlphabetWithPadding)
{
    // The inputs cover the three padding lengths and the two characters where alphabets differ.
    // For FB FF the bits group as 111110, 111111, 1111 plus two zero bits, that is 62, 63 and 60,
    // giving "+/8" and one "=". The URL variant would write "-_8" there.
    const struct { QByteArray in; QString out; } cases[] = {
        {"", u""_s},
        {"a", u"YQ=="_s},
        {"ab", u"YWI="_s},
        {"abc", u"YWJj"_s},
        {"\xfb\xff", u"+/8="_s},
        {"user:pass", u"dXNlcjpwYXNz"_s},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(vq::Base64Encode(c.in), c.out) << c.in.toHex().constData();
        EXPECT_EQ(vq::Base64Decode(c.out), c.in);
    }
}

// Compares the whole request byte for byte, so header order, spelling and spacing are part of the
// contract. A header added or moved in the client has to be changed here too.
TEST_F(TransportTest, RequestHeadIsExactlyTheServiceForm)
{
    QByteArray captured;
    RawServer server([&](RawConnection &c) {
        // Stored before the reply is written, so the request is complete in `captured` by the time
        // Post returns 200.
        captured = c.readHttpRequest();
        c.write("HTTP/1.0 200 OK\r\nContent-Length: 0\r\n\r\n");
    });
    direct(server.port());
    vq::TUTHttpClient client;
    client.Connect();
    QStringList reply;
    // The fields arrive already percent-encoded and are joined with "&" unchanged. "username=a" is
    // 10 bytes, the "&" 1 and "content=a+%26b" 14, which makes the Content-Length of 25 expected
    // below.
    EXPECT_EQ(client.Post(u"plan/api/send.aspx"_s, {}, {u"username=a"_s, u"content=a+%26b"_s}, reply), 200);
    const QByteArray expected = "POST /plan/api/send.aspx HTTP/1.0\r\n"
                                "Connection: Keep-Alive\r\n"
                                "Host: 127.0.0.1:"
                                + QByteArray::number(server.port())
                                + "\r\n"
                                  "Accept: */*\r\n"
                                  "Accept-Language: zh-cn\r\n"
                                  "Accept-Encoding: gzip, deflate\r\n"
                                  "Content-Length: 25\r\n"
                                  "Content-Type: application/x-www-form-urlencoded\r\n"
                                  "Pragma: no-cache\r\n"
                                  "User-Agent: "
                                + vq::gbk::encode(vq::ExeName())
                                + "\r\n\r\n"
                                  "username=a&content=a+%26b";
    EXPECT_EQ(captured, expected);
    EXPECT_FALSE(vq::ExeName().isEmpty());
}

TEST_F(TransportTest, HostLineAlwaysCarriesThePort)
{
    TskNetProxy target;
    target.Host = u"sms.example"_s;
    target.Port = 80;
    // Builds the bytes without opening a connection. Port 80 is HTTP's default and could be left
    // out of Host, but this request form names it. A request with no fields still carries a zero
    // length and ends at the blank line.
    const QByteArray request = vq::TUTHttpTcpClient::BuildRequest(u"plan/x"_s, {}, target);
    EXPECT_TRUE(request.contains("\r\nHost: sms.example:80\r\n"));
    EXPECT_TRUE(request.contains("\r\nContent-Length: 0\r\n"));
    EXPECT_TRUE(request.endsWith("\r\n\r\n"));
}

// Replies as servers actually send them, and as they should not.
TEST_F(TransportTest, ReadsRepliesHoweverTheyArrive)
{
    // The same "deflate" label is used below for a zlib stream and for bare deflate data, because
    // servers send both under that name. The client has to tell them apart from the bytes.
    const QByteArray gzipBody = compress("result=0&description=ok", 15 + 16);
    const QByteArray zlibBody = compress("result=0", 15);
    const QByteArray rawDeflate = compress("result=0", -15);
    // Some rows turn on small details. The GBK text D6 D0 CE C4 is cut inside its first character,
    // so decoding block by block would garble it. The chunked body joins 4 and 3 bytes into one
    // line and carries a chunk extension to be skipped. The chunk size 7FFFFFFFFFFFFFFF is the
    // largest signed 64-bit number, so adding to it would overflow; it must be rejected as a size.
    const struct
    {
        const char *name;
        // An empty list makes the server end the connection without sending a byte.
        std::vector<QByteArray> writes; // sent one by one, with a pause between
        // False leaves the connection open, so the client must recognise the end of the reply from
        // its head. A client that waited for the close would run into the receive time-out
        // instead.
        bool closeAfter;
        int status;
        QStringList lines;
        // A pattern in which %1 becomes the server's port, known only once the server runs. Empty
        // means the reply is accepted, and then status and lines are compared.
        QString error;
    } cases[] = {
        {"plain", {"HTTP/1.0 200 OK\r\nContent-Length: 8\r\n\r\nresult=0"}, false, 200, {u"result=0"_s}, {}},
        {"lower-case length", {"HTTP/1.1 200 OK\r\ncontent-length: 5\r\n\r\na=1&b"}, false, 200, {u"a=1&b"_s}, {}},
        {"head split in pieces", {"HTTP/1.0 20", "0 OK\r\nContent-Le", "ngth: 3\r\n\r", "\na=1"}, false, 200,
         {u"a=1"_s}, {}},
        {"body in pieces", {"HTTP/1.0 200 OK\r\nContent-Length: 8\r\n\r\na=", "1\r\nb=2"}, false, 200,
         {u"a=1"_s, u"b=2"_s}, {}},
        {"bytes past the length ignored", {"HTTP/1.0 200 OK\r\nContent-Length: 3\r\n\r\na=1junk"}, false, 200,
         {u"a=1"_s}, {}},
        {"no length, body to the close", {"HTTP/1.0 200 OK\r\n\r\na=1"}, true, 200, {u"a=1"_s}, {}},
        {"no length on keep-alive", {"HTTP/1.0 200 OK\r\nConnection: Keep-Alive\r\n\r\n"}, false, 200, {}, {}},
        {"no reason phrase", {"HTTP/1.0 200\r\nContent-Length: 3\r\n\r\na=1"}, false, 200, {u"a=1"_s}, {}},
        {"status 404", {"HTTP/1.1 404 Not Found\r\nContent-Length: 2\r\n\r\nno"}, false, 404, {u"no"_s}, {}},
        {"GBK body decoded once across blocks",
         {"HTTP/1.0 200 OK\r\nContent-Length: 4\r\n\r\n\xd6", "\xd0\xce\xc4"}, false, 200, {u"中文"_s}, {}},
        {"gzip", {"HTTP/1.0 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: "
                  + QByteArray::number(gzipBody.size()) + "\r\n\r\n" + gzipBody},
         false, 200, {u"result=0&description=ok"_s}, {}},
        {"deflate", {"HTTP/1.0 200 OK\r\nContent-Encoding: deflate\r\nContent-Length: "
                     + QByteArray::number(zlibBody.size()) + "\r\n\r\n" + zlibBody},
         false, 200, {u"result=0"_s}, {}},
        {"raw deflate", {"HTTP/1.0 200 OK\r\nContent-Encoding: deflate\r\nContent-Length: "
                         + QByteArray::number(rawDeflate.size()) + "\r\n\r\n" + rawDeflate},
         false, 200, {u"result=0"_s}, {}},
        {"chunked", {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4;x=y\r\na=1&\r\n", "3\r\nb=2\r\n0\r\n\r\n"},
         false, 200, {u"a=1&b=2"_s}, {}},
        {"chunk size beyond any reply", {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                                         "7FFFFFFFFFFFFFFF\r\n0\r\n\r\n"},
         false, 0, {}, u"服务器(127.0.0.1:%1)的应答无效"_s},
        {"html instead of HTTP", {"<html><body>hello</body></html>\r\n\r\n"}, false, 0, {},
         u"服务器(127.0.0.1:%1)的应答无效"_s},
        {"closed before the head ends", {"HTTP/1.0 200 OK\r\n"}, true, 0, {}, u"服务器(127.0.0.1:%1)的应答无效"_s},
        {"closed without a byte", {}, true, 0, {}, u"服务器(127.0.0.1:%1)的应答中断：对方关闭了连接"_s},
        {"body cut short", {"HTTP/1.0 200 OK\r\nContent-Length: 8\r\n\r\nresu"}, true, 0, {},
         u"服务器(127.0.0.1:%1)的应答不完整(4/8)"_s},
        // A status line came back: the request was answered, whatever broke after.
        {"error status, body cut short", {"HTTP/1.0 500 Server Error\r\nContent-Length: 80\r\n\r\nerr"}, true,
         500, {}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        RawServer server([&](RawConnection &conn) {
            conn.readHttpRequest();
            for (const QByteArray &w : c.writes) {
                conn.write(w);
                // The pause lets each piece reach the client as a read of its own. Written back to
                // back, TCP could merge them and the split cases would test nothing.
                std::this_thread::sleep_for(std::chrono::milliseconds(30));
            }
            if (c.closeAfter)
                conn.close();
            else
                conn.waitForStop();
        });
        direct(server.port());
        QStringList lines;
        int status = 0;
        const QString error = post(&lines, &status);
        // The pattern is filled in only when there is one, since arg() on a string without a place
        // marker warns at run time.
        EXPECT_EQ(error, c.error.isEmpty() ? QString() : c.error.arg(server.port()));
        if (c.error.isEmpty()) {
            EXPECT_EQ(status, c.status);
            EXPECT_EQ(lines, c.lines);
        }
    }
}

// An answer without a readable status line came after the whole request:
// the service had it and may have taken it, on the socket and the libcurl
// route alike. It is never sent again.
TEST_F(TransportTest, AnAnswerThatIsNoHttpAfterAWholeRequestMayHaveArrived)
{
    // libcurl takes a proxy from these variables. One set on the machine running the tests would
    // send the mode 3 request there instead of to the scripted server.
    qunsetenv("http_proxy");
    qunsetenv("HTTP_PROXY");
    qunsetenv("all_proxy");
    qunsetenv("ALL_PROXY");
    // Here the retry budget is not zero on purpose: a client that wrongly sent the request again
    // would have time to do so, and the request count below would show it.
    vq::setNetTimeouts({2000, 2000, 2000});
    const struct
    {
        const char *name;
        QByteArray answer;
    } answers[] = {
        {"html", "<html><body>busy</body></html>\r\n\r\n"},
        {"a status that is no number", "HTTP/1.0 abc OK\r\nContent-Length: 0\r\n\r\n"},
        {"a status of four digits", "HTTP/1.0 2000 odd\r\nContent-Length: 0\r\n\r\n"},
    };
    // The same answers go through both routes, because callers rely on replyLost() meaning the
    // same whichever one carried the request.
    for (const int mode : {0, 3}) {
        for (const auto &a : answers) {
            SCOPED_TRACE(std::string(a.name) + (mode == 0 ? ", socket" : ", libcurl"));
            std::atomic<int> requests{0};
            RawServer server([&](RawConnection &conn) {
                // A connection that ends without a request is not counted, so `requests` holds the
                // requests that really reached the service.
                if (conn.readHttpRequest().isEmpty())
                    return;
                ++requests;
                conn.write(a.answer);
                conn.close();
            });
            direct(server.port(), mode);
            try {
                vq::TUTHttpClient client;
                QStringList lines;
                const int status = client.Post(u"plan/api/send.aspx"_s, {}, {u"a=1"_s}, lines);
                ADD_FAILURE() << "answered " << status;
            } catch (const vq::ENetError &e) {
                // replyLost() tells the caller that the service may have acted on the request.
                // Repeating a send after this could deliver the message twice.
                EXPECT_TRUE(e.replyLost()) << e.message().toStdString();
                // Just the beginning of the message is compared, which leaves either route free to
                // word the rest in its own way.
                EXPECT_TRUE(e.message().startsWith(u"服务器(127.0.0.1:%1)的应答"_s.arg(server.port())))
                    << e.message().toStdString();
            }
            EXPECT_EQ(requests.load(), 1);
        }
    }
}

TEST_F(TransportTest, SilentServerTimesOut)
{
    // The server accepts and then reads nothing. The small request still fits into the system's
    // socket buffers, so sending succeeds and it is the wait for the reply that runs out.
    RawServer server([](RawConnection &c) { c.waitForStop(); });
    direct(server.port());
    vq::setNetTimeouts({1000, 500, 0});
    QElapsedTimer timer;
    timer.start();
    const QString error = post();
    EXPECT_EQ(error, u"服务器(127.0.0.1:%1)的应答中断：等待超时"_s.arg(server.port()));
    // The receive time-out is 500 ms; the wide margin is for slow machines while still catching a
    // wait that ignores the setting.
    EXPECT_LT(timer.elapsed(), 4000);
}

TEST_F(TransportTest, SystemSettingsModeFailsOnSilenceNotOnLength)
{
    qunsetenv("http_proxy");
    qunsetenv("HTTP_PROXY");
    qunsetenv("all_proxy");
    qunsetenv("ALL_PROXY");
    // Connecting and receiving add up to 1500 ms. The first server below needs four pauses of 450
    // ms, 1800 ms in all, so a limit on total duration would break it, while no single gap comes
    // near the 1000 ms for receiving.
    vq::setNetTimeouts({500, 1000, 0});
    // A reply that keeps coming for well past connect and receive time-outs
    // together arrives whole.
    {
        RawServer server([](RawConnection &conn) {
            conn.readHttpRequest();
            conn.write("HTTP/1.0 200 OK\r\nContent-Length: 8\r\n\r\n");
            for (const char *piece : {"re", "su", "lt", "=0"}) {
                std::this_thread::sleep_for(std::chrono::milliseconds(450));
                conn.write(piece);
            }
            conn.waitForStop();
        });
        direct(server.port(), 3);
        QStringList lines;
        int status = 0;
        EXPECT_EQ(post(&lines, &status), QString());
        EXPECT_EQ(status, 200);
        EXPECT_EQ(lines, QStringList{u"result=0"_s});
    }
    // A server that answers nothing fails a few seconds after the receive
    // time-out (curl judges the speed over a window of some seconds).
    {
        RawServer server([](RawConnection &conn) { conn.waitForStop(); });
        direct(server.port(), 3);
        QElapsedTimer timer;
        timer.start();
        const QString error = post();
        EXPECT_FALSE(error.isEmpty());
        EXPECT_LT(timer.elapsed(), 8000) << error.toStdString();
    }
}

TEST_F(TransportTest, UnreachableServerNamesAddressAndPort)
{
    // With nothing listening on the port, the system refuses the connection at once and no
    // time-out is involved.
    const int port = vq::test::unusedPort();
    direct(port);
    EXPECT_EQ(post(), u"连接服务器(127.0.0.1:%1)失败：连接被拒绝"_s.arg(port));
}

TEST_F(TransportTest, UnknownModeConnectsNothing)
{
    // The port is unused so that a client which did try to connect would report a refusal. Getting
    // the message about the mode instead shows that the mode was checked first.
    direct(vq::test::unusedPort(), 7);
    EXPECT_EQ(post(), u"未知的代理方式 7"_s);
}

// One client object posts three times while the server hangs up after each reply. The retry budget
// is still 0 from SetUp, so replacing a connection that the server closed between requests does
// not depend on it.
TEST_F(TransportTest, KeepAliveJobReconnectsWhenServerClosed)
{
    RawServer server([](RawConnection &c) {
        c.readHttpRequest();
        c.write("HTTP/1.0 200 OK\r\nContent-Length: 3\r\n\r\na=1");
        c.close();
    });
    direct(server.port());
    vq::TUTHttpClient client;
    client.Connect();
    for (int i = 0; i < 3; ++i) {
        QStringList reply;
        EXPECT_EQ(client.Post(u"plan/x"_s, {}, {}, reply), 200);
        EXPECT_EQ(reply, QStringList{u"a=1"_s});
    }
    // One connection for each request: the client noticed every close and neither failed on the
    // dead socket nor opened extra ones.
    EXPECT_EQ(server.connections(), 3);
}

TEST_F(TransportTest, LateReplyIsNeverTakenForTheNextAnswer)
{
    // The first reply comes once the client has given up waiting for it, and
    // the next request goes only after it came.
    std::atomic<int> connection{0};
    // These flags put the two threads in order: the server holds its first reply until the client
    // has failed, and the test holds its second request until that reply is written.
    std::atomic<bool> gaveUp{false};
    std::atomic<bool> lateWritten{false};
    RawServer server([&](RawConnection &c) {
        // Decided once per connection, not per request. If the client reused the first connection,
        // its second request would also be answered with the late text and the test would see it.
        const bool first = connection++ == 0;
        for (;;) {
            if (c.readHttpRequest().isEmpty())
                return;
            if (first) {
                while (!gaveUp)
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                c.write("HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\na=late");
                lateWritten = true;
                continue;
            }
            c.write("HTTP/1.1 200 OK\r\nContent-Length: 7\r\n\r\na=fresh");
        }
    });
    direct(server.port());
    // The receive time-out is short because the first request is meant to run into it in full.
    vq::setNetTimeouts({2000, 300, 0});
    vq::TUTHttpClient client;
    client.Connect();
    QStringList reply;
    EXPECT_THROW(client.Post(u"plan/x"_s, {}, {}, reply), vq::ENetError);
    gaveUp = true;
    ASSERT_TRUE(vq::test::waitUntil([&] { return lateWritten.load(); }));
    EXPECT_EQ(client.Post(u"plan/x"_s, {}, {}, reply), 200);
    EXPECT_EQ(reply, QStringList{u"a=fresh"_s});
    // The second connection shows how the mix-up is avoided: after a time-out the old connection
    // is given up, together with whatever may still arrive on it.
    EXPECT_EQ(server.connections(), 2);
}

TEST_F(TransportTest, OneConnectionServesManyRequests)
{
    RawServer server([](RawConnection &c) {
        for (;;) {
            if (c.readHttpRequest().isEmpty())
                return;
            c.write("HTTP/1.0 200 OK\r\nConnection: Keep-Alive\r\nContent-Length: 3\r\n\r\na=1");
        }
    });
    direct(server.port());
    vq::TUTHttpClient client;
    client.Connect();
    // The list is both the fields to send and the place for the reply, so Post must have finished
    // with the fields before it overwrites them. The first request sends "x=1", the later ones
    // send the "a=1" just received.
    QStringList list{u"x=1"_s};
    for (int i = 0; i < 5; ++i)
        ASSERT_EQ(client.Post(u"plan/x"_s, {}, list, list), 200); // same list in and out
    EXPECT_EQ(list, QStringList{u"a=1"_s});
    // Five requests over one connection, because the replies have a length and the server keeps
    // the connection open.
    EXPECT_EQ(server.connections(), 1);
}

// --- proxy handshakes against scripted proxies --------------------------------

namespace {

void setProxy(int mode, int proxyPort, const QString &user = {}, const QString &pass = {})
{
    vq::SetNetProxy(vq::test::NetTestGuard::route(mode, proxyPort, u"10.1.2.3"_s, 8080, user, pass));
}

// Plays the service behind an opened tunnel, on the connection that carried the handshake. It
// stays open afterwards, so the client has to stop reading after the 8 bytes announced.
void answerHttp(RawConnection &c)
{
    c.readHttpRequest();
    c.write("HTTP/1.0 200 OK\r\nContent-Length: 8\r\n\r\nresult=0");
    c.waitForStop();
}

} // namespace

TEST_F(TransportTest, HttpProxyTunnelRequestAndAnswers)
{
    // %1: the proxy's port.
    const struct { const char *answer; QString error; } cases[] = {
        {"HTTP/1.0 200 Connection established\r\nProxy-agent: x\r\n\r\n", {}},
        {"HTTP/1.1 200 Connection established\r\n\r\n", {}},
        {"HTTP/1.0 407 Proxy Authentication Required\r\n\r\n", u"代理服务器(127.0.0.1:%1)拒绝了用户名或密码"_s},
        {"HTTP/1.0 401 Unauthorized\r\n\r\n", u"代理服务器(127.0.0.1:%1)拒绝了用户名或密码"_s},
        {"HTTP/1.0 400 Bad Request\r\n\r\n",
         u"代理服务器(127.0.0.1:%1)拒绝连接服务器(10.1.2.3:8080)(HTTP 400)"_s},
        {"HTTP/1.0 2000 odd\r\n\r\n", u"代理服务器(127.0.0.1:%1)的应答无效"_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.answer);
        QByteArray connect;
        RawServer proxy([&](RawConnection &conn) {
            connect = conn.readUntil("\r\n\r\n");
            // The status line and the headers come in separate writes.
            const QByteArray answer(c.answer);
            // Twelve bytes end right after the third status digit. For the "2000" case the first
            // piece therefore reads "HTTP/1.0 200", and a client judging by it would take the
            // tunnel as open. It has to wait for the rest of the line.
            conn.write(answer.left(12));
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            conn.write(answer.mid(12));
            answerHttp(conn);
        });
        setProxy(1, proxy.port(), u"用户"_s, u"p:w"_s);
        QStringList reply;
        const QString error = post(&reply);
        // Name and password are joined with a colon, encoded as GBK and then put into Base64. The
        // colon inside the password stays as it is, since the first colon is what ends the name.
        EXPECT_EQ(connect, "CONNECT 10.1.2.3:8080 HTTP/1.0\r\nUser-Agent: vq/1.0\r\nProxy-Connection: Keep-Alive\r\n"
                           "Proxy-authorization:basic "
                               + vq::gbk::encode(u"用户:p:w"_s).toBase64() + "\r\n\r\n");
        if (c.error.isEmpty()) {
            EXPECT_EQ(error, QString());
            EXPECT_EQ(reply, QStringList{u"result=0"_s});
        } else {
            EXPECT_EQ(error, c.error.arg(proxy.port()));
        }
    }
}

TEST_F(TransportTest, HttpProxyWithoutUserSendsNoAuthorization)
{
    QByteArray connect;
    RawServer proxy([&](RawConnection &conn) {
        connect = conn.readUntil("\r\n\r\n");
        conn.write("HTTP/1.0 200 Connection established\r\n\r\n");
        answerHttp(conn);
    });
    setProxy(1, proxy.port());
    EXPECT_EQ(post(), QString());
    // With no user set the header is left out altogether, not sent with empty credentials.
    EXPECT_FALSE(connect.contains("Proxy-authorization"));
}

TEST_F(TransportTest, Socks5Negotiation)
{
    // SOCKS5 stores each length in one byte, so 255 is the most it can carry. With 300 characters
    // the test sees that both are cut to fit and that the length byte does not wrap round to 44.
    const QString longUser(300, u'u');
    const QString longPass(300, u'p');
    // Binary answers holding a zero byte are given with their size, because a plain literal would
    // end there. In the answer with a name, type 3 is followed by a length of 3, "abc" and the
    // port. The client must consume exactly that, or the leftover would be read as the start of
    // the HTTP reply.
    const struct
    {
        const char *name;
        QByteArray method;      // the proxy's choice
        QByteArray authAnswer;  // empty: no sub-negotiation expected
        QByteArray connectAnswer;
        QString error;
    } cases[] = {
        {"no authentication", QByteArray("\x05\x00", 2), {}, QByteArray("\x05\x00\x00\x01\x7f\x00\x00\x01\x1f\x90", 10), {}},
        {"user and password", "\x05\x02", QByteArray("\x01\x00", 2),
         QByteArray("\x05\x00\x00\x01\x7f\x00\x00\x01\x1f\x90", 10), {}},
        {"bound address as a name", QByteArray("\x05\x00", 2), {}, QByteArray("\x05\x00\x00\x03\x03" "abc\x1f\x90", 10), {}},
        // %1: the proxy's port.
        {"methods refused", "\x05\xff", {}, {}, u"代理服务器(127.0.0.1:%1)不接受本程序的认证方式"_s},
        {"wrong password", "\x05\x02", QByteArray("\x01\x01", 2), {}, u"代理服务器(127.0.0.1:%1)拒绝了用户名或密码"_s},
        {"auth answer cut", "\x05\x02", QByteArray("\x01", 1), {}, u"代理服务器(127.0.0.1:%1)拒绝了用户名或密码"_s},
        {"target refused", QByteArray("\x05\x00", 2), {}, QByteArray("\x05\x05\x00\x01\x00\x00\x00\x00\x00\x00", 10),
         u"代理服务器(127.0.0.1:%1)无法连接到服务器(10.1.2.3:8080)"_s},
        {"target not allowed", QByteArray("\x05\x00", 2), {},
         QByteArray("\x05\x02\x00\x01\x00\x00\x00\x00\x00\x00", 10),
         u"代理服务器(127.0.0.1:%1)拒绝连接服务器(10.1.2.3:8080)"_s},
        {"target answer cut", QByteArray("\x05\x00", 2), {}, QByteArray("\x05\x00", 2),
         u"与代理服务器(127.0.0.1:%1)的连接中断：对方关闭了连接"_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray greeting, auth, request;
        RawServer proxy([&](RawConnection &conn) {
            greeting = conn.readExact(4);
            conn.write(c.method);
            if (!c.authAnswer.isEmpty()) {
                // The login message is a version byte and a length byte, the name, another length
                // byte and the password: 2 + 255 + 1 + 255, or 513 bytes.
                auth = conn.readExact(2 + 255 + 1 + 255);
                conn.write(c.authAnswer);
                // The server hangs up after an answer other than 01 00, so the single byte of
                // "auth answer cut" is followed by the end of the connection.
                if (c.authAnswer != QByteArray("\x01\x00", 2)) {
                    conn.close();
                    return;
                }
            }
            // The cast matters: where char is signed, the stored byte compares as -1 and would not
            // equal the int 0xff.
            if (c.method.at(1) == char(0xff)) {
                conn.waitForStop();
                return;
            }
            request = conn.readExact(10);
            conn.write(c.connectAnswer);
            // Fewer than four bytes do not even reach the address type, so closing here breaks the
            // connection in the middle of the proxy's answer.
            if (c.connectAnswer.size() < 4) {
                conn.close();
                return;
            }
            answerHttp(conn);
        });
        setProxy(2, proxy.port(), longUser, longPass);
        QStringList reply;
        EXPECT_EQ(post(&reply), c.error.isEmpty() ? QString() : c.error.arg(proxy.port()));
        // Version 5, then two methods on offer: 0 for no authentication and 2 for user and
        // password. The proxy picks one of them.
        EXPECT_EQ(greeting, QByteArray("\x05\x02\x00\x02", 4));
        if (!c.authAnswer.isEmpty()) {
            EXPECT_EQ(auth, "\x01\xff" + QByteArray(255, 'u') + "\xff" + QByteArray(255, 'p'));
        }
        if (!c.connectAnswer.isEmpty()) {
            EXPECT_EQ(request, QByteArray("\x05\x01\x00\x01\x0a\x01\x02\x03\x1f\x90", 10));
        }
        if (c.error.isEmpty()) {
            EXPECT_EQ(reply, QStringList{u"result=0"_s});
        }
    }
}

// A proxy that refuses the negotiation (the tunnel, or SOCKS5's methods)
// gives no route to the service: the client closes that connection, and its
// next request negotiates afresh on a new one instead of going to the proxy
// unnegotiated.
TEST_F(TransportTest, AFailedProxyNegotiationClosesItsConnection)
{
    const struct
    {
        const char *name;
        int mode;
        QString error;
    } cases[] = {
        {"HTTP tunnel refused", 1, u"代理服务器(127.0.0.1:%1)拒绝连接服务器(10.1.2.3:8080)(HTTP 400)"_s},
        {"SOCKS5 methods refused", 2, u"代理服务器(127.0.0.1:%1)不接受本程序的认证方式"_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A marker that differs from an empty read, so the check at the end also fails if the
        // handler never came to look at the refused connection.
        QByteArray afterRefusal = "(not read)";
        int connections = 0;
        {
            std::atomic<int> opened{0};
            RawServer proxy([&](RawConnection &conn) {
                // The first connection is refused and later ones are let through, so the second
                // Post can succeed only by negotiating again.
                const bool first = ++opened == 1;
                if (c.mode == 1) {
                    conn.readUntil("\r\n\r\n");
                    conn.write(first ? "HTTP/1.0 400 Bad Request\r\n\r\n" : "HTTP/1.0 200 Connection established\r\n\r\n");
                } else {
                    conn.readExact(4);
                    conn.write(first ? QByteArray("\x05\xff", 2) : QByteArray("\x05\x00", 2));
                    if (!first) {
                        conn.readExact(10);
                        conn.write(QByteArray("\x05\x00\x00\x01\x7f\x00\x00\x01\x1f\x90", 10));
                    }
                }
                if (first) {
                    // What the client sends on the refused connection: nothing, it ends.
                    afterRefusal = conn.readUntil("\r\n\r\n", 10000);
                    return;
                }
                answerHttp(conn);
            });
            setProxy(c.mode, proxy.port());
            vq::TUTHttpClient client;
            QStringList lines;
            try {
                client.Post(u"plan/api/query.aspx"_s, {}, {u"a=1"_s}, lines);
                ADD_FAILURE() << "the refused negotiation went through";
            } catch (const vq::ENetError &e) {
                EXPECT_EQ(e.message(), c.error.arg(proxy.port()));
            }
            lines.clear();
            try {
                client.Post(u"plan/api/query.aspx"_s, {}, {u"a=1"_s}, lines);
            } catch (const vq::ENetError &e) {
                ADD_FAILURE() << e.message().toStdString();
            }
            EXPECT_EQ(lines, QStringList{u"result=0"_s});
            // Copied out because the server ends with this block. Ending it first matters for
            // `afterRefusal` too, which its handler writes and which is compared afterwards.
            connections = proxy.connections();
        }
        EXPECT_EQ(afterRefusal, QByteArray());
        // One connection per Post: the retry budget is 0 here, so the refused request made no
        // second attempt of its own.
        EXPECT_EQ(connections, 2);
    }
}

TEST_F(TransportTest, Socks5SendsHostNamesForTheProxyToResolve)
{
    QByteArray request;
    RawServer proxy([&](RawConnection &conn) {
        conn.readExact(4);
        conn.write(QByteArray("\x05\x00", 2));
        // Three fixed bytes, the address type, the name's length, the 11 bytes of "sms.example"
        // and two for the port, 18 in all. The type is 3 and the length byte 0B, so the name goes
        // out unresolved.
        request = conn.readExact(3 + 1 + 1 + 11 + 2);
        conn.write(QByteArray("\x05\x00\x00\x01\x7f\x00\x00\x01\x00\x50", 10));
        answerHttp(conn);
    });
    setProxy(2, proxy.port());
    // setProxy fixes the service to a numeric address, so the active settings are copied, given a
    // host name and put back.
    TskNetProxy p = vq::NetProxyCopy();
    p.Host = u"sms.example"_s;
    p.Port = 80;
    vq::SetNetProxy(p);
    EXPECT_EQ(post(), QString());
    EXPECT_EQ(request, QByteArray("\x05\x01\x00\x03\x0bsms.example\x00\x50", 18));
}

// --- trying again while the way to the service never opened -----------------

namespace {

// Hears what the transport says while it waits to try again; `onWait` runs
// at each wait, on the requesting thread: the test ends its fault there.
struct Waits
{
    // The number of the attempt about to be made, not of the one that failed: the first wait
    // reports 2.
    QList<int> attempts;
    QStringList reasons;
    std::function<void()> onWait;
    // Left empty it means nobody asks to stop, and the watch then answers false.
    std::function<bool()> stop;
    // The watch takes effect by existing, so a test keeps a Waits alive around Post and hands it
    // to nobody. Its callbacks hold `this`, so a Waits must not be copied or moved. It is declared
    // last so that the members it uses are built before it and destroyed after it.
    vq::NetRetryWatch watch{[this](int attempt, const QString &reason) {
                                attempts.append(attempt);
                                reasons.append(reason);
                                if (onWait)
                                    onWait();
                            },
                            [this] { return stop && stop(); }};
};

// A proxy's answer to CONNECT, then the service's reply through the tunnel.
void tunnel(RawConnection &c, const QByteArray &answer)
{
    c.readUntil("\r\n\r\n");
    c.write(answer);
    // The spaces keep the test to the status field, so a 200 inside some other word does not open
    // the tunnel. Other answers end the connection, as a refusing proxy would.
    if (answer.contains(" 200 "))
        answerHttp(c);
    else
        c.close();
}

// A SOCKS5 proxy without authentication whose connect answer is `code`.
void socks(RawConnection &c, char code)
{
    c.readExact(4);
    c.write(QByteArray("\x05\x00", 2));
    c.readExact(10);
    // The code is the second byte of a 10-byte answer: 0 opens the way, 5 reports that the target
    // refused, and 2 that the proxy's rules forbid it. The client treats 5 as worth another try
    // and 2 as final.
    c.write(QByteArray("\x05", 1) + code + QByteArray("\x00\x01\x7f\x00\x00\x01\x1f\x90", 8));
    if (code == 0)
        answerHttp(c);
    else
        c.close();
}

} // namespace

TEST_F(TransportTest, TriesAgainOnlyWhileTheWayNeverOpened)
{
    // `script` serves the nth connection (from 0) of the server the client
    // goes to: the service (mode 0) or the proxy (modes 1 and 2). %1 is its
    // port. With `refused` it refuses connections until the test lets them in
    // at the first wait (`forever`: never).
    enum Refusal { NotRefused, UntilFirstWait, Forever };
    // What decides is whether the service can have seen the request. A refused connection, a proxy
    // that is down and a proxy that cannot get through leave it unsent, so it may be tried again.
    // A wrong login or a ban would just repeat itself, and a request that went out whole might be
    // carried out twice.
    const struct
    {
        const char *name;
        int mode;
        Refusal refused;
        std::function<void(RawConnection &, int)> script;
        QString error;   // empty: answered "result=0"
        bool replyLost;
        QStringList reasons; // of each wait
        // Counts accepted connections; refused attempts leave no trace here, which is why the
        // service that refuses throughout has 0.
        int connections;
    } cases[] = {
        {"service refuses, then listens", 0, UntilFirstWait, [](RawConnection &c, int) { answerHttp(c); }, {}, false,
         {u"连接服务器(127.0.0.1:%1)失败：连接被拒绝"_s}, 1},
        {"service refuses for the whole wait", 0, Forever, [](RawConnection &c, int) { answerHttp(c); },
         u"连接服务器(127.0.0.1:%1)失败：连接被拒绝"_s, false, {}, 0},
        {"request went whole, reply lost: never again", 0, NotRefused,
         [](RawConnection &c, int) {
             // Reading the request whole before closing is the point of this case: the budget is
             // 60 seconds, yet a second connection must not come.
             c.readHttpRequest();
             c.close();
         },
         u"服务器(127.0.0.1:%1)的应答中断：对方关闭了连接"_s, true, {}, 1},
        {"HTTP proxy down, then back", 1, UntilFirstWait,
         [](RawConnection &c, int) { tunnel(c, "HTTP/1.0 200 Connection established\r\n\r\n"); }, {}, false,
         {u"连接代理服务器(127.0.0.1:%1)失败：连接被拒绝"_s}, 1},
        {"HTTP proxy cannot reach the service once", 1, NotRefused,
         [](RawConnection &c, int n) {
             // A 500 from the proxy counts as failing to reach the service and is tried again,
             // unlike the 400 in the tunnel test, which is reported as a refusal.
             tunnel(c, n == 0 ? "HTTP/1.0 500 Unable to connect\r\n\r\n"
                              : "HTTP/1.0 200 Connection established\r\n\r\n");
         },
         {}, false, {u"代理服务器(127.0.0.1:%1)无法连接到服务器(10.1.2.3:8080)"_s}, 2},
        {"HTTP proxy goes away during its answer", 1, NotRefused,
         [](RawConnection &c, int n) {
             // The proxy leaves after CONNECT and before any answer. The request proper has not
             // been sent at that point, so a new attempt cannot repeat it.
             if (n == 0) {
                 c.readUntil("\r\n\r\n");
                 c.close();
                 return;
             }
             tunnel(c, "HTTP/1.0 200 Connection established\r\n\r\n");
         },
         {}, false, {u"与代理服务器(127.0.0.1:%1)的连接中断：对方关闭了连接"_s}, 2},
        {"HTTP proxy refuses the password: never again", 1, NotRefused,
         [](RawConnection &c, int) { tunnel(c, "HTTP/1.0 407 Proxy Authentication Required\r\n\r\n"); },
         u"代理服务器(127.0.0.1:%1)拒绝了用户名或密码"_s, false, {}, 1},
        {"SOCKS5 proxy cannot reach the service once", 2, NotRefused,
         [](RawConnection &c, int n) { socks(c, n == 0 ? 5 : 0); }, {}, false,
         {u"代理服务器(127.0.0.1:%1)无法连接到服务器(10.1.2.3:8080)"_s}, 2},
        {"SOCKS5 proxy down, then back", 2, UntilFirstWait, [](RawConnection &c, int) { socks(c, 0); }, {}, false,
         {u"连接代理服务器(127.0.0.1:%1)失败：连接被拒绝"_s}, 1},
        {"SOCKS5 proxy not allowed to connect: never again", 2, NotRefused,
         [](RawConnection &c, int) { socks(c, 2); }, u"代理服务器(127.0.0.1:%1)拒绝连接服务器(10.1.2.3:8080)"_s,
         false, {}, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::atomic<int> served{0};
        // `served` numbers the connections from 0 across handler calls, which is how a script can
        // fail the first and serve the second.
        RawServer server([&](RawConnection &conn) { c.script(conn, served++); });
        if (c.mode == 0)
            direct(server.port());
        else
            setProxy(c.mode, server.port());
        // A budget the test never waits out, but for the case that refuses
        // for the whole of it.
        vq::setNetTimeouts({2000, 2000, c.refused == Forever ? 300 : 60000});
        if (c.refused != NotRefused)
            server.refuseConnections();
        // Must exist before Post, since it records the waits that happen inside that call.
        Waits waits;
        // Lifting the refusal from within the wait makes the order certain: the first attempt has
        // failed and the second has not begun. No sleep has to guess the moment.
        if (c.refused == UntilFirstWait)
            waits.onWait = [&] { server.allowConnections(); };
        bool lost = false;
        QString error;
        QStringList reply;
        try {
            vq::TUTHttpClient client;
            client.Connect();
            client.Post(u"plan/api/query.aspx"_s, {}, {u"a=1"_s}, reply);
        } catch (const vq::ENetError &e) {
            error = e.message();
            lost = e.replyLost();
        }
        EXPECT_EQ(error, c.error.isEmpty() ? QString() : c.error.arg(server.port()));
        EXPECT_EQ(lost, c.replyLost);
        if (c.error.isEmpty()) {
            EXPECT_EQ(reply, QStringList{u"result=0"_s});
        }
        if (c.refused == Forever) {
            // tried again and again, each time refused, until the budget ran out
            EXPECT_GE(waits.attempts.size(), 2);
            // When the budget runs out, the caller gets the same text that the waits reported, not
            // a separate message about giving up.
            for (const QString &reason : std::as_const(waits.reasons))
                EXPECT_EQ(reason, c.error.arg(server.port()));
        } else {
            QStringList reasons;
            for (const QString &r : c.reasons)
                reasons.append(r.arg(server.port()));
            EXPECT_EQ(waits.reasons, reasons);
            EXPECT_EQ(waits.attempts.size(), reasons.size());
        }
        EXPECT_EQ(server.connections(), c.connections);
    }
}

TEST_F(TransportTest, AJobsNextRequestWaitsOutARefusalOnAFreshConnection)
{
    RawServer server([](RawConnection &c) {
        c.readHttpRequest();
        c.write("HTTP/1.0 200 OK\r\nContent-Length: 8\r\n\r\nresult=0");
        c.close();
    });
    direct(server.port());
    vq::setNetTimeouts({2000, 2000, 60000});
    Waits waits;
    // Harmless for the first request, which meets no refusal and so no wait. It acts during the
    // second.
    waits.onWait = [&] { server.allowConnections(); };
    vq::TUTHttpClient client;
    client.Connect();
    QStringList reply;
    EXPECT_EQ(client.Post(u"plan/x"_s, {}, {}, reply), 200);
    // The service closed the connection and went away for a moment.
    server.refuseConnections();
    // The held connection is already closed, so the client opens a new one and is refused, waits
    // once, and gets through on attempt 2. Finding the old connection dead does not count as a
    // wait, or the list below would be longer.
    EXPECT_EQ(client.Post(u"plan/x"_s, {}, {}, reply), 200);
    EXPECT_EQ(reply, QStringList{u"result=0"_s});
    EXPECT_EQ(waits.attempts, QList<int>{2});
    // value(0) gives 0 for an empty list, so a missing wait shows up as a failed comparison and
    // not as an out-of-range access.
    EXPECT_EQ(vq::NetRetryWatch::WaitingText(waits.attempts.value(0)), u"连接中断，正在重试(2)…"_s);
    EXPECT_EQ(server.connections(), 2);
}

TEST_F(TransportTest, AStopEndsTheWaitAtOnce)
{
    // The wait can be ended from two sides: by the watch, which stops one job, and by StopWorkers,
    // which acts for the whole program.
    const struct { const char *name; bool byWatch; } cases[] = {{"the job's stop", true}, {"the program quits", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        RawServer server([](RawConnection &conn) { answerHttp(conn); });
        server.refuseConnections();
        direct(server.port());
        // A budget no test run waits out: only the stop ends the wait.
        vq::setNetTimeouts({2000, 2000, 600000});
        bool stopped = false;
        Waits waits;
        waits.stop = [&] { return stopped; };
        // The stop is raised once the wait has begun, so it must interrupt a wait in progress.
        // With ten minutes of budget, a transport that ignored it would visibly hang.
        waits.onWait = [&] {
            if (c.byWatch)
                stopped = true;
            else
                vq::StopWorkers();
        };
        // A stop has no message of its own; the caller gets the failure that led to the wait.
        EXPECT_EQ(post(), u"连接服务器(127.0.0.1:%1)失败：连接被拒绝"_s.arg(server.port()));
        // StopWorkers changes state shared by the whole program. Without this call, later cases
        // and tests would find their waits ended from the start.
        vq::AllowWorkers();
        // A single wait is recorded, so after the stop no further attempt was made and no new wait
        // begun.
        EXPECT_EQ(waits.attempts, QList<int>{2});
        EXPECT_EQ(server.connections(), 0);
    }
}
