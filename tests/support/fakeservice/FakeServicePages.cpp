// SPDX-License-Identifier: GPL-3.0-or-later
// The fake service's answers: the form pages, the SOAP services, the downloads.
#include "FakeServiceState.h"

#include "Gbk.h"

#include <QDir>
#include <QFile>

using namespace Qt::StringLiterals;

namespace vq::test {

using namespace fake;

namespace {

// Escapes the markup characters first and encodes as UTF-8 afterwards, so non-ASCII letters pass
// through as plain UTF-8 bytes.
QByteArray xmlEscape(const QString &text)
{
    return text.toHtmlEscaped().toUtf8();
}

} // namespace

// Answers null both for an unknown name and for a wrong password, so callers can't tell the two
// apart. The pointer leads into the `accounts` map, so changes made through it last beyond the
// request; use it only while the mutex is held.
FakeAccount *FakeService::State::login(const Pairs &fields)
{
    auto it = accounts.find(fieldOf(fields, u"username"_s));
    if (it == accounts.end() || it->second.password != fieldOf(fields, u"password"_s))
        return nullptr;
    return &it->second;
}

// Tries the pages one by one, and the first match writes the reply and returns. The pages that
// need no account come first, then the login check, then the pages that work on the account. The
// caller must already hold the mutex, since balances, mailbox and sent messages are read and
// changed here without locking.
void FakeService::State::answerForm(const QString &page, const Pairs &fields, httplib::Response &res,
                                    std::unique_lock<std::mutex> & /*held*/)
{
    const Pairs refused{{u"result"_s, u"1"_s}, {u"description"_s, u"用户名或密码错误"_s}};
    const QString user = fieldOf(fields, u"username"_s);
    auto containsForbidden = [&](const QString &text) -> QString {
        for (const QString &w : forbidden) {
            // An empty word is skipped because every text contains the empty string, which would
            // get all content refused.
            if (!w.isEmpty() && text.contains(w))
                return w;
        }
        return {};
    };
    // Numbers the items from 1 and states their count before them: two items give result=0,
    // count=2, Item1, Item2. An empty list still succeeds, with count=0.
    auto listReply = [](const QStringList &items) {
        Pairs pairs{{u"result"_s, u"0"_s}, {u"count"_s, QString::number(items.size())}};
        for (qsizetype i = 0; i < items.size(); ++i)
            pairs.append({u"Item"_s + QString::number(i + 1), items.at(i)});
        return pairs;
    };

    if (page == u"api/getsmsinfo.aspx"_s) {
        auto it = infos.find(fieldOf(fields, u"id"_s));
        if (it == infos.end())
            return replyForm(res, {{u"result"_s, u"2"_s}, {u"description"_s, u"参数错误"_s}});
        return replyForm(res, {{u"result"_s, u"0"_s}, {u"info"_s, it->second}});
    }
    if (page == u"api/urls.aspx"_s) {
        QStringList keys;
        Pairs pairs{{u"result"_s, u"0"_s}};
        for (const auto &[name, value] : urls)
            keys.append(name);
        // The key list goes before the pairs themselves and keeps their order, so the default
        // addresses start with urlkeys=Homepage,Register,Pay.
        pairs.append({u"urlkeys"_s, keys.join(u',')});
        pairs.append(urls);
        return replyForm(res, pairs);
    }
    if (page == u"api/phrases.aspx"_s) {
        const QString from = fieldOf(fields, u"from"_s);
        QStringList items;
        for (const Phrase &p : phrases) {
            // Times are compared as text, which follows the calendar only while they share one
            // fixed-width format with the largest unit first. The comparison is strict, so a
            // phrase stamped exactly `from` is not sent again.
            if (p.time > from)
                items.append(p.category + u'\t' + p.phrase + u'\t' + p.time);
        }
        Pairs pairs = listReply(items);
        // Position 1 puts the description between result and count, ahead of the items.
        pairs.insert(1, {u"description"_s, u"下载成功"_s});
        return replyForm(res, pairs);
    }

    // The pages below that use `account` do so without a null check and rely on being listed here.
    // A new page that needs the account must be added to this list as well.
    static const QStringList userPages = {u"api/getsettings.aspx"_s, u"api/getinfo.aspx"_s, u"api/query.aspx"_s,
                                          u"api/send.aspx"_s,        u"api/recv.aspx"_s,    u"api/chgpwd.aspx"_s,
                                          u"api/complain.aspx"_s,    u"api/checkcontent.aspx"_s};
    FakeAccount *account = login(fields);
    // Only listed pages are refused; an unknown page falls through to the 404 at the end, whatever
    // its credentials.
    if (userPages.contains(page) && !account)
        return replyForm(res, refused);

    if (page == u"api/getsettings.aspx"_s) {
        Pairs pairs = listReply(account->settings);
        pairs.insert(1, {u"description"_s, u"登录成功"_s});
        return replyForm(res, pairs);
    }
    if (page == u"api/getinfo.aspx"_s) {
        return replyForm(res, {{u"result"_s, u"0"_s}, {u"cname"_s, account->companyName},
                               {u"b1"_s, QString::number(account->smsBalance)},
                               {u"b3"_s, QString::number(account->mmsBalance)}});
    }
    if (page == u"api/query.aspx"_s)
        return replyForm(res, {{u"result"_s, u"0"_s}, {u"balance"_s, QString::number(account->smsBalance)}});
    if (page == u"api/send.aspx"_s) {
        const QString content = fieldOf(fields, u"content"_s);
        // Empty parts are dropped, so "a,,b" counts as two numbers and a lone comma as none. A
        // number given twice is charged and recorded twice.
        QStringList mobiles = fieldOf(fields, u"mobiles"_s).split(u',', Qt::SkipEmptyParts);
        if (content.isEmpty() || mobiles.isEmpty())
            return replyForm(res, {{u"result"_s, u"3"_s}, {u"description"_s, u"号码或内容为空"_s}});
        const QString word = containsForbidden(content);
        if (!word.isEmpty())
            return replyForm(res, {{u"result"_s, u"4"_s}, {u"description"_s, u"内容包含非法字符:"_s + word}});
        // The whole message is refused when the balance can't cover every number: a balance of 2
        // with three numbers sends nothing, while 3 with three numbers goes through and leaves 0.
        if (account->smsBalance < mobiles.size())
            return replyForm(res, {{u"result"_s, u"2"_s}, {u"description"_s, u"余额不足"_s}});
        // Charging waits until all the checks have passed, so a refused message costs nothing and
        // leaves no record.
        account->smsBalance -= int(mobiles.size());
        for (const QString &m : mobiles)
            sent.append({user, m, content, fieldOf(fields, u"smstype"_s), fieldOf(fields, u"attime"_s)});
        return replyForm(res, {{u"result"_s, u"0"_s}, {u"description"_s, u"发送短信成功"_s}});
    }
    if (page == u"api/recv.aspx"_s) {
        const QString from = fieldOf(fields, u"from"_s);
        // Only read=1 takes the messages out of the mailbox; otherwise the same request can fetch
        // them again.
        const bool read = fieldOf(fields, u"read"_s) == u"1"_s;
        QStringList items;
        // The index is not advanced in the loop header, because removing a message moves the next
        // one into its place. With three matching messages and read=1, index 0 is removed three
        // times.
        for (qsizetype i = 0; i < mailbox.size();) {
            const Mailbox &m = mailbox.at(i);
            if (m.user == user && m.time > from) {
                // The line is built before the removal, since `m` refers to the element inside the
                // list.
                items.append(m.mobile + u'\t' + m.text + u'\t' + m.time);
                if (read) {
                    mailbox.removeAt(i);
                    continue;
                }
            }
            ++i;
        }
        return replyForm(res, listReply(items));
    }
    if (page == u"api/chgpwd.aspx"_s) {
        const QString newPassword = fieldOf(fields, u"newpwd"_s);
        if (newPassword.isEmpty())
            return replyForm(res, {{u"result"_s, u"2"_s}, {u"description"_s, u"新密码不能为空"_s}});
        // Takes effect at once: the next request has to log in with the new password.
        account->password = newPassword;
        return replyForm(res, {{u"result"_s, u"0"_s}, {u"description"_s, u"修改成功"_s}});
    }
    if (page == u"api/complain.aspx"_s)
        return replyForm(res, {{u"result"_s, u"0"_s}, {u"description"_s, u"提交成功"_s}});
    if (page == u"api/checkcontent.aspx"_s) {
        // The same word search as in sending, but a hit is reported here as result 1, where
        // api/send.aspx answers 4.
        const QString word = containsForbidden(fieldOf(fields, u"content"_s));
        if (!word.isEmpty())
            return replyForm(res, {{u"result"_s, u"1"_s}, {u"description"_s, u"内容包含非法字符:"_s + word}});
        return replyForm(res, {{u"result"_s, u"0"_s}, {u"description"_s, u"内容合法"_s}});
    }
    res.status = 404;
    res.set_content("not found", "text/html");
}

namespace {
// The MMS web service's submissions besides SendMMS.
const QStringList MmsSubmissions{u"Submit"_s,  u"SubmitA"_s,       u"ClientSubmitA"_s,
                                 u"SubmitB"_s, u"ClientSubmitB"_s, u"ClientSubmitHS"_s};
} // namespace

// First settles a result code and message, then wraps them in the envelope for the SOAP version
// asked for. It locks the mutex itself in the branches that touch state, so it must not be entered
// with the mutex held.
void FakeService::State::answerSoap(const FakeRequest &request, httplib::Response &res, bool soap12,
                                    const FakeFailure *failure)
{
    QString result = u"0"_s;
    QString message;
    // A prepared result code replaces the operation entirely: no login, no charge, no record, and
    // the operation's name isn't checked either. Other kinds of failure have no effect in this
    // function.
    if (failure && failure->kind == FakeFailure::ResultCode) {
        result = failure->result;
        message = failure->description;
    } else if (request.page == u"SendMMS"_s) {
        std::lock_guard lock(mutex);
        const QString user = gbk::decode(QByteArray::fromBase64(request.field(u"Username"_s).toLatin1()));
        auto it = accounts.find(user);
        const QStringList mobiles = request.field(u"Mos"_s).split(u',', Qt::SkipEmptyParts);
        if (it == accounts.end() || it->second.password != request.field(u"Password"_s)) {
            result = u"1"_s;
            message = u"用户名或密码错误"_s;
        } else if (it->second.mmsBalance < mobiles.size()) {
            result = u"2"_s;
            message = u"余额不足"_s;
        } else {
            it->second.mmsBalance -= int(mobiles.size());
            // One record holds all the numbers of the submission, unlike the form page, which
            // records each number on its own.
            sentMms.append({user, mobiles,
                            gbk::decode(QByteArray::fromBase64(request.field(u"Subject"_s).toLatin1())),
                            QByteArray::fromBase64(request.field(u"Content"_s).toLatin1()),
                            request.field(u"AtTime"_s)});
            message = u"提交成功"_s;
        }
    } else if (request.page == u"UpLoad"_s) {
        std::lock_guard lock(mutex);
        // A user's first upload creates an empty entry. The key is the name just as it was sent,
        // and answerDownload builds the file name from it.
        QByteArray &file = uploads[request.field(u"Username"_s)];
        // A file may arrive in pieces: newfile=true starts it afresh, any other value appends.
        // "AB" with true, then "CD" with false, leaves "ABCD".
        if (request.field(u"newfile"_s).compare(u"true"_s, Qt::CaseInsensitive) == 0)
            file.clear();
        file += QByteArray::fromBase64(request.field(u"Content"_s).toLatin1());
        message = u"上传成功"_s;
    } else if (MmsSubmissions.contains(request.page) || request.page == u"CheckContent"_s
               || request.page == u"SmsSendHigh"_s) {
        // The user name travels as it is here (SendMMS alone sends it as
        // Base64 of its ANSI bytes).
        std::lock_guard lock(mutex);
        auto it = accounts.find(request.field(u"Username"_s));
        if (it == accounts.end() || it->second.password != request.field(u"Password"_s)) {
            result = u"1"_s;
            message = u"用户名或密码错误"_s;
        } else if (request.page == u"CheckContent"_s) {
            QString word;
            // The loop runs on after a hit, so the last matching word in `forbidden` is the one
            // reported; containsForbidden reports the first.
            for (const QString &w : forbidden)
                if (!w.isEmpty() && request.field(u"Content"_s).contains(w))
                    word = w;
            result = word.isEmpty() ? u"0"_s : u"1"_s;
            message = word.isEmpty() ? u"内容合法"_s : u"内容包含非法字符:"_s + word;
        } else if (request.page == u"SmsSendHigh"_s) {
            const int number = request.field(u"number"_s).toInt();
            // Zero and negative numbers are refused along with an insufficient balance, since
            // subtracting a negative number would raise the balance. Text that is no number
            // converts to 0 and ends here too.
            if (number <= 0 || it->second.smsBalance < number) {
                result = u"2"_s;
                message = u"余额不足"_s;
            } else {
                it->second.smsBalance -= number;
                message = u"提交成功"_s;
            }
        } else {
            message = u"提交成功"_s;
        }
    } else {
        // Returns before the envelope is built, so an unknown operation gets plain text rather
        // than a SOAP answer.
        res.status = 500;
        res.set_content("unknown operation", "text/plain");
        return;
    }

    // This inner document travels as text inside the envelope and is escaped a second time there.
    // A message "a<b" is "a&lt;b" here and "a&amp;lt;b" on the wire, so a client has to parse
    // twice.
    QByteArray inner = "<?xml version=\"1.0\" encoding=\"utf-8\"?><Response><Result>" + xmlEscape(result)
                       + "</Result><ResultMsg>" + xmlEscape(message) + "</ResultMsg></Response>";
    // The operation's name forms both wrapper elements: SendMMS is answered with SendMMSResponse
    // holding SendMMSResult.
    const QByteArray op = request.page.toUtf8();
    const QByteArray envelopeNs = soap12 ? "http://www.w3.org/2003/05/soap-envelope"
                                         : "http://schemas.xmlsoap.org/soap/envelope/";
    const QByteArray xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope xmlns:soap=\"" + envelopeNs
                           + "\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
                             "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\"><soap:Body><"
                           + op + "Response xmlns=\"" + SoapNamespace.toUtf8() + "\"><" + op + "Result>"
                           + xmlEscape(QString::fromUtf8(inner)) + "</" + op + "Result></" + op
                           + "Response></soap:Body></soap:Envelope>";
    res.status = 200;
    res.set_content(xml.toStdString(), soap12 ? "application/soap+xml; charset=utf-8" : "text/xml; charset=utf-8");
}

void FakeService::State::answerSoapFault(httplib::Response &res, bool soap12, const QString &reason)
{
    const QByteArray text = xmlEscape(reason);
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>";
    // SOAP 1.2 names the caller's fault Sender and nests code and reason; 1.1 calls it Client and
    // uses the flat faultcode and faultstring.
    if (soap12) {
        xml += "<soap:Envelope xmlns:soap=\"http://www.w3.org/2003/05/soap-envelope\"><soap:Body><soap:Fault>"
               "<soap:Code><soap:Value>soap:Sender</soap:Value></soap:Code><soap:Reason>"
               "<soap:Text xml:lang=\"en\">" + text + "</soap:Text></soap:Reason></soap:Fault></soap:Body>"
               "</soap:Envelope>";
    } else {
        xml += "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body><soap:Fault>"
               "<faultcode>soap:Client</faultcode><faultstring>" + text + "</faultstring></soap:Fault>"
               "</soap:Body></soap:Envelope>";
    }
    res.status = 500;
    res.set_content(xml.toStdString(), soap12 ? "application/soap+xml; charset=utf-8" : "text/xml; charset=utf-8");
}

// Looks for a file in the download folder first and among the uploads second, then streams a copy
// of its bytes. It locks the mutex itself, so the caller must not hold it.
void FakeService::State::answerDownload(const QString &path, httplib::Response &res, const FakeFailure *failure)
{
    std::unique_lock lock(mutex);
    bool known = false;
    for (const QString &folder : DownloadFolders)
        known = known || path.startsWith(folder, Qt::CaseInsensitive);
    QByteArray content;
    bool found = false;
    // The leading slash has to go, because QDir::filePath returns an absolute path unchanged
    // instead of placing it under the folder.
    const QString relative = path.mid(1);
    // Any ".." in the path rules out the folder, even inside a name such as "a..b".
    if (known && !downloadFolder.isEmpty() && !relative.contains(u".."_s)) {
        QFile file(QDir(downloadFolder).filePath(relative));
        if (file.open(QIODevice::ReadOnly)) {
            content = file.readAll();
            found = true;
        }
    }
    // Without such a file, an upload can answer under the first folder: the upload of user "test"
    // is served as "testdata.txt". The folder matches in any case of letters, the name only
    // exactly.
    if (!found && path.startsWith(DownloadFolders.first(), Qt::CaseInsensitive)) {
        const QString name = path.mid(DownloadFolders.first().size());
        for (const auto &[user, bytes] : uploads) {
            if (name == user + u"data.txt"_s) {
                content = bytes;
                found = true;
            }
        }
    }
    // The throttle settings are copied under the lock, so a change made during the transfer
    // doesn't affect it.
    const qsizetype pieces = throttleBytes;
    const int pauseMs = throttlePauseMs;
    lock.unlock();
    if (!found) {
        res.status = 404;
        res.set_content("not found", "text/html");
        return;
    }
    // -1 means no cut, as 0 is a real value that ends the connection before the first byte.
    const qsizetype cut = failure && failure->kind == FakeFailure::CutBody ? failure->cutAfter : -1;
    const std::string data = content.toStdString();
    res.status = 200;
    // The full size is announced even when a cut is planned, which is what lets the client notice
    // the short body. The library calls the provider after this function has returned, hence the
    // captures by value.
    res.set_content_provider(data.size(), "application/octet-stream",
                             [this, data, pieces, pauseMs, cut](size_t offset, size_t, httplib::DataSink &sink) {
                                 // Each call sends one piece from `offset`. With 10 bytes, pieces
                                 // of 4 and a cut at 6, the first call sends bytes 0 to 3; the
                                 // second would end at 8, is held to 6, sends two bytes and breaks
                                 // off. A cut beyond the size never takes effect.
                                 size_t end = data.size();
                                 if (pieces > 0)
                                     end = std::min(end, offset + size_t(pieces));
                                 if (cut >= 0 && end > size_t(cut))
                                     end = size_t(cut);
                                 if (end > offset)
                                     sink.write(data.data() + offset, end - offset);
                                 if (cut >= 0 && end >= size_t(cut))
                                     return false; // the connection ends short of the promised length
                                 // Pauses only between pieces, so the last one ends the download
                                 // without delay.
                                 if (pieces > 0 && end < data.size())
                                     pause(pauseMs, false);
                                 // Answering false once the service stops keeps a slow download
                                 // from running on to its end.
                                 return !stopping;
                             });
}

// --- FakeService -------------------------------------------------------------

} // namespace vq::test
