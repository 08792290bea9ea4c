// SPDX-License-Identifier: GPL-3.0-or-later
#include "FakeService.h"

#include "Gbk.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <httplib.h>
#include <pugixml.hpp>

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <thread>

using namespace Qt::StringLiterals;

namespace vq::test {

namespace {

const QString SoapNamespace = u"http://tempuri.org/"_s;
const QString MmsPath = u"/plan/api/mms.asmx"_s;
const QString UploadPath = u"/plan/Api/SendHigh.asmx"_s;
const QStringList DownloadFolders = {u"/UserFile/"_s, u"/download/update/haoduan/"_s, u"/download/update/"_s};

QString fromStd(const std::string &s) { return QString::fromStdString(s); }

QString localName(const char *name)
{
    const QString n = QString::fromUtf8(name);
    const qsizetype colon = n.indexOf(u':');
    return colon < 0 ? n : n.mid(colon + 1);
}

QByteArray xmlEscape(const QString &text)
{
    return text.toHtmlEscaped().toUtf8();
}

// Ends the connection that a request came in on, as a crashed or cut-off
// server would: the socket is found by its two ports among the process's
// descriptors.
void shutdownConnection(int localPort, int remotePort)
{
    DIR *dir = ::opendir("/proc/self/fd");
    if (!dir)
        return;
    while (dirent *entry = ::readdir(dir)) {
        const int fd = std::atoi(entry->d_name);
        if (fd <= 2)
            continue;
        sockaddr_in local{}, peer{};
        socklen_t length = sizeof local;
        if (::getsockname(fd, reinterpret_cast<sockaddr *>(&local), &length) != 0 || local.sin_family != AF_INET)
            continue;
        length = sizeof peer;
        if (::getpeername(fd, reinterpret_cast<sockaddr *>(&peer), &length) != 0)
            continue;
        if (ntohs(local.sin_port) == localPort && ntohs(peer.sin_port) == remotePort) {
            ::shutdown(fd, SHUT_RDWR);
            break;
        }
    }
    ::closedir(dir);
}

struct Mailbox
{
    QString user;
    QString mobile;
    QString text;
    QString time;
};

struct Phrase
{
    QString category;
    QString phrase;
    QString time;
};

} // namespace

QByteArray fakeFormEncode(const QString &value)
{
    static const char hex[] = "0123456789ABCDEF";
    QByteArray out;
    for (const char c : gbk::encode(value)) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')
            || QByteArrayView("*._-$!'()@").contains(c)) {
            out += c;
        } else if (c == ' ') {
            out += '+';
        } else {
            out += '%';
            out += hex[quint8(c) >> 4];
            out += hex[quint8(c) & 15];
        }
    }
    return out;
}

QString fakeFormDecode(const QByteArray &value)
{
    QByteArray bytes = value;
    bytes.replace('+', ' ');
    return gbk::decode(QByteArray::fromPercentEncoding(bytes));
}

QString FakeRequest::field(const QString &name) const
{
    for (const auto &[n, v] : fields) {
        if (n == name)
            return v;
    }
    return {};
}

QStringList FakeRequest::fieldNames() const
{
    QStringList names;
    for (const auto &f : fields)
        names.append(f.first);
    return names;
}

QString FakeRequest::header(const QString &name) const
{
    for (const auto &[n, v] : headers) {
        if (n.compare(name, Qt::CaseInsensitive) == 0)
            return v;
    }
    return {};
}

namespace {

FakeFailure failureOf(FakeFailure::Kind kind, int times)
{
    FakeFailure f;
    f.kind = kind;
    f.times = times;
    return f;
}

} // namespace

FakeFailure FakeFailure::resultCode(const QString &result, const QString &description, int times)
{
    FakeFailure f = failureOf(ResultCode, times);
    f.result = result;
    f.description = description;
    return f;
}

FakeFailure FakeFailure::httpStatus(int status, int times)
{
    FakeFailure f = failureOf(HttpStatus, times);
    f.status = status;
    return f;
}

FakeFailure FakeFailure::drop(int times) { return failureOf(Drop, times); }
FakeFailure FakeFailure::hang(int times) { return failureOf(Hang, times); }

FakeFailure FakeFailure::slow(int delayMs, int times)
{
    FakeFailure f = failureOf(Slow, times);
    f.delayMs = delayMs;
    return f;
}

FakeFailure FakeFailure::cutBody(qsizetype cutAfter, int times)
{
    FakeFailure f = failureOf(CutBody, times);
    f.cutAfter = cutAfter;
    return f;
}

// --- the service -------------------------------------------------------------

using Pairs = QList<std::pair<QString, QString>>;

struct FakeService::State
{
    httplib::Server server;
    std::thread thread;
    int port = 0;
    QString servicePath;

    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    bool stopping = false;
    int hangGeneration = 0;

    std::map<QString, FakeAccount> accounts;
    QList<Mailbox> mailbox;
    QList<Phrase> phrases;
    std::map<QString, QString> infos{{u"通道状态"_s, u"正常"_s}, {u"系统公告"_s, u"<html><body>公告</body></html>"_s}};
    Pairs urls{{u"Homepage"_s, u"http://127.0.0.1/"_s}, {u"Register"_s, u"http://127.0.0.1/reg"_s},
               {u"Pay"_s, u"http://127.0.0.1/pay"_s}};
    QStringList forbidden;
    QString downloadFolder;
    qsizetype throttleBytes = 0;
    int throttlePauseMs = 0;
    std::map<QString, QList<FakeFailure>> failures; // by lower-case page
    QList<FakeRequest> requests;
    QList<FakeSentMessage> sent;
    QList<FakeSentMms> sentMms;
    std::map<QString, QByteArray> uploads;
    std::set<int> remotePorts;

    void handle(const httplib::Request &req, httplib::Response &res);
    std::optional<FakeFailure> takeFailure(const QString &page);
    // Sleeps up to `ms`, or until the service stops or hangs are released.
    void pause(int ms, bool untilReleased);

    void answerForm(const QString &page, const Pairs &fields, httplib::Response &res, std::unique_lock<std::mutex> &);
    void answerSoap(const FakeRequest &request, httplib::Response &res, bool soap12, const FakeFailure *failure);
    void answerDownload(const QString &path, httplib::Response &res, const FakeFailure *failure);
    FakeAccount *login(const Pairs &fields);
};

namespace {

QString fieldOf(const Pairs &fields, const QString &name)
{
    for (const auto &[n, v] : fields) {
        if (n.compare(name, Qt::CaseInsensitive) == 0)
            return v;
    }
    return {};
}

void replyForm(httplib::Response &res, const Pairs &pairs)
{
    QByteArray body;
    for (const auto &[name, value] : pairs) {
        if (!body.isEmpty())
            body += '&';
        body += gbk::encode(name) + '=' + fakeFormEncode(value);
    }
    res.status = 200;
    res.set_content(body.toStdString(), "text/plain");
}

Pairs parseForm(const std::string &body)
{
    Pairs fields;
    for (const QByteArray &pair : QByteArray::fromStdString(body).split('&')) {
        if (pair.isEmpty())
            continue;
        const qsizetype eq = pair.indexOf('=');
        fields.append({gbk::decode(eq < 0 ? pair : pair.left(eq)), eq < 0 ? QString() : fakeFormDecode(pair.mid(eq + 1))});
    }
    return fields;
}

} // namespace

std::optional<FakeFailure> FakeService::State::takeFailure(const QString &page)
{
    auto it = failures.find(page.toLower());
    if (it == failures.end() || it->second.isEmpty())
        return std::nullopt;
    FakeFailure &first = it->second.first();
    FakeFailure taken = first;
    if (first.times > 0 && --first.times == 0)
        it->second.removeFirst();
    return taken;
}

void FakeService::State::pause(int ms, bool untilReleased)
{
    std::unique_lock lock(mutex);
    const int generation = hangGeneration;
    auto done = [&] { return stopping || hangGeneration != generation; };
    if (untilReleased)
        changed.wait(lock, done);
    else
        changed.wait_for(lock, std::chrono::milliseconds(ms), done);
}

FakeAccount *FakeService::State::login(const Pairs &fields)
{
    auto it = accounts.find(fieldOf(fields, u"username"_s));
    if (it == accounts.end() || it->second.password != fieldOf(fields, u"password"_s))
        return nullptr;
    return &it->second;
}

void FakeService::State::handle(const httplib::Request &req, httplib::Response &res)
{
    FakeRequest request;
    request.method = fromStd(req.method);
    request.path = fromStd(req.path);
    request.body = QByteArray::fromStdString(req.body);
    for (const auto &[name, value] : req.headers)
        request.headers.append({fromStd(name), fromStd(value)});

    const QString prefix = u'/' + servicePath;
    const bool soap11 = request.path.compare(MmsPath, Qt::CaseInsensitive) == 0;
    const bool soap12 = request.path.compare(UploadPath, Qt::CaseInsensitive) == 0;
    bool download = false;
    if (soap11 || soap12) {
        pugi::xml_document doc;
        doc.load_buffer(req.body.data(), req.body.size());
        pugi::xml_node body;
        for (pugi::xml_node n : doc.document_element().children()) {
            if (localName(n.name()) == u"Body"_s)
                body = n;
        }
        const pugi::xml_node operation = body.first_child();
        request.page = localName(operation.name());
        for (pugi::xml_node p : operation.children())
            request.fields.append({localName(p.name()), QString::fromUtf8(p.text().get())});
    } else if (request.method == u"GET"_s) {
        download = true;
        request.page = request.path;
    } else if (request.path.startsWith(prefix, Qt::CaseInsensitive)) {
        request.page = request.path.mid(prefix.size());
        request.fields = parseForm(req.body);
    } else {
        request.page = request.path;
    }

    std::unique_lock lock(mutex);
    requests.append(request);
    remotePorts.insert(req.remote_port);
    changed.notify_all();
    std::optional<FakeFailure> failure = takeFailure(request.page);
    if (!failure && download) {
        for (const QString &folder : DownloadFolders) {
            if (request.page.startsWith(folder, Qt::CaseInsensitive)) {
                failure = takeFailure(folder);
                break;
            }
        }
    }
    lock.unlock();

    if (failure) {
        switch (failure->kind) {
        case FakeFailure::Drop:
            shutdownConnection(port, req.remote_port);
            return;
        case FakeFailure::Hang:
            pause(0, true);
            shutdownConnection(port, req.remote_port);
            return;
        case FakeFailure::Slow:
            pause(failure->delayMs, false);
            failure.reset();
            break;
        case FakeFailure::HttpStatus:
            res.status = failure->status;
            res.set_content(std::to_string(failure->status) + " error", "text/html");
            return;
        case FakeFailure::ResultCode:
        case FakeFailure::CutBody:
            break;
        }
    }

    if (soap11 || soap12) {
        answerSoap(request, res, soap12, failure ? &*failure : nullptr);
    } else if (download) {
        answerDownload(request.path, res, failure ? &*failure : nullptr);
    } else if (failure && failure->kind == FakeFailure::ResultCode) {
        replyForm(res, {{u"result"_s, failure->result}, {u"description"_s, failure->description}});
    } else if (!request.path.startsWith(prefix, Qt::CaseInsensitive)) {
        res.status = 404;
        res.set_content("not found", "text/html");
    } else {
        lock.lock();
        answerForm(request.page.toLower(), request.fields, res, lock);
    }
    if (failure && failure->kind == FakeFailure::CutBody && !download) {
        const std::string whole = res.body;
        const size_t cut = size_t(qMin<qsizetype>(failure->cutAfter, qsizetype(whole.size())));
        const int localPort = port, remotePort = req.remote_port;
        res.body.clear(); // a body set beside a provider would win
        res.headers.erase("Content-Type");
        res.set_content_provider(whole.size(), "text/plain",
                                 [whole, cut, localPort, remotePort](size_t, size_t, httplib::DataSink &sink) {
                                     sink.write(whole.data(), cut);
                                     shutdownConnection(localPort, remotePort);
                                     return false;
                                 });
    }
}

void FakeService::State::answerForm(const QString &page, const Pairs &fields, httplib::Response &res,
                                    std::unique_lock<std::mutex> & /*held*/)
{
    const Pairs refused{{u"result"_s, u"1"_s}, {u"description"_s, u"用户名或密码错误"_s}};
    const QString user = fieldOf(fields, u"username"_s);
    auto containsForbidden = [&](const QString &text) -> QString {
        for (const QString &w : forbidden) {
            if (!w.isEmpty() && text.contains(w))
                return w;
        }
        return {};
    };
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
        pairs.append({u"urlkeys"_s, keys.join(u',')});
        pairs.append(urls);
        return replyForm(res, pairs);
    }
    if (page == u"api/phrases.aspx"_s) {
        const QString from = fieldOf(fields, u"from"_s);
        QStringList items;
        for (const Phrase &p : phrases) {
            if (p.time > from)
                items.append(p.category + u'\t' + p.phrase + u'\t' + p.time);
        }
        Pairs pairs = listReply(items);
        pairs.insert(1, {u"description"_s, u"下载成功"_s});
        return replyForm(res, pairs);
    }

    static const QStringList userPages = {u"api/getsettings.aspx"_s, u"api/getinfo.aspx"_s, u"api/query.aspx"_s,
                                          u"api/send.aspx"_s,        u"api/recv.aspx"_s,    u"api/chgpwd.aspx"_s,
                                          u"api/complain.aspx"_s,    u"api/checkcontent.aspx"_s};
    FakeAccount *account = login(fields);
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
        QStringList mobiles = fieldOf(fields, u"mobiles"_s).split(u',', Qt::SkipEmptyParts);
        if (content.isEmpty() || mobiles.isEmpty())
            return replyForm(res, {{u"result"_s, u"3"_s}, {u"description"_s, u"号码或内容为空"_s}});
        const QString word = containsForbidden(content);
        if (!word.isEmpty())
            return replyForm(res, {{u"result"_s, u"4"_s}, {u"description"_s, u"内容包含非法字符:"_s + word}});
        if (account->smsBalance < mobiles.size())
            return replyForm(res, {{u"result"_s, u"2"_s}, {u"description"_s, u"余额不足"_s}});
        account->smsBalance -= int(mobiles.size());
        for (const QString &m : mobiles)
            sent.append({user, m, content, fieldOf(fields, u"smstype"_s), fieldOf(fields, u"attime"_s)});
        return replyForm(res, {{u"result"_s, u"0"_s}, {u"description"_s, u"发送成功"_s}});
    }
    if (page == u"api/recv.aspx"_s) {
        const QString from = fieldOf(fields, u"from"_s);
        const bool read = fieldOf(fields, u"read"_s) == u"1"_s;
        QStringList items;
        for (qsizetype i = 0; i < mailbox.size();) {
            const Mailbox &m = mailbox.at(i);
            if (m.user == user && m.time > from) {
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
        account->password = newPassword;
        return replyForm(res, {{u"result"_s, u"0"_s}, {u"description"_s, u"修改成功"_s}});
    }
    if (page == u"api/complain.aspx"_s)
        return replyForm(res, {{u"result"_s, u"0"_s}, {u"description"_s, u"提交成功"_s}});
    if (page == u"api/checkcontent.aspx"_s) {
        const QString word = containsForbidden(fieldOf(fields, u"content"_s));
        if (!word.isEmpty())
            return replyForm(res, {{u"result"_s, u"1"_s}, {u"description"_s, u"内容包含非法字符:"_s + word}});
        return replyForm(res, {{u"result"_s, u"0"_s}, {u"description"_s, u"内容合法"_s}});
    }
    res.status = 404;
    res.set_content("not found", "text/html");
}

void FakeService::State::answerSoap(const FakeRequest &request, httplib::Response &res, bool soap12,
                                    const FakeFailure *failure)
{
    QString result = u"0"_s;
    QString message;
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
            sentMms.append({user, mobiles,
                            gbk::decode(QByteArray::fromBase64(request.field(u"Subject"_s).toLatin1())),
                            QByteArray::fromBase64(request.field(u"Content"_s).toLatin1()),
                            request.field(u"AtTime"_s)});
            message = u"提交成功"_s;
        }
    } else if (request.page == u"UpLoad"_s) {
        std::lock_guard lock(mutex);
        QByteArray &file = uploads[request.field(u"Username"_s)];
        if (request.field(u"newfile"_s).compare(u"true"_s, Qt::CaseInsensitive) == 0)
            file.clear();
        file += QByteArray::fromBase64(request.field(u"Content"_s).toLatin1());
        message = u"上传成功"_s;
    } else {
        res.status = 500;
        res.set_content("unknown operation", "text/plain");
        return;
    }

    QByteArray inner = "<?xml version=\"1.0\" encoding=\"utf-8\"?><Response><Result>" + xmlEscape(result)
                       + "</Result><ResultMsg>" + xmlEscape(message) + "</ResultMsg></Response>";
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

void FakeService::State::answerDownload(const QString &path, httplib::Response &res, const FakeFailure *failure)
{
    std::unique_lock lock(mutex);
    bool known = false;
    for (const QString &folder : DownloadFolders)
        known = known || path.startsWith(folder, Qt::CaseInsensitive);
    QByteArray content;
    bool found = false;
    const QString relative = path.mid(1);
    if (known && !downloadFolder.isEmpty() && !relative.contains(u".."_s)) {
        QFile file(QDir(downloadFolder).filePath(relative));
        if (file.open(QIODevice::ReadOnly)) {
            content = file.readAll();
            found = true;
        }
    }
    if (!found && path.startsWith(DownloadFolders.first(), Qt::CaseInsensitive)) {
        const QString name = path.mid(DownloadFolders.first().size());
        for (const auto &[user, bytes] : uploads) {
            if (name == user + u"data.txt"_s) {
                content = bytes;
                found = true;
            }
        }
    }
    const qsizetype pieces = throttleBytes;
    const int pauseMs = throttlePauseMs;
    lock.unlock();
    if (!found) {
        res.status = 404;
        res.set_content("not found", "text/html");
        return;
    }
    const qsizetype cut = failure && failure->kind == FakeFailure::CutBody ? failure->cutAfter : -1;
    const std::string data = content.toStdString();
    res.status = 200;
    res.set_content_provider(data.size(), "application/octet-stream",
                             [this, data, pieces, pauseMs, cut](size_t offset, size_t, httplib::DataSink &sink) {
                                 size_t end = data.size();
                                 if (pieces > 0)
                                     end = std::min(end, offset + size_t(pieces));
                                 if (cut >= 0 && end > size_t(cut))
                                     end = size_t(cut);
                                 if (end > offset)
                                     sink.write(data.data() + offset, end - offset);
                                 if (cut >= 0 && end >= size_t(cut))
                                     return false; // the connection ends short of the promised length
                                 if (pieces > 0 && end < data.size())
                                     pause(pauseMs, false);
                                 return !stopping;
                             });
}

// --- FakeService -------------------------------------------------------------

FakeService::FakeService(int port, const QString &servicePath) : d(std::make_unique<State>())
{
    d->servicePath = servicePath;
    d->server.set_keep_alive_max_count(1000000);
    d->server.set_keep_alive_timeout(60);
    d->server.set_tcp_nodelay(true);
    auto handler = [this](const httplib::Request &req, httplib::Response &res) { d->handle(req, res); };
    d->server.Get(".*", handler);
    d->server.Post(".*", handler);
    d->port = port == 0 ? d->server.bind_to_any_port("127.0.0.1") : (d->server.bind_to_port("127.0.0.1", port) ? port : -1);
    if (d->port > 0) {
        d->thread = std::thread([this] { d->server.listen_after_bind(); });
        // stop() is a no-op until the loop runs, so a service stopped at once would never end.
        for (int i = 0; i < 5000 && !d->server.is_running(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

FakeService::~FakeService()
{
    {
        std::lock_guard lock(d->mutex);
        d->stopping = true;
    }
    d->changed.notify_all();
    d->server.stop();
    if (d->thread.joinable())
        d->thread.join();
}

bool FakeService::isRunning() const { return d->port > 0; }
int FakeService::port() const { return d->port; }
QString FakeService::servicePath() const { return d->servicePath; }
QString FakeService::baseUrl() const { return u"http://127.0.0.1:"_s + QString::number(d->port); }

void FakeService::addAccount(const QString &user, const QString &password, int smsBalance, int mmsBalance)
{
    FakeAccount account;
    account.password = password;
    account.smsBalance = smsBalance;
    account.mmsBalance = mmsBalance;
    setAccount(user, account);
}

void FakeService::setAccount(const QString &user, const FakeAccount &account)
{
    std::lock_guard lock(d->mutex);
    d->accounts[user] = account;
}

FakeAccount FakeService::account(const QString &user) const
{
    std::lock_guard lock(d->mutex);
    auto it = d->accounts.find(user);
    return it == d->accounts.end() ? FakeAccount() : it->second;
}

bool FakeService::hasAccount(const QString &user) const
{
    std::lock_guard lock(d->mutex);
    return d->accounts.count(user) > 0;
}

void FakeService::addReply(const QString &user, const QString &mobile, const QString &text, const QString &time)
{
    std::lock_guard lock(d->mutex);
    d->mailbox.append({user, mobile, text, time});
}

int FakeService::waitingReplies(const QString &user) const
{
    std::lock_guard lock(d->mutex);
    return int(std::count_if(d->mailbox.begin(), d->mailbox.end(), [&](const Mailbox &m) { return m.user == user; }));
}

void FakeService::addPhrase(const QString &category, const QString &phrase, const QString &time)
{
    std::lock_guard lock(d->mutex);
    d->phrases.append({category, phrase, time});
}

void FakeService::setInfo(const QString &id, const QString &info)
{
    std::lock_guard lock(d->mutex);
    d->infos[id] = info;
}

void FakeService::setUrls(const QList<std::pair<QString, QString>> &urls)
{
    std::lock_guard lock(d->mutex);
    d->urls = urls;
}

void FakeService::setForbiddenWords(const QStringList &words)
{
    std::lock_guard lock(d->mutex);
    d->forbidden = words;
}

void FakeService::setDownloadFolder(const QString &folder)
{
    std::lock_guard lock(d->mutex);
    d->downloadFolder = folder;
}

void FakeService::setDownloadThrottle(qsizetype bytes, int pauseMs)
{
    std::lock_guard lock(d->mutex);
    d->throttleBytes = bytes;
    d->throttlePauseMs = pauseMs;
}

void FakeService::failNext(const QString &page, const FakeFailure &failure)
{
    std::lock_guard lock(d->mutex);
    d->failures[page.toLower()].append(failure);
}

void FakeService::clearFailures()
{
    std::lock_guard lock(d->mutex);
    d->failures.clear();
}

void FakeService::releaseHangs()
{
    {
        std::lock_guard lock(d->mutex);
        ++d->hangGeneration;
    }
    d->changed.notify_all();
}

QList<FakeRequest> FakeService::requests() const
{
    std::lock_guard lock(d->mutex);
    return d->requests;
}

QList<FakeRequest> FakeService::requests(const QString &page) const
{
    std::lock_guard lock(d->mutex);
    QList<FakeRequest> out;
    for (const FakeRequest &r : d->requests) {
        if (r.page.compare(page, Qt::CaseInsensitive) == 0)
            out.append(r);
    }
    return out;
}

int FakeService::requestCount() const
{
    std::lock_guard lock(d->mutex);
    return int(d->requests.size());
}

void FakeService::clearRequests()
{
    std::lock_guard lock(d->mutex);
    d->requests.clear();
}

bool FakeService::waitForRequests(int count, int timeoutMs) const
{
    std::unique_lock lock(d->mutex);
    return d->changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                               [&] { return d->requests.size() >= count; });
}

QList<FakeSentMessage> FakeService::sentMessages() const
{
    std::lock_guard lock(d->mutex);
    return d->sent;
}

QList<FakeSentMms> FakeService::sentMms() const
{
    std::lock_guard lock(d->mutex);
    return d->sentMms;
}

QByteArray FakeService::uploadedFile(const QString &user) const
{
    std::lock_guard lock(d->mutex);
    auto it = d->uploads.find(user);
    return it == d->uploads.end() ? QByteArray() : it->second;
}

int FakeService::connectionCount() const
{
    std::lock_guard lock(d->mutex);
    return int(d->remotePorts.size());
}

} // namespace vq::test
