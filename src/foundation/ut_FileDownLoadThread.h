// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Downloads one address to one file on a worker thread of its own, with
// progress (handed to the main thread) and cancel. The bytes go to a
// temporary file of its own beside the target, which is renamed onto the target only
// when the whole body has arrived with an HTTP status below 400; a failed or
// cancelled download leaves no file behind and an existing target untouched.

#include "ut_Vorqline.h"

#include <QString>

#include <atomic>
#include <functional>
#include <memory>

namespace vq {

// The service's web host ("http://host[:port]"), under which the downloads
// ("/UserFile/", "/download/update/") and the upload service live. Empty
// means the built-in service host.
extern SharedText ServiceWebHost;
QString WebHostUrl();

class TFileDownLoadThread;

using TDownloadProgressEvent = std::function<void(TFileDownLoadThread *sender, quint32 progress, quint32 max)>;
using TDownloadCompleteEvent = std::function<void(TFileDownLoadThread *sender)>;
// `code`: the HTTP status for an answer of 400 or above, otherwise the
// transfer's error number (DownloadAborted when cancelled).
using TDownloadFailEvent = std::function<void(TFileDownLoadThread *sender, int code)>;

class TFileDownLoadThread : public std::enable_shared_from_this<TFileDownLoadThread>
{
public:
    // The failure code of a cancelled download.
    static constexpr int DownloadAborted = -2147467260; // E_ABORT

    // Starts at once unless `CreateSuspended` is set or an event is missing
    // (then it waits for Start). The running download keeps the object alive;
    // drop the pointer whenever you like.
    static std::shared_ptr<TFileDownLoadThread> Create(const QString &ASrcURL, const QString &ASaveFileName,
                                                       TDownloadProgressEvent AProgressEvent,
                                                       TDownloadCompleteEvent ACompleteEvent,
                                                       TDownloadFailEvent AFailEvent, bool CreateSuspended = false);
    ~TFileDownLoadThread();

    // Starts a waiting download (once). False when it runs or ran already,
    // or when the program is stopping its workers.
    bool Start();
    // Asks the download to stop: it ends at its next progress report with
    // the failure DownloadAborted.
    void Terminate() { FTerminated = true; }
    bool Terminated() const { return FTerminated; }
    bool Started() const { return FStarted; }
    bool Finished() const { return FFinished; }

    const QString &SourceURL() const { return FSourceURL; }
    const QString &SaveFileName() const { return FSaveFileName; }
    quint32 Progress() const { return FProgress; }
    quint32 ProgressMax() const { return FProgressMax; }

    // The temporary file this download writes: beside the target, and its
    // own, so that a cancelled download still ending can't touch the file of
    // the next download of the same target.
    const QString &PartFileName() const { return FPartFileName; }

private:
    TFileDownLoadThread() = default;
    void Execute();
    // Called by the transfer: stores and reports progress; false to abort.
    bool ReportProgress(quint64 now, quint64 total);

    friend struct DownloadCallbacks;

    QString FSourceURL;
    QString FSaveFileName;
    QString FPartFileName;
    std::atomic<quint32> FProgress{0};
    std::atomic<quint32> FProgressMax{0};
    TDownloadProgressEvent FOnProcess;
    TDownloadCompleteEvent FOnComplete;
    TDownloadFailEvent FOnFail;
    std::atomic<bool> FTerminated{false};
    std::atomic<bool> FStarted{false};
    std::atomic<bool> FFinished{false};
};

} // namespace vq
