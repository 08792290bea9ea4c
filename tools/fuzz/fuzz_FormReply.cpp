// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer target for the replies of the form API: the HTTP reply as the
// transport reads it off the connection (head, length, chunks, compressed
// bodies), then its body as the client reads it (name=value pairs with their
// escapes), the list items in it and the received messages among them. The
// first byte picks the entry: odd, the whole HTTP reply; even, the body alone.
#include "Gbk.h"
#include "ReceiveSpool.h"
#include "ut_SmsClient.h"
#include "ut_Vorqnet.h"

#include <QByteArray>

#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>

using namespace Qt::StringLiterals;

namespace {

// The transport reading its reply from one end of a socket pair whose other
// end has written the input and closed.
class ReplyConnection : public vq::TUTHttpTcpClient
{
public:
    explicit ReplyConnection(int fd)
    {
        FClient = fd;
        FConnected = true;
    }
};

// The body of the HTTP reply in the input; false when the transport refuses it.
bool readHttpReply(const QByteArray &reply, QByteArray &body)
{
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0)
        abort();
    // The pair's buffer holds more than the longest input the target is run with.
    if (::write(fds[1], reply.constData(), size_t(reply.size())) != reply.size())
        abort();
    ::close(fds[1]);
    ReplyConnection connection(fds[0]);
    try {
        QList<std::pair<QString, QString>> headers;
        connection.ReadReply(body, &headers);
    } catch (const vq::ENetError &) {
        connection.Close();
        return false;
    }
    connection.Close();
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    QByteArray body(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    if ((data[0] & 1) && !readHttpReply(QByteArray(body), body))
        return 0;
    vq::NameValueList reply;
    try {
        vq::TVqSmsClient::ParseReply(vq::SplitTextLines(vq::gbk::decode(body)), reply);
    } catch (const vq::ENetError &) {
        // a broken escape: the client reports the reply as failed
    }
    for (const QString &item : vq::ReplyItems(reply))
        (void)vq::SplitReplyItem(item);
    (void)reply.intValue(u"balance"_s);
    (void)vq::shell::ParseReceiveReply(reply, data[0] & 2);
    return 0;
}
