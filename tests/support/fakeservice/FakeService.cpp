// SPDX-License-Identifier: GPL-3.0-or-later
#include "FakeServiceState.h"

#include "Gbk.h"

#include <QXmlStreamReader>

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <chrono>

using namespace Qt::StringLiterals;

namespace vq::test {

namespace fake {

// Answers each HTTP request the way the messaging service would, or in the way a test asked it to
// fail, and records what came in. A request passes through State::handle, which sorts it into SOAP
// call, download or form page, records it, takes a queued failure for its page, and then answers.
// The server's threads and the test's thread share the state behind one mutex, and one condition
// variable wakes holds and waiting tests. Holds end by a generation counter, so a release also
// reaches a request that has been taken but is not waiting yet.
const QString SoapNamespace = u"http://tempuri.org/"_s;
const QString MmsPath = u"/plan/api/mms.asmx"_s;
const QString UploadPath = u"/plan/Api/SendHigh.asmx"_s;
// The longer haoduan folder stands before its parent because handle() stops at the first prefix
// that matches. "/download/update/haoduan/x" would otherwise be taken for a file of
// "/download/update/".
const QStringList DownloadFolders = {u"/UserFile/"_s, u"/download/update/haoduan/"_s, u"/download/update/"_s};

// Ends one client's connection from inside a handler, which is given the ports but no socket. It
// walks the process's open descriptors in /proc (so Linux only) and picks the IPv4 socket whose
// local and remote ports both match.
void shutdownConnection(int localPort, int remotePort)
{
    DIR *dir = ::opendir("/proc/self/fd");
    if (!dir)
        return;
    while (dirent *entry = ::readdir(dir)) {
        const int fd = std::atoi(entry->d_name);
        // Leaves out the standard streams, and also "." and "..", which atoi turns into 0.
        if (fd <= 2)
            continue;
        sockaddr_in local{}, peer{};
        socklen_t length = sizeof local;
        if (::getsockname(fd, reinterpret_cast<sockaddr *>(&local), &length) != 0 || local.sin_family != AF_INET)
            continue;
        // getsockname wrote the size it used into length, so it is set again before the next call.
        length = sizeof peer;
        // A listening socket has no peer and drops out here, though it shares the local port.
        if (::getpeername(fd, reinterpret_cast<sockaddr *>(&peer), &length) != 0)
            continue;
        // Only shut down, not closed: the descriptor still belongs to the server, and closing it
        // here would let its number be reused while the server holds it.
        if (ntohs(local.sin_port) == localPort && ntohs(peer.sin_port) == remotePort) {
            ::shutdown(fd, SHUT_RDWR);
            break;
        }
    }
    ::closedir(dir);
}

// The first field of that name wins, in any case; an absent one gives an empty string, just as an
// empty one does.
QString fieldOf(const Pairs &fields, const QString &name)
{
    for (const auto &[n, v] : fields) {
        if (n.compare(name, Qt::CaseInsensitive) == 0)
            return v;
    }
    return {};
}

// Builds a form reply in the order of the pairs. Values are escaped, names only turned into GBK:
// result "0" and description "a b" give "result=0&description=a+b".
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

// Splits first and decodes after, so an escaped "&" or "=" inside a value does not cut it.
// "a=1&&b" gives a with "1" and b with an empty value; the empty piece between is skipped.
Pairs parseForm(const std::string &body)
{
    Pairs fields;
    for (const QByteArray &pair : QByteArray::fromStdString(body).split('&')) {
        if (pair.isEmpty())
            continue;
        // Only the first "=" divides: "a=b=c" is the name a with the value "b=c".
        const qsizetype eq = pair.indexOf('=');
        fields.append({gbk::decode(eq < 0 ? pair : pair.left(eq)), eq < 0 ? QString() : fakeFormDecode(pair.mid(eq + 1))});
    }
    return fields;
}

} // namespace fake

using namespace fake;

namespace {

QString fromStd(const std::string &s) { return QString::fromStdString(s); }

// Reads a SOAP request as a conforming service does: well-formed XML (one
// declaration, and only at the very start), an Envelope of the version's
// namespace holding a Body with exactly one operation element of the
// service's namespace. The operation's child elements become the fields.
// Returns what is wrong, empty when nothing is.
QString readSoapRequest(const QByteArray &body, bool soap12, QString &operation, Pairs &fields)
{
    const QString envelopeNs = soap12 ? u"http://www.w3.org/2003/05/soap-envelope"_s
                                      : u"http://schemas.xmlsoap.org/soap/envelope/"_s;
    QXmlStreamReader xml(body);
    QString problem;
    int depth = 0;
    bool inBody = false, sawBody = false;
    // Keeps the first problem found, since later ones often follow from it; reading goes on so
    // that the fields are still collected.
    auto fail = [&](const QString &what) {
        if (problem.isEmpty())
            problem = what;
    };
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            ++depth;
            const QString name = xml.name().toString();
            const QString ns = xml.namespaceUri().toString();
            // The depth tells an element's role: 1 the envelope, 2 the body, 3 the operation, 4 a
            // field of it.
            if (depth == 1 && (name != u"Envelope"_s || ns != envelopeNs)) {
                fail(u"The document element is not a SOAP envelope of this version"_s);
            } else if (depth == 2 && name == u"Body"_s && ns == envelopeNs) {
                // inBody ends with the body, sawBody stays, so that a missing body can be told
                // from a finished one after the loop.
                inBody = sawBody = true;
            } else if (depth == 3 && inBody) {
                if (!operation.isEmpty())
                    fail(u"More than one operation in the body"_s);
                else if (ns != SoapNamespace)
                    fail(u"Unknown operation namespace: "_s + ns);
                // Set even when the operation is refused, so the recorded request still names what
                // was asked for.
                operation = name;
            } else if (depth == 4 && inBody) {
                // Text of nested elements is joined into the field's value instead of raising a
                // reader error.
                fields.append({name, xml.readElementText(QXmlStreamReader::IncludeChildElements)});
                --depth; // the element's end was read with its text
            }
        } else if (token == QXmlStreamReader::EndElement) {
            // Elements at depth 3 after the body's end, or inside a header, are not taken for
            // operations.
            if (depth == 2)
                inBody = false;
            --depth;
        }
    }
    // A syntax error goes before any structural problem, as the structure of a broken document
    // says little. An empty request ends here too.
    if (xml.hasError())
        return u"Malformed XML (line "_s + QString::number(xml.lineNumber()) + u", column "_s
               + QString::number(xml.columnNumber()) + u"): "_s + xml.errorString();
    if (problem.isEmpty() && !sawBody)
        fail(u"The envelope has no body"_s);
    if (problem.isEmpty() && operation.isEmpty())
        fail(u"The body names no operation"_s);
    return problem;
}

} // namespace

// Escapes byte by byte after the conversion to GBK, so a character of two bytes may become two
// escapes: "中" is D6 D0 and gives "%D6%D0". A space gives "+", and a real plus "%2B".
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
            // The cast matters where char is signed: a byte such as D6 would be negative and its
            // shift would index before the table.
            out += hex[quint8(c) >> 4];
            out += hex[quint8(c) & 15];
        }
    }
    return out;
}

QString fakeFormDecode(const QByteArray &value)
{
    QByteArray bytes = value;
    // Has to come before the escapes are undone: "a+b%2Bc" becomes "a b+c", while the other order
    // would turn the real plus into a space as well.
    bytes.replace('+', ' ');
    return gbk::decode(QByteArray::fromPercentEncoding(bytes));
}

// Matches the name exactly, capitals included, unlike header(), because HTTP header names have no
// case.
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

// Sets what every kind shares; the other members keep their defaults, and the factories below fill
// in just those their kind reads.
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

FakeFailure FakeFailure::holdReply(int times) { return failureOf(HoldReply, times); }

FakeFailure FakeFailure::slow(int delayMs, int times)
{
    FakeFailure f = failureOf(Slow, times);
    f.delayMs = delayMs;
    return f;
}

FakeFailure FakeFailure::cutReply(qsizetype cutAfter, int times)
{
    FakeFailure f = failureOf(CutReply, times);
    f.cutAfter = cutAfter;
    return f;
}

FakeFailure FakeFailure::takenThenStatus(int status, int times)
{
    FakeFailure f = failureOf(TakenThenStatus, times);
    f.status = status;
    return f;
}

FakeFailure FakeFailure::takenThenGarbled(int times) { return failureOf(TakenThenGarbled, times); }

FakeFailure FakeFailure::cutBody(qsizetype cutAfter, int times)
{
    FakeFailure f = failureOf(CutBody, times);
    f.cutAfter = cutAfter;
    return f;
}

// --- the service -------------------------------------------------------------

std::optional<FakeFailure> FakeService::State::takeFailure(const QString &page)
{
    // Pages are looked up in lower case, as failNext() stores them, so a test need not know the
    // capitals the client sends. The caller holds the mutex.
    auto it = failures.find(page.toLower());
    if (it == failures.end() || it->second.isEmpty())
        return std::nullopt;
    FakeFailure &first = it->second.first();
    // Copied before the count goes down, because removing the entry ends the life of what first
    // refers to.
    FakeFailure taken = first;
    // An entry with times 2 serves two requests and then makes way for the next in the queue. With
    // -1 the count is never touched, so the entry stays at the head and those queued behind it
    // wait until clearFailures().
    if (first.times > 0 && --first.times == 0)
        it->second.removeFirst();
    return taken;
}

void FakeService::State::pause(int ms, bool untilReleased, std::optional<int> since)
{
    std::unique_lock lock(mutex);
    // A caller that passes the generation it saw earlier is let go at once if a release has come
    // since. Without it, only releases from now on count.
    const int generation = since.value_or(hangGeneration);
    // Compares with a counter rather than a flag, so one release frees all who wait now and leaves
    // later holds in force. Stopping frees everyone.
    auto done = [&] { return stopping || hangGeneration != generation; };
    if (untilReleased)
        changed.wait(lock, done);
    else
        changed.wait_for(lock, std::chrono::milliseconds(ms), done);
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
    // The SOAP paths are tested first because with the default service path they also begin with
    // the form pages' prefix.
    const bool soap11 = request.path.compare(MmsPath, Qt::CaseInsensitive) == 0;
    const bool soap12 = request.path.compare(UploadPath, Qt::CaseInsensitive) == 0;
    bool download = false;
    QString soapProblem;
    if (soap11 || soap12) {
        soapProblem = readSoapRequest(request.body, soap12, request.page, request.fields);
        request.soapFault = soapProblem;
    } else if (request.method == u"GET"_s) {
        download = true;
        request.page = request.path;
    } else if (request.path.startsWith(prefix, Qt::CaseInsensitive)) {
        // With the service path "plan/" the prefix is "/plan/", and "/plan/api/send.aspx" leaves
        // the page "api/send.aspx".
        request.page = request.path.mid(prefix.size());
        request.fields = parseForm(req.body);
    } else {
        request.page = request.path;
    }

    std::unique_lock lock(mutex);
    // Recorded before any failure or answer, so waitForRequests() returns even for a request that
    // then hangs or is dropped.
    requests.append(request);
    remotePorts.insert(req.remote_port);
    changed.notify_all();
    if (!soapProblem.isEmpty()) {
        // A real service refuses what it cannot read before anything else.
        lock.unlock();
        return answerSoapFault(res, soap12, soapProblem);
    }
    // Comes after the fault check, so a malformed envelope uses up no queued failure.
    std::optional<FakeFailure> failure = takeFailure(request.page);
    // A release from here on ends this request's hold, wherever it waits.
    const int heldSince = hangGeneration;
    // A failure queued for the file itself goes first; only without one does the folder's queue
    // apply.
    if (!failure && download) {
        for (const QString &folder : DownloadFolders) {
            if (request.page.startsWith(folder, Qt::CaseInsensitive)) {
                failure = takeFailure(folder);
                break;
            }
        }
    }
    // Released before the failure is played out, since the hook and pause() take the same mutex
    // and other requests must go on meanwhile.
    lock.unlock();

    if (failure) {
        std::function<void()> hook;
        {
            std::lock_guard held(mutex);
            // Copied under the lock but called without it, so the hook may call releaseHangs(),
            // which locks the mutex itself.
            hook = beforeHold;
        }
        if (hook && (failure->kind == FakeFailure::Hang || failure->kind == FakeFailure::HoldReply))
            hook();
        switch (failure->kind) {
        case FakeFailure::Drop:
            shutdownConnection(port, req.remote_port);
            return;
        case FakeFailure::Hang:
            pause(0, true, heldSince);
            shutdownConnection(port, req.remote_port);
            return;
        case FakeFailure::Slow:
            pause(failure->delayMs, false, heldSince);
            // After the delay the request goes on as if no failure had been queued. A release cuts
            // the delay short, and the answer still comes.
            failure.reset();
            break;
        case FakeFailure::HttpStatus:
            res.status = failure->status;
            res.set_content(std::to_string(failure->status) + " error", "text/html");
            return;
        // These kinds need the answer stage below: some replace the answer, others let the request
        // run first and then spoil or hold its reply.
        case FakeFailure::ResultCode:
        case FakeFailure::CutBody:
        case FakeFailure::HoldReply:
        case FakeFailure::CutReply:
        case FakeFailure::TakenThenStatus:
        case FakeFailure::TakenThenGarbled:
            break;
        }
    }

    if (soap11 || soap12) {
        answerSoap(request, res, soap12, failure ? &*failure : nullptr);
    } else if (download) {
        answerDownload(request.path, res, failure ? &*failure : nullptr);
    } else if (failure && failure->kind == FakeFailure::ResultCode) {
        // Stands before answerForm(), so a refusal by result code changes no account and sends
        // nothing.
        replyForm(res, {{u"result"_s, failure->result}, {u"description"_s, failure->description}});
    } else if (failure && failure->kind == FakeFailure::CutBody) {
        // Lost on its way in: the client sees a reply break off, the service
        // did nothing.
        replyForm(res, {{u"result"_s, u"0"_s}, {u"description"_s, u"发送短信成功"_s}});
    } else if (!request.path.startsWith(prefix, Qt::CaseInsensitive)) {
        res.status = 404;
        res.set_content("not found", "text/html");
    } else {
        // Form pages run under the mutex. The lock is handed over too, so answerForm() may let go
        // of it, and the code after must not assume that it is still held.
        lock.lock();
        answerForm(request.page.toLower(), request.fields, res, lock);
    }
    // The request has run by now; only its answer is overwritten. The client sees an error
    // although the service took the message, which is the case a careless resend would double.
    if (failure && failure->kind == FakeFailure::TakenThenStatus) {
        res.status = failure->status;
        res.set_content(std::to_string(failure->status) + " error", "text/html");
    } else if (failure && failure->kind == FakeFailure::TakenThenGarbled) {
        res.status = 200;
        if (soap11 || soap12)
            res.set_content("<html><body>busy</body></html>", "text/html");
        else
            res.set_content("result=0&description=%ZZ", "text/plain");
    }
    if (failure && failure->kind == FakeFailure::HoldReply) {
        // pause() locks the mutex itself, so a lock still held from answering the form page would
        // block this thread on itself.
        if (lock.owns_lock())
            lock.unlock();
        pause(0, true, heldSince);
    }
    // A download's CutBody is left to answerDownload(), which was given the failure; CutReply is
    // handled here for all.
    const bool cutting = failure && ((failure->kind == FakeFailure::CutBody && !download)
                                     || failure->kind == FakeFailure::CutReply);
    if (cutting) {
        const std::string whole = res.body;
        // Never more than the answer holds: cutAfter 100 on a body of 40 bytes sends all 40 before
        // the connection ends.
        const size_t cut = size_t(qMin<qsizetype>(failure->cutAfter, qsizetype(whole.size())));
        const int localPort = port, remotePort = req.remote_port;
        res.body.clear(); // a body set beside a provider would win
        // The provider brings a content type of its own, so the one set with the answer goes
        // first.
        res.headers.erase("Content-Type");
        // The head announces the whole length while the provider writes only the cut part: with 40
        // bytes and a cut at 10, the client still waits for 30 when the connection ends. Returning
        // false tells the server to give the reply up.
        res.set_content_provider(whole.size(), "text/plain",
                                 [whole, cut, localPort, remotePort](size_t, size_t, httplib::DataSink &sink) {
                                     sink.write(whole.data(), cut);
                                     shutdownConnection(localPort, remotePort);
                                     return false;
                                 });
    }
}

FakeService::FakeService(int port, const QString &servicePath) : d(std::make_unique<State>())
{
    d->servicePath = servicePath;
    // Set high so the server does not end a kept connection by itself in the middle of a test;
    // clients then lose one only through a failure.
    d->server.set_keep_alive_max_count(1000000);
    d->server.set_keep_alive_timeout(60);
    d->server.set_tcp_nodelay(true);
    auto handler = [this](const httplib::Request &req, httplib::Response &res) { d->handle(req, res); };
    d->server.Get(".*", handler);
    d->server.Post(".*", handler);
    // Called once an answer has been written to its connection.
    d->server.set_logger([this](const httplib::Request &, const httplib::Response &) {
        {
            std::lock_guard lock(d->mutex);
            ++d->repliesWritten;
        }
        d->changed.notify_all();
    });
    // Binding happens here and not on the thread, so the port is known when the constructor
    // returns. A port that cannot be had leaves -1: isRunning() is false and no thread is started.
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
        // Set under the mutex, so a thread that has just found its hold unfinished cannot miss the
        // wake-up. Holds must end before the join below, which would otherwise wait for them for
        // ever.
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
    // Company name and settings stay at their defaults. An account already there under this name
    // is replaced whole, with whatever had changed its balances.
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

// Returns a copy: changing it does not touch the service until it is given back through
// setAccount().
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
    // Added behind those already waiting for the page, so several calls script a sequence: a drop
    // and then a status 500 meet the next two requests in that order.
    d->failures[page.toLower()].append(failure);
}

void FakeService::clearFailures()
{
    std::lock_guard lock(d->mutex);
    // Only empties the queues; a request that has already taken its failure still plays it out,
    // and a hang needs releaseHangs().
    d->failures.clear();
}

void FakeService::setBeforeHold(std::function<void()> hook)
{
    std::lock_guard lock(d->mutex);
    d->beforeHold = std::move(hook);
}

void FakeService::releaseHangs()
{
    {
        std::lock_guard lock(d->mutex);
        // A request that noted generation 3 ends its hold on seeing 4, even if it reaches pause()
        // only afterwards; one taken later notes 4 and holds.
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
    // waitForRequests() counts this list, so its count starts from zero again. The reply and
    // connection counts go on.
    d->requests.clear();
}

bool FakeService::waitForRequests(int count, int timeoutMs) const
{
    std::unique_lock lock(d->mutex);
    // The condition is tested before waiting, so requests that came earlier count. False means the
    // time ran out first.
    return d->changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                               [&] { return d->requests.size() >= count; });
}

int FakeService::repliesWritten() const
{
    std::lock_guard lock(d->mutex);
    return d->repliesWritten;
}

bool FakeService::waitForReplies(int count, int timeoutMs) const
{
    std::unique_lock lock(d->mutex);
    return d->changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                               [&] { return d->repliesWritten >= count; });
}

QList<FakeSentMessage> FakeService::sentMessages() const
{
    std::lock_guard lock(d->mutex);
    return d->sent;
}

QStringList FakeService::sentMobiles() const
{
    QStringList mobiles;
    // sentMessages() locks the mutex, so this method must not hold it as well; the same goes for
    // timesTaken().
    for (const FakeSentMessage &m : sentMessages())
        mobiles.append(m.mobile);
    mobiles.sort();
    return mobiles;
}

QList<FakeSentMms> FakeService::sentMms() const
{
    std::lock_guard lock(d->mutex);
    return d->sentMms;
}

std::map<QString, int> FakeService::timesTaken(bool mms) const
{
    std::map<QString, int> times;
    if (mms) {
        // A package to three receivers adds one for each, and a number listed twice in it adds
        // two.
        for (const FakeSentMms &m : sentMms())
            for (const QString &number : m.mobiles)
                ++times[number];
    } else {
        for (const FakeSentMessage &m : sentMessages())
            ++times[m.mobile];
    }
    return times;
}

QByteArray FakeService::uploadedFile(const QString &user) const
{
    std::lock_guard lock(d->mutex);
    auto it = d->uploads.find(user);
    return it == d->uploads.end() ? QByteArray() : it->second;
}

int FakeService::connectionCount() const
{
    // Ports are noted as requests are taken, so a connection that sent no request does not show
    // here.
    std::lock_guard lock(d->mutex);
    return int(d->remotePorts.size());
}

} // namespace vq::test
