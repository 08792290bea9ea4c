// SPDX-License-Identifier: GPL-3.0-or-later
#include "ut_SmsClient.h"

#include "Gbk.h"
#include "ut_Vorqline.h"
#include "ut_Vorqnet.h"

using namespace Qt::StringLiterals;

vq::NameValueList UserInfo;

namespace vq {

namespace {

bool keptAsIs(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')
           || QByteArrayView("*._-$!'()@").contains(c);
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

bool isPairBreak(QChar c)
{
    return c == u'&' || c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}

// The reply's pairs: separated by "&", blanks or line breaks; a pair in
// double quotes is taken whole ("" inside stands for one quote).
QStringList splitPairs(const QString &text)
{
    QStringList pairs;
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        while (i < n && isPairBreak(text.at(i)))
            ++i;
        if (i >= n)
            break;
        QString pair;
        if (text.at(i) == u'"') {
            ++i;
            while (i < n) {
                if (text.at(i) == u'"') {
                    if (i + 1 < n && text.at(i + 1) == u'"') {
                        pair += u'"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                pair += text.at(i++);
            }
        } else {
            const qsizetype start = i;
            while (i < n && !isPairBreak(text.at(i)))
                ++i;
            pair = text.mid(start, i - start);
        }
        pairs.append(pair);
    }
    return pairs;
}

QString fold(const QString &text)
{
    return text + u"状态码："_s;
}

// Once a reply is in: a lost one of a request the proxy forwarded right
// after the service was heard names what ends the job, the failure's words
// without the status the description ends with.
void markCut(NameValueList &response, bool heard)
{
    QString words;
    if (heard && response.value(ReplyLostName) == u"1"_s) {
        words = response.value(u"description"_s);
        const QString tail = fold({}) + response.value(u"result"_s);
        if (words.endsWith(tail))
            words.chop(tail.size());
    }
    response.setValue(ReplyCutName, words);
}

// A request's lines as they are posted: name=value, the value escaped.
QStringList encodedLines(const NameValueList &request)
{
    QStringList lines;
    for (qsizetype i = 0; i < request.count(); ++i)
        lines.append(request.nameAt(i) + u'=' + TVqSmsClient::EncodeValue(request.valueAt(i)));
    return lines;
}

// A transport failure in the reply's form.
void transportFailure(const std::exception &e, NameValueList &response)
{
    const auto *net = dynamic_cast<const ENetError *>(&e);
    const bool lost = net && net->replyLost();
    const QString text = QString::fromStdString(e.what());
    response.setValue(u"result"_s, u"-1"_s);
    response.setValue(u"description"_s, fold(text) + u"-1"_s);
    response.setValue(ReplyLostName, lost ? u"1"_s : QString());
    response.setValue(ReplyAnsweredName, {});
    response.setValue(ReplyUnreachedName,
                      net && net->waitedOut() ? WaitedOutText(net->waitedMs(), net->message()) : QString());
}

} // namespace

QString ServiceStatusText(int status)
{
    return fold(u"服务不可用"_s) + QString::number(status);
}

// --- NameValueList -----------------------------------------------------------

NameValueList::NameValueList(std::initializer_list<std::pair<QString, QString>> pairs)
{
    for (const auto &[name, value] : pairs)
        setValue(name, value);
}

NameValueList NameValueList::fromLines(const QStringList &lines)
{
    NameValueList list;
    list.m_lines = lines;
    return list;
}

QString NameValueList::nameAt(qsizetype i) const
{
    const QString &line = m_lines.at(i);
    const qsizetype eq = line.indexOf(u'=');
    return eq < 0 ? line : line.left(eq);
}

QString NameValueList::valueAt(qsizetype i) const
{
    const QString &line = m_lines.at(i);
    const qsizetype eq = line.indexOf(u'=');
    return eq < 0 ? QString() : line.mid(eq + 1);
}

qsizetype NameValueList::indexOfName(const QString &name) const
{
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        const QString &line = m_lines.at(i);
        const qsizetype eq = line.indexOf(u'=');
        if (eq >= 0 && QStringView(line).left(eq).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QString NameValueList::value(const QString &name) const
{
    const qsizetype i = indexOfName(name);
    return i < 0 ? QString() : valueAt(i);
}

int NameValueList::intValue(const QString &name, int def) const
{
    bool ok = false;
    const int v = value(name).trimmed().toInt(&ok);
    return ok ? v : def;
}

void NameValueList::setValue(const QString &name, const QString &value)
{
    const qsizetype i = indexOfName(name);
    if (value.isEmpty()) {
        if (i >= 0)
            m_lines.removeAt(i);
    } else if (i >= 0) {
        m_lines[i] = name + u'=' + value;
    } else {
        m_lines.append(name + u'=' + value);
    }
}

QString NameValueList::text() const
{
    QString out;
    for (const QString &line : m_lines)
        out += line + u"\r\n"_s;
    return out;
}

// --- TVqSmsClient ------------------------------------------------------------

QString TVqSmsClient::EncodeValue(const QString &value)
{
    static const char hex[] = "0123456789ABCDEF";
    QString out;
    for (const char c : gbk::encode(value)) {
        if (keptAsIs(c)) {
            out += QLatin1Char(c);
        } else if (c == ' ') {
            out += u'+';
        } else {
            const auto b = quint8(c);
            out += u'%';
            out += QLatin1Char(hex[b >> 4]);
            out += QLatin1Char(hex[b & 15]);
        }
    }
    return out;
}

QString TVqSmsClient::DecodeValue(const QString &encoded)
{
    // Raw GBK text in a reply survives: only the escapes become bytes.
    const QByteArray in = gbk::encode(encoded);
    QByteArray bytes;
    bytes.reserve(in.size());
    for (qsizetype i = 0; i < in.size(); ++i) {
        const char c = in.at(i);
        if (c == '+') {
            bytes += ' ';
        } else if (c != '%') {
            bytes += c;
        } else if (i + 1 < in.size() && in.at(i + 1) == '%') {
            bytes += '%';
            ++i;
        } else {
            const int hi = i + 1 < in.size() ? hexDigit(in.at(i + 1)) : -1;
            const int lo = i + 2 < in.size() ? hexDigit(in.at(i + 2)) : -1;
            if (hi < 0 || lo < 0)
                throw ENetError(u"应答数据的编码无效: "_s + QString::fromLatin1(in.mid(i, 3)));
            bytes += char(hi * 16 + lo);
            i += 2;
        }
    }
    return gbk::decode(bytes);
}

void TVqSmsClient::ParseReply(const QStringList &body, NameValueList &response)
{
    for (const QString &pair : splitPairs(body.join(u"\r\n"_s).trimmed())) {
        const qsizetype eq = pair.indexOf(u'=');
        const QString name = eq < 0 ? pair : pair.left(eq);
        const QString value = eq < 0 ? QString() : DecodeValue(pair.mid(eq + 1));
        if (!name.isEmpty())
            response.setValue(name, value);
    }
}

void TVqSmsClient::PostAndRead(const QString &AService, const NameValueList &ARequest, NameValueList &AResponse)
{
    const QStringList lines = encodedLines(ARequest);
    // a lost reply of an earlier request is none of this one's
    AResponse.setValue(ReplyLostName, {});
    AResponse.setValue(ReplyAnsweredName, {});
    AResponse.setValue(ReplyUnreachedName, {});
    QStringList body;
    const int status = FHC->Post(ServicePath() + AService, {}, lines, body);
    if (status >= 200 && status <= 299) {
        // The service had the whole request: an answer it garbled leaves
        // open whether it took it.
        try {
            NameValueList answer;
            ParseReply(body, answer);
            if (!answer.contains(u"result"_s))
                throw ENetError(u"应答无效(没有result)"_s);
        } catch (const ENetError &e) {
            AResponse.setValue(u"result"_s, u"-1"_s);
            AResponse.setValue(u"description"_s, fold(e.message()) + u"-1"_s);
            AResponse.setValue(ReplyLostName, u"1"_s);
            AResponse.setValue(ReplyAnsweredName, u"1"_s);
            return;
        }
        ParseReply(body, AResponse);
    } else {
        AResponse.setValue(u"result"_s, QString::number(status));
        AResponse.setValue(u"description"_s, ServiceStatusText(status));
        // Its server error after the whole request: the service may have
        // taken it.
        if (status >= 500) {
            AResponse.setValue(ReplyLostName, u"1"_s);
            AResponse.setValue(ReplyAnsweredName, u"1"_s);
        }
    }
}

void TVqSmsClient::InvokeService(const QString &AService, const NameValueList &ARequest, NameValueList &AResponse)
{
    try {
        FHC->Connect(ServerHost(), ServerPort().toInt());
        PostAndRead(AService, ARequest, AResponse);
        FHC->Close();
    } catch (const std::exception &e) {
        FHC->Close();
        transportFailure(e, AResponse);
    }
    markCut(AResponse, FHC->Heard());
}

void TVqSmsClient::InvokeServiceHigh(const QString &AService, const NameValueList &ARequest,
                                     NameValueList &AResponse)
{
    try {
        PostAndRead(AService, ARequest, AResponse);
    } catch (const std::exception &e) {
        transportFailure(e, AResponse);
    }
    markCut(AResponse, FHC->Heard());
}

ServiceHearing FormServiceHearing()
{
    const QStringList lines = encodedLines(requests::Query());
    ServiceHearing hearing;
    hearing.path = u'/' + ServicePath() + pages::Query;
    hearing.headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
    hearing.body = gbk::encode(lines.join(u'&'));
    // Whatever it says (a wrong password too), a reply in the service's
    // name=value form with its `result` is the service's: a proxy's error
    // page is none, whatever its status.
    hearing.heard = [](int status, const QByteArray &body) {
        if (status < 200 || status > 299)
            return false;
        try {
            NameValueList reply;
            TVqSmsClient::ParseReply(SplitTextLines(gbk::decode(body)), reply);
            return reply.contains(u"result"_s);
        } catch (const ENetError &) {
            return false;
        }
    };
    return hearing;
}

// --- page helpers ------------------------------------------------------------

NameValueList UserRequest()
{
    NameValueList request;
    request.setValue(u"username"_s, CurrentUser());
    request.setValue(u"password"_s, CurrentPassword());
    return request;
}

namespace requests {

namespace {

NameValueList userWith(std::initializer_list<std::pair<QString, QString>> more)
{
    NameValueList request = UserRequest();
    for (const auto &[name, value] : more)
        request.setValue(name, value);
    return request;
}

} // namespace

NameValueList GetSettings() { return UserRequest(); }
NameValueList Query() { return UserRequest(); }
NameValueList GetInfo() { return userWith({{u"ClientVersion"_s, ClientVersion}, {u"Agent_Client"_s, AgentId}}); }
NameValueList GetSmsInfo(const QString &id) { return {{u"id"_s, id}}; }
NameValueList Urls() { return {{u"id"_s, u"BJUrls"_s}}; }
NameValueList Phrases(const QString &from) { return {{u"from"_s, from}}; }
NameValueList ChgPwd(const QString &newpwd) { return userWith({{u"newpwd"_s, newpwd}}); }
NameValueList CheckContent(const QString &content) { return userWith({{u"content"_s, content}}); }

NameValueList Send(const QString &smstype, const QString &attime, const QString &content, const QString &mobiles)
{
    return userWith({{u"smstype"_s, smstype}, {u"attime"_s, attime}, {u"content"_s, content}, {u"mobiles"_s, mobiles}});
}

NameValueList Recv(const QString &from)
{
    NameValueList request{{u"from"_s, from}, {u"read"_s, u"1"_s}};
    request.setValue(u"username"_s, CurrentUser());
    request.setValue(u"password"_s, CurrentPassword());
    return request;
}

NameValueList Complain(const QString &cs, const QString &content)
{
    return userWith({{u"cs"_s, cs}, {u"content"_s, content}});
}

} // namespace requests

ReplyItem SplitReplyItem(const QString &item)
{
    ReplyItem r;
    const qsizetype tab = item.indexOf(u'\t');
    if (tab < 0) {
        r.first = item;
        return r;
    }
    r.first = item.left(tab);
    const qsizetype rest = item.size() - tab - 1;
    r.time = item.right(qMin<qsizetype>(19, rest));
    // Between the first tab and the tab before the time.
    r.text = item.mid(tab + 1, qMax<qsizetype>(0, rest - 20));
    return r;
}

QStringList ReplyItems(const NameValueList &reply)
{
    // One pass over the reply: a damaged `count` (say 2000000000) must not
    // make a list of that many empty items. Nor may a damaged item number: a
    // list with more numbers than the reply has lines is mostly gaps, so an
    // item numbered beyond the reply's line count is left out.
    const int count = int(qMin<qsizetype>(reply.intValue(u"count"_s), reply.count()));
    QList<qsizetype> lineOfItem; // index: item number - 1; -1 while absent
    for (qsizetype i = 0; i < reply.count(); ++i) {
        const QString name = reply.nameAt(i);
        if (!name.startsWith(u"Item"_s, Qt::CaseInsensitive))
            continue;
        const QStringView digits = QStringView(name).mid(4);
        bool ok = false;
        const int n = digits.toInt(&ok);
        if (!ok || n < 1 || n > count || digits != QString::number(n))
            continue;
        if (lineOfItem.size() < n)
            lineOfItem.resize(n, -1);
        if (lineOfItem[n - 1] < 0)
            lineOfItem[n - 1] = i; // the first line of a name is its value
    }
    // Items after the last one present would all be empty: they are left out.
    QStringList items;
    items.reserve(lineOfItem.size());
    for (const qsizetype line : std::as_const(lineOfItem))
        items.append(line < 0 ? QString() : reply.valueAt(line));
    return items;
}

} // namespace vq
