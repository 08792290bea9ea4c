// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A stand-in for the messaging service's servers, on 127.0.0.1 only: the form
// API pages, the MMS SOAP 1.1 service (SendMMS), the upload SOAP 1.2 service
// (UpLoad) and the download folders. The SOAP services read every request
// with a strict XML parser and answer one that is not a well-formed envelope
// as a real service does: a SOAP fault with HTTP 500. It keeps accounts, balances, sent
// messages and waiting replies in memory, records every request it receives,
// and can be told to fail. Tests create one per test (or per fixture); the
// executable vorqline-fake-service runs one by hand.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <utility>

#include "WaitUntil.h"

namespace vq::test {

struct FakeAccount
{
    QString password;
    int smsBalance = 1000;
    int mmsBalance = 100;
    QString companyName = QStringLiteral("测试公司");
    // The Item lines of api/GetSettings.aspx, each "key=value".
    QStringList settings = {QStringLiteral("发送内容显示简称=否"), QStringLiteral("NormalSmsLength=70"),
                            QStringLiteral("LongSmsLength=67"), QStringLiteral("MaxSmsLength=300")};
};

// One request as the service received it.
struct FakeRequest
{
    QString method;
    QString path; // as sent, e.g. "/plan/api/send.aspx"
    // Form pages: the path after the service path ("api/send.aspx", capitals as
    // sent); SOAP: the operation ("SendMMS", "UpLoad"); anything else: the path.
    QString page;
    QList<std::pair<QString, QString>> fields; // form fields decoded from GBK, or SOAP element texts, in order
    QList<std::pair<QString, QString>> headers; // sorted by name
    QByteArray body;
    // SOAP: why the service answered with a fault instead of running the
    // operation (the request was no well-formed envelope); empty otherwise.
    QString soapFault;

    QString field(const QString &name) const; // first of that name, empty when absent
    QStringList fieldNames() const;
    QString header(const QString &name) const;
};

struct FakeSentMessage
{
    QString user;
    QString mobile;
    QString content;
    QString smstype;
    QString attime;
};

struct FakeSentMms
{
    QString user;       // decoded from the Base64 Username
    QStringList mobiles;
    QString subject;    // decoded from the Base64 GBK Subject
    QByteArray content; // the package bytes
    QString attime;
};

// What the next request(s) of a page get instead of the normal answer.
struct FakeFailure
{
    enum Kind {
        ResultCode, // result/description (form pages), Result/ResultMsg (SOAP)
        HttpStatus, // that status with a short body
        Drop,       // the connection is closed without a byte of reply
        Slow,       // the normal answer after delayMs
        Hang,       // no answer until the service stops (or releaseHangs)
        CutBody,    // the head promises the whole body, the connection ends after cutAfter bytes;
                    // a form page's request is not run (the service never had it)
        HoldReply,  // the request is run (the service has it), its answer held until releaseHangs
        CutReply,   // the request is run (the service has it), then the connection ends after
                    // cutAfter bytes of its answer (0: before any): only the reply is lost
        TakenThenStatus, // the request is run (the service has it), then answered with `status`
                         // and a short page instead of its answer
        TakenThenGarbled, // the request is run (the service has it), its answer unreadable: a form
                          // page's a malformed escape, a SOAP call's no envelope
    };
    Kind kind = ResultCode;
    QString result;
    QString description;
    int status = 500;
    int delayMs = 0;
    qsizetype cutAfter = 0;
    int times = 1; // requests it applies to; -1 for every one

    static FakeFailure resultCode(const QString &result, const QString &description, int times = 1);
    static FakeFailure httpStatus(int status, int times = 1);
    static FakeFailure drop(int times = 1);
    static FakeFailure slow(int delayMs, int times = 1);
    static FakeFailure hang(int times = 1);
    static FakeFailure cutBody(qsizetype cutAfter, int times = 1);
    static FakeFailure holdReply(int times = 1);
    static FakeFailure cutReply(qsizetype cutAfter = 0, int times = 1);
    static FakeFailure takenThenStatus(int status, int times = 1);
    static FakeFailure takenThenGarbled(int times = 1);
};

class FakeService
{
public:
    // Starts listening on 127.0.0.1 (port 0: a free one) with the given service
    // path (the form pages live under "/" + servicePath).
    explicit FakeService(int port = 0, const QString &servicePath = QStringLiteral("plan/"));
    ~FakeService(); // stops; hanging and slow answers are released first
    FakeService(const FakeService &) = delete;
    FakeService &operator=(const FakeService &) = delete;

    bool isRunning() const;
    int port() const;
    QString host() const { return QStringLiteral("127.0.0.1"); }
    QString servicePath() const;
    QString baseUrl() const; // "http://127.0.0.1:<port>"

    // Accounts.
    void addAccount(const QString &user, const QString &password, int smsBalance = 1000, int mmsBalance = 100);
    void setAccount(const QString &user, const FakeAccount &account);
    FakeAccount account(const QString &user) const; // a default one when unknown
    bool hasAccount(const QString &user) const;

    // Replies waiting for api/recv.aspx; time "yyyy-mm-dd hh:nn:ss".
    void addReply(const QString &user, const QString &mobile, const QString &text, const QString &time);
    int waitingReplies(const QString &user) const;
    // Phrases for api/phrases.aspx.
    void addPhrase(const QString &category, const QString &phrase, const QString &time);
    // api/getsmsinfo.aspx: the `info` for an `id` ("通道状态", "系统公告").
    void setInfo(const QString &id, const QString &info);
    // api/urls.aspx: the named addresses (their names make `urlkeys`).
    void setUrls(const QList<std::pair<QString, QString>> &urls);
    // Words that api/send.aspx and Api/CheckContent.aspx refuse.
    void setForbiddenWords(const QStringList &words);

    // Downloads: GET "/UserFile/x" serves <folder>/UserFile/x, and so on for
    // "/download/update/" and "/download/update/haoduan/". An address book
    // uploaded through UpLoad is served as "/UserFile/<user>data.txt" when the
    // folder has no such file.
    void setDownloadFolder(const QString &folder);
    // Sends download bodies in pieces of `bytes` with a pause between (0: at once).
    void setDownloadThrottle(qsizetype bytes, int pauseMs);

    // Failures, by page as FakeRequest::page names it (any case).
    void failNext(const QString &page, const FakeFailure &failure);
    void clearFailures();
    // Ends every hang, held reply and slow answer of a request the service
    // has taken, also a hang or held reply whose hold has not begun yet.
    void releaseHangs();
    // Runs `hook` on the service's thread right before a hang or a held
    // reply starts waiting: a release the hook makes lands between the
    // request being taken and the hold.
    void setBeforeHold(std::function<void()> hook);

    // What was received and done.
    QList<FakeRequest> requests() const;
    QList<FakeRequest> requests(const QString &page) const;
    int requestCount() const;
    void clearRequests();
    // Waits until at least `count` requests were received.
    bool waitForRequests(int count, int timeoutMs = vq::test::WaitCeilingMs) const;
    // Answers written whole to their connections so far, and a wait for them.
    int repliesWritten() const;
    bool waitForReplies(int count, int timeoutMs = vq::test::WaitCeilingMs) const;
    QList<FakeSentMessage> sentMessages() const;
    // The numbers of the sent messages, sorted (a number sent twice twice).
    QStringList sentMobiles() const;
    QList<FakeSentMms> sentMms() const;
    // How many messages the service took for each number: of the form API's
    // sends, or (`mms`) of the MMS packages, one per receiver.
    std::map<QString, int> timesTaken(bool mms = false) const;
    QByteArray uploadedFile(const QString &user) const;
    // Connections accepted so far.
    int connectionCount() const;

    struct State;

private:
    std::unique_ptr<State> d;
};

// The service's form encoding (GBK, "+" for space, %XX upper case), shared
// by the fake and tests that build replies by hand.
QByteArray fakeFormEncode(const QString &value);
QString fakeFormDecode(const QByteArray &value);

} // namespace vq::test
