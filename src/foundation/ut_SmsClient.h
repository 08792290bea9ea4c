// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The service's form API: one POST of name=value pairs per request, answered
// by name=value pairs. Every transport failure comes back in the same reply
// form (`result` not "0", `description` the text to show), so callers only
// ever look at the reply.

// The batch sender and its resume log belong with the form API.
#include "ut_SmsSender.h"

#include <QString>
#include <QStringList>

#include <initializer_list>
#include <utility>

namespace vq {

class TUTHttpClient;

// An ordered list of name=value lines: the form of every request and reply.
// Names compare without regard to case; setting a value replaces the line of
// that name in place or appends one; setting an empty value removes it.
class NameValueList
{
public:
    NameValueList() = default;
    NameValueList(std::initializer_list<std::pair<QString, QString>> pairs);
    static NameValueList fromLines(const QStringList &lines);

    const QStringList &lines() const { return m_lines; }
    qsizetype count() const { return m_lines.size(); }
    bool isEmpty() const { return m_lines.isEmpty(); }
    QString nameAt(qsizetype i) const;
    QString valueAt(qsizetype i) const;

    qsizetype indexOfName(const QString &name) const;
    bool contains(const QString &name) const { return indexOfName(name) >= 0; }
    // Empty when absent.
    QString value(const QString &name) const;
    // A whole number; `def` when absent or not a number (`count`, `balance`).
    int intValue(const QString &name, int def = 0) const;
    void setValue(const QString &name, const QString &value);
    void append(const QString &line) { m_lines.append(line); }
    void clear() { m_lines.clear(); }
    // The lines joined with CR LF (as a job section keeps them in a file).
    QString text() const;

    bool operator==(const NameValueList &other) const = default;

private:
    QStringList m_lines;
};

// The pages of the form API, with their capitals exactly as the service
// expects them.
namespace pages {
inline const QString GetSettings = QStringLiteral("api/GetSettings.aspx");
inline const QString GetInfo = QStringLiteral("api/getinfo.aspx");
inline const QString GetSmsInfo = QStringLiteral("api/getsmsinfo.aspx");
inline const QString Urls = QStringLiteral("api/urls.aspx");
inline const QString Query = QStringLiteral("api/query.aspx");
inline const QString Send = QStringLiteral("api/send.aspx");
inline const QString Recv = QStringLiteral("api/recv.aspx");
inline const QString Phrases = QStringLiteral("api/phrases.aspx");
inline const QString ChgPwd = QStringLiteral("api/chgpwd.aspx");
inline const QString Complain = QStringLiteral("api/complain.aspx");
inline const QString CheckContent = QStringLiteral("Api/CheckContent.aspx");
} // namespace pages

// A reply names this "1" when its request went out whole and the service
// may have taken it: its answer never came (the transport's lost reply,
// `result` "-1" as for any transport failure), was a server error (HTTP 5xx,
// `result` the status) or could not be read (`result` "-1").
inline const QString ReplyLostName = QStringLiteral("replylost");
// With ReplyLostName "1": the service did answer, with a server error or
// words that cannot be read (not a lost answer), so its row does not say
// that no answer came.
inline const QString ReplyAnsweredName = QStringLiteral("answered");
// The description of a reply the service answered with HTTP status
// `status` instead of its own words: "服务不可用状态码：<status>".
QString ServiceStatusText(int status);

// A reply names this when its request never reached the service although it
// was tried for the whole wait (ENetError::waitedOut): its value is what
// ends the job ("连续10秒无法连接：…", WaitedOutText). A job stops there.
inline const QString ReplyUnreachedName = QStringLiteral("unreached");

// A reply names this when its request went to a proxy that forwards it
// right after the service was heard through that proxy
// (TUTHttpClient::Heard), and its answer was lost (ReplyLostName "1"): the
// proxy broke off between the service and this program. Its value is what
// ends the job (the failure's words, naming the proxy). A job stops after
// such a request rather than put the next one in the same doubt; the rest
// stay unsent.
inline const QString ReplyCutName = QStringLiteral("replycut");

// The client version sent with the account query.
inline const QString ClientVersion = QStringLiteral("1081");

class TVqSmsClient
{
public:
    // Posts through `hc`, which the creator keeps and frees.
    explicit TVqSmsClient(TUTHttpClient *hc) : FHC(hc) {}

    // Connects, posts ServicePath + AService, closes. Never raises for a
    // transport failure: it arrives as `result`/`description`, with
    // ReplyLostName "1" when the request went out whole and no answer came,
    // the answer was a server error (5xx) or could not be read (a malformed
    // escape, no `result`), ReplyCutName when such a request went through
    // a forwarding proxy after the service was heard, and ReplyUnreachedName
    // when the way to the service stayed closed for the whole wait.
    // AResponse is not
    // cleared: each reply pair replaces its own name only.
    void InvokeService(const QString &AService, const NameValueList &ARequest, NameValueList &AResponse);
    // The same on a connection the caller opened and keeps open (batch jobs).
    void InvokeServiceHigh(const QString &AService, const NameValueList &ARequest, NameValueList &AResponse);

    // A value as the service expects it: GBK bytes, letters, digits and
    // * . _ - $ ! ' ( ) @ kept, space as "+", every other byte as %XX.
    static QString EncodeValue(const QString &value);
    // The reverse for reply values; raises ENetError on a malformed "%" escape.
    static QString DecodeValue(const QString &encoded);
    // Splits a reply body into pairs and sets each in `response`.
    static void ParseReply(const QStringList &body, NameValueList &response);

private:
    void PostAndRead(const QString &AService, const NameValueList &ARequest, NameValueList &AResponse);

    TUTHttpClient *FHC;
};

// `username` and `password` of the current user: the start of most requests.
NameValueList UserRequest();

// The request of each catalogue page, its fields in the order the service
// expects (an empty value leaves its field out).
namespace requests {
NameValueList GetSettings();                      // user, password
NameValueList GetInfo();                          // user, password, ClientVersion, Agent_Client
NameValueList GetSmsInfo(const QString &id);      // id: "通道状态" or "系统公告"
NameValueList Urls();                             // id "BJUrls"
NameValueList Query();                            // user, password
NameValueList Send(const QString &smstype, const QString &attime, const QString &content, const QString &mobiles);
NameValueList Recv(const QString &from);          // from, read "1", user, password
NameValueList Phrases(const QString &from);       // from
NameValueList ChgPwd(const QString &newpwd);      // user, password, newpwd
NameValueList Complain(const QString &cs, const QString &content);
NameValueList CheckContent(const QString &content);
} // namespace requests

// One item of a list reply (`Item1`...): first field, tab, text, tab, time
// "yyyy-mm-dd hh:nn:ss". Used for received messages (number, text, time) and
// phrases (category, phrase, time).
struct ReplyItem
{
    QString first;
    QString text;
    QString time;
};
ReplyItem SplitReplyItem(const QString &item);
// `Item1` to `Item<count>` of a reply; `count` absent or not a number is 0.
// The list ends with the last item the reply holds: a `count` larger than
// what came gives no run of empty items, and an item numbered beyond the
// reply's line count is damage and left out.
QStringList ReplyItems(const NameValueList &reply);

// Names in the account-information list UserInfo.
namespace userinfo {
inline const QString CompanyName = QStringLiteral("公司简称");
inline const QString SmsBalance = QStringLiteral("当前行业短信余额");
inline const QString MmsBalance = QStringLiteral("当前彩信余额");
inline const QString ChannelState = QStringLiteral("通道状态");
} // namespace userinfo

} // namespace vq

// The account information fetched after login (company short name, balances,
// channel state). Written and read on the main thread only.
extern vq::NameValueList UserInfo;
