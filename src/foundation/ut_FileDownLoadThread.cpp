// SPDX-License-Identifier: GPL-3.0-or-later
#include "ut_FileDownLoadThread.h"

#include "ProgramFolder.h"
#include "ut_Base.h"
#include "ut_Vorqnet.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <curl/curl.h>

#include <atomic>
#include <cstdio>
#include <mutex>

using namespace Qt::StringLiterals;

namespace vq {

// Fetches a web address into a file with libcurl on a TUTParasiticThread worker, and holds the
// setting for the service's web host. Start hands the worker a lambda that runs Execute, which
// blocks in the transfer while libcurl calls back through DownloadCallbacks to write bytes and
// report progress. Progress handlers run on the main thread, but the complete and fail handlers
// run on the worker itself. The flags and counters are atomic because the worker and its users
// share them; the addresses, names and handlers are set before the start.
SharedText ServiceWebHost;

QString WebHostUrl()
{
    const QString host = ServiceWebHost();
    return host.isEmpty() ? u"http://"_s + DefaultServerHost : host;
}

// Plain static functions in the form libcurl's C interface calls; each gets its object back from
// the untyped pointer that Execute registered with it.
struct DownloadCallbacks
{
    static size_t write(char *data, size_t size, size_t count, void *target)
    {
        auto *file = static_cast<QFile *>(target);
        const qint64 n = qint64(size * count);
        // Returning anything but the offered byte count makes libcurl end the transfer with
        // CURLE_WRITE_ERROR, so a short write counts as a failure.
        return file->write(data, n) == n ? size_t(n) : 0;
    }

    static int progress(void *self, curl_off_t total, curl_off_t now, curl_off_t, curl_off_t)
    {
        // A nonzero result makes libcurl stop with CURLE_ABORTED_BY_CALLBACK, which Execute
        // reports as DownloadAborted.
        return static_cast<TFileDownLoadThread *>(self)->ReportProgress(quint64(now), quint64(total)) ? 0 : 1;
    }
};

std::shared_ptr<TFileDownLoadThread> TFileDownLoadThread::Create(const QString &ASrcURL, const QString &ASaveFileName,
                                                                 TDownloadProgressEvent AProgressEvent,
                                                                 TDownloadCompleteEvent ACompleteEvent,
                                                                 TDownloadFailEvent AFailEvent, bool CreateSuspended)
{
    std::shared_ptr<TFileDownLoadThread> thread(new TFileDownLoadThread);
    thread->FSourceURL = ASrcURL;
    thread->FSaveFileName = ASaveFileName;
    static std::atomic<quint64> downloads{0};
    // The process id separates running programs and the counter separates downloads within one:
    // the first download to a.zip in process 4120 writes a.zip.4120-1.part.
    thread->FPartFileName = platform::nativePath(ASaveFileName) + u'.'
                            + QString::number(QCoreApplication::applicationPid()) + u'-'
                            + QString::number(++downloads) + u".part"_s;
    thread->FOnProcess = std::move(AProgressEvent);
    thread->FOnComplete = std::move(ACompleteEvent);
    thread->FOnFail = std::move(AFailEvent);
    // A refused start fires no event and the object is still returned; Started() tells the caller.
    if (!CreateSuspended && thread->FOnProcess && thread->FOnComplete && thread->FOnFail)
        thread->Start();
    return thread;
}

TFileDownLoadThread::~TFileDownLoadThread() = default;


bool TFileDownLoadThread::Start()
{
    // The exchange lets just one of several simultaneous calls go on.
    if (FStarted.exchange(true))
        return false;
    // The lambda's copy of this pointer keeps the object alive until the worker has freed its
    // methods.
    std::shared_ptr<TFileDownLoadThread> self = shared_from_this();
    if (!TUTParasiticThread::Create({[self] { self->Execute(); }}, {})) {
        // Clearing the flag lets a later Start try again after the worker was refused.
        FStarted = false;
        return false;
    }
    return true;
}

bool TFileDownLoadThread::ReportProgress(quint64 now, quint64 total)
{
    // Sizes beyond 32 bits stick at the maximum instead of wrapping: a total of 5000000000 is
    // reported as 4294967295.
    const quint32 progress = quint32(qMin<quint64>(now, 0xFFFFFFFFu));
    const quint32 max = quint32(qMin<quint64>(total, 0xFFFFFFFFu));
    // Both are stored, whichever changed.
    const bool progressChanged = FProgress.exchange(progress) != progress;
    const bool maxChanged = FProgressMax.exchange(max) != max;
    const bool changed = progressChanged || maxChanged;
    // The hand-off blocks until the handler has run, so the transfer waits for it and capturing
    // this is enough.
    if (changed && FOnProcess && !FTerminated)
        SyncToMainThread([this, progress, max] { FOnProcess(this, progress, max); });
    return !FTerminated && !WorkersStopping();
}

void TFileDownLoadThread::Execute()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

    const QString target = platform::nativePath(FSaveFileName);
    const QString &part = FPartFileName;
    // 0 means success, a positive value is an HTTP status or a curl error number, and the negative
    // DownloadAborted is a cancel.
    int failure = 0;
    {
        QFile file(part);
        CURL *curl = curl_easy_init();
        if (!curl || !file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            failure = CURLE_WRITE_ERROR;
        } else {
            const QByteArray url = FSourceURL.toUtf8();
            const NetTimeouts timeouts = netTimeouts();
            curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
            curl_easy_setopt(curl, CURLOPT_URL, url.constData());
            curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
            // Web downloads only: no local files or other schemes, also not by redirect.
            curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
            curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
            curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
            curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, long(timeouts.connectMs));
            // A silent server ends the download instead of holding it forever.
            curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
            // The option takes whole seconds and 0 would turn the check off, hence the minimum:
            // 500 ms becomes 1, 30000 ms becomes 30.
            curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, long(qMax(1, timeouts.ioMs / 1000)));
            curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, DownloadCallbacks::write);
            curl_easy_setopt(curl, CURLOPT_WRITEDATA, &file);
            // Without this, libcurl never calls the progress function, and Terminate would not
            // interrupt a transfer.
            curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
            curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, DownloadCallbacks::progress);
            curl_easy_setopt(curl, CURLOPT_XFERINFODATA, this);
            const CURLcode rc = curl_easy_perform(curl);
            long status = 0;
            curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
            // Cancelling comes first, so it also wins over a transfer that just completed. The
            // status comes before rc because CURLOPT_FAILONERROR turns a 404 into a general curl
            // error; this way the handler gets 404.
            if (rc == CURLE_ABORTED_BY_CALLBACK || FTerminated)
                failure = DownloadAborted;
            else if (status >= 400)
                failure = int(status);
            else if (rc != CURLE_OK)
                failure = int(rc);
            else if (!file.flush())
                failure = CURLE_WRITE_ERROR;
        }
        if (curl)
            curl_easy_cleanup(curl);
        // Closed before the rename and the removal below, which work on the file by name.
        file.close();
    }
    // The target only ever holds a whole download.
    if (failure == 0 && std::rename(QFile::encodeName(part).constData(), QFile::encodeName(target).constData()) != 0)
        failure = CURLE_WRITE_ERROR;
    if (failure != 0)
        QFile::remove(part);

    if (failure == 0) {
        if (FOnComplete)
            FOnComplete(this);
    } else if (FOnFail) {
        FOnFail(this, failure);
    }
    // Set after the handler returns, so Finished() is still false inside it.
    FFinished = true;
}

} // namespace vq
