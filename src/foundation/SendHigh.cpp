// SPDX-License-Identifier: GPL-3.0-or-later
#include "SendHigh.h"

#include "Mime.h"
#include "ut_FileDownLoadThread.h"

using namespace Qt::StringLiterals;

namespace vq {

// Calls the upload web service and reduces its replies to a number and a message. The class
// methods name the operation, pass the arguments as text and return the reply unparsed.
// UploadContent cuts the data into chunks and sends them in order through UploadChunk, which
// obtains a service object from GetSendHighSoap for each one and turns SOAP errors into -1.
SendHighSoap::SendHighSoap(const QString &address)
    : FService(address, SoapVersion::Soap12)
{
}

QString SendHighSoap::CheckContent(const QString &Username, const QString &Password, const QString &Content,
                                   const QString &Attime) const
{
    return FService.Invoke(u"CheckContent"_s, {{u"Username"_s, Username},
                                               {u"Password"_s, Password},
                                               {u"Content"_s, Content},
                                               {u"Attime"_s, Attime}});
}

QString SendHighSoap::SmsSendHigh(const QString &Username, const QString &Password, const QString &token,
                                  const QByteArray &Content, int number) const
{
    // The content is bytes here, so it travels as Base64, unlike the plain text given to
    // CheckContent.
    return FService.Invoke(u"SmsSendHigh"_s, {{u"Username"_s, Username},
                                              {u"Password"_s, Password},
                                              {u"token"_s, token},
                                              {u"Content"_s, Base64Encode(Content)},
                                              {u"number"_s, QString::number(number)}});
}

QString SendHighSoap::UpLoad(const QString &Username, const QByteArray &Content, bool newfile) const
{
    return FService.Invoke(u"UpLoad"_s, {{u"Username"_s, Username},
                                         {u"Content"_s, Base64Encode(Content)},
                                         {u"newfile"_s, newfile ? u"true"_s : u"false"_s}});
}

QString UploadServiceAddress()
{
    QString host = WebHostUrl();
    // Every trailing slash goes, since the appended path brings its own.
    while (host.endsWith(u'/'))
        host.chop(1);
    return host + u"/plan/Api/SendHigh.asmx"_s;
}

std::unique_ptr<SendHighSoap> GetSendHighSoap(bool UseWSDL, const QString &Addr)
{
    Q_UNUSED(UseWSDL);
    auto soap = std::make_unique<SendHighSoap>(Addr.isEmpty() ? UploadServiceAddress() : Addr);
    // The route must be set before the first call, so it is done before the object is handed out.
    soap->Service().setRoute(HttpExchangeRoute::direct());
    return soap;
}

int UploadChunk(const QString &user, const QByteArray &chunk, bool firstChunk, QString &message)
{
    try {
        const SoapResultText reply = ParseResultDocument(GetSendHighSoap()->UpLoad(user, chunk, firstChunk));
        message = reply.message;
        bool ok = false;
        const int result = reply.result.trimmed().toInt(&ok);
        // toInt gives 0 for unreadable text, which would pass for success without this test. The
        // throw lands in the handler below, whose text replaces the reply's message.
        if (!ok)
            throw ESoapError(u"无效的结果: "_s + reply.result);
        return result;
    } catch (const ESoapError &e) {
        message = e.message();
    }
    return -1;
}

int UploadContent(const QString &user, const QByteArray &content, QString &message,
                  const std::function<void(int sent, int total)> &progress)
{
    // 100,000 bytes give 1 + 1 = 2 chunks, of 65,536 and 34,464 bytes.
    const int total = int(content.size() / UploadChunkSize) + 1;
    int sent = 0;
    qsizetype at = 0;
    // The test comes last so that empty content still sends one empty chunk. Stopping on an error
    // keeps no position: another call starts again at the first chunk with newfile true.
    do {
        const QByteArray chunk = content.mid(at, UploadChunkSize);
        const int result = UploadChunk(user, chunk, at == 0, message);
        if (result != 0)
            return result;
        at += chunk.size();
        if (progress)
            progress(++sent, total);
    } while (at < content.size());
    return 0;
}

} // namespace vq
