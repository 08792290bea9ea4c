// SPDX-License-Identifier: GPL-3.0-or-later
#include "UpdateCheck.h"

#include "IniFile.h"
#include "OutsideStart.h"
#include "ProgramFolder.h"
#include "ut_FileDownLoadThread.h"
#include "ut_SmsClient.h"
#include "ut_Vorqline.h"

#include <QCoreApplication>
#include <QFile>
#include <QMetaObject>

#include <future>
#include <mutex>

using namespace Qt::StringLiterals;

namespace vq::shell {

namespace {

// Downloads a version description from the web host, turns it into an offer and a question text,
// and downloads and starts the update program. FetchUpdateDescription has to fill the offer first,
// because FetchAndStartUpdater passes its section on. Starting the updater does not end this
// program; that takes a separate RequestQuit, whose function is replaceable and guarded by this
// lock.
std::mutex g_quitLock;
QuitFunction g_quit = [] {
    // Queued: the loop ends once the current event (the question's answer)
    // has returned.
    QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
};

} // namespace

bool DownloadToFile(const QString &url, const QString &fileName)
{
    // A promise cannot be copied, so both callbacks share one; exactly one of them may fulfil it.
    auto done = std::make_shared<std::promise<bool>>();
    std::future<bool> result = done->get_future();
    // No progress event: nothing is handed to the main thread, so the main
    // thread itself may wait here (inside RunWithoutFreezing).
    auto download = TFileDownLoadThread::Create(
        url, fileName, {}, [done](TFileDownLoadThread *) { done->set_value(true); },
        [done](TFileDownLoadThread *, int) { done->set_value(false); }, true);
    // Without a started thread, nothing would fulfil the promise and the wait below would not end.
    if (!download->Start())
        return false;
    return result.get();
}

UpdateOffer ReadUpdateOffer(const QString &iniFile)
{
    const IniFile ini(iniFile);
    UpdateOffer offer;
    bool ok = false;
    offer.current = vq::ClientVersion.toInt(&ok);
    if (!ok)
        offer.current = 1;
    // A missing number gives 0, which is not newer than the fallback version 1.
    offer.newest = ini.readInteger(u"Version"_s, u"Last"_s, 0);
    // For example, Last=12 gives "v12", which names the section read below and later becomes the
    // argument "-v12".
    offer.section = u"v"_s + QString::number(offer.newest);
    offer.publishDate = ini.readString(offer.section, u"PublishDate"_s, u"未知"_s);
    offer.description = ini.readString(offer.section, u"Description"_s, u"升级注意："_s);
    return offer;
}

bool FetchUpdateDescription(UpdateOffer &offer)
{
    const QString file = TempPath + u"update.ini"_s;
    // On failure the caller's offer stays as it was.
    if (!DownloadToFile(WebHostUrl() + u"/download/update/update.ini"_s, file))
        return false;
    offer = ReadUpdateOffer(file);
    return true;
}

QString UpdateQuestion(const UpdateOffer &offer, bool fromMenu)
{
    return u"发现新版本(发布日期:"_s + offer.publishDate + u"), 是否马上更新?系统更新将会先关闭软件"_s +
           (fromMenu ? u"\r\n"_s : QString()) + offer.description;
}

bool FetchAndStartUpdater(const UpdateOffer &offer)
{
    const QString updater = AppPath + u"update"_s;
    if (!DownloadToFile(WebHostUrl() + u"/download/update/update.exe"_s, updater))
        return false;
    // The execute bits are added to the permissions the file already has.
    QFile::setPermissions(updater, QFile::permissions(updater) | QFileDevice::ExeOwner | QFileDevice::ExeGroup |
                                       QFileDevice::ExeOther);
    const QStringList arguments = {u"-"_s + offer.section, u"-p"_s + QString::number(QCoreApplication::applicationPid())};
    return vq::platform::StartOutside({.program = updater, .arguments = arguments, .folder = AppPath});
}

QuitFunction SetQuitFunction(QuitFunction function)
{
    std::lock_guard lock(g_quitLock);
    return std::exchange(g_quit, std::move(function));
}

void RequestQuit()
{
    QuitFunction quit;
    {
        std::lock_guard lock(g_quitLock);
        // Copied under the lock but called outside it, so the function may itself call
        // SetQuitFunction without a deadlock.
        quit = g_quit;
    }
    if (quit)
        quit();
}

} // namespace vq::shell
