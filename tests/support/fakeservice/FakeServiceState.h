// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Inside the fake service: its state and the helpers its two source files share.
#include "FakeService.h"

#include <httplib.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

namespace vq::test::fake {

using Pairs = QList<std::pair<QString, QString>>;

extern const QString SoapNamespace;
extern const QString MmsPath;
extern const QString UploadPath;
// Inner folders before outer ones, so a file matches its own folder.
extern const QStringList DownloadFolders;

// Ends the connection a request came in on, as a crashed or cut-off server
// would: the socket is found by its two ports among the process's descriptors.
void shutdownConnection(int localPort, int remotePort);
QString fieldOf(const Pairs &fields, const QString &name);
void replyForm(httplib::Response &res, const Pairs &pairs);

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

} // namespace vq::test::fake

namespace vq::test {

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
    // Runs on the service's thread right before a hang or a held reply
    // starts waiting.
    std::function<void()> beforeHold;
    // Answers written whole to their connections.
    int repliesWritten = 0;

    std::map<QString, FakeAccount> accounts;
    QList<fake::Mailbox> mailbox;
    QList<fake::Phrase> phrases;
    std::map<QString, QString> infos{{QStringLiteral("通道状态"), QStringLiteral("正常")},
                                     {QStringLiteral("系统公告"), QStringLiteral("<html><body>公告</body></html>")}};
    fake::Pairs urls{{QStringLiteral("Homepage"), QStringLiteral("http://127.0.0.1/")},
                     {QStringLiteral("Register"), QStringLiteral("http://127.0.0.1/reg")},
                     {QStringLiteral("Pay"), QStringLiteral("http://127.0.0.1/pay")}};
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
    // Sleeps up to `ms`, or until the service stops or hangs are released
    // after `since` (a request's: the release count when it was taken, so
    // that a release the test made once it saw the request ends the hold
    // even when it came before the hold began; by default the count now).
    void pause(int ms, bool untilReleased, std::optional<int> since = std::nullopt);

    // Called with `mutex` held.
    void answerForm(const QString &page, const fake::Pairs &fields, httplib::Response &res,
                    std::unique_lock<std::mutex> &held);
    void answerSoap(const FakeRequest &request, httplib::Response &res, bool soap12, const FakeFailure *failure);
    // HTTP 500 with a fault (Client/Sender) whose text is `reason`.
    static void answerSoapFault(httplib::Response &res, bool soap12, const QString &reason);
    void answerDownload(const QString &path, httplib::Response &res, const FakeFailure *failure);
    FakeAccount *login(const fake::Pairs &fields);
};

} // namespace vq::test
