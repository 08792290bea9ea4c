// SPDX-License-Identifier: GPL-3.0-or-later
#include "ut_MmsClient.h"

#include "Gbk.h"
#include "Mime.h"
#include "ProgramFolder.h"
#include "WholeFile.h"
#include "ut_Base.h"
#include "ut_Consts.h"
#include "ut_SmsClient.h"
#include "ut_Vorqline.h"
#include "ut_Vorqnet.h"

#include <QDateTime>
#include <QFile>

using namespace Qt::StringLiterals;

namespace vq {

// --- MMSSoap -----------------------------------------------------------------

MMSSoap::MMSSoap(const QString &address)
    : FService(address, SoapVersion::Soap11)
{
}

// The package arrives as raw bytes and is put into Base64 here, so callers must not encode it
// first. The reply text goes back unparsed; InvokeWebService reads the result out of it.
QString MMSSoap::SendMMS(const QString &Username, const QString &Password, const QString &Mos,
                         const QString &Subject, const QByteArray &Content, const QString &AtTime) const
{
    return FService.Invoke(u"SendMMS"_s, {{u"Username"_s, Username},
                                          {u"Password"_s, Password},
                                          {u"Mos"_s, Mos},
                                          {u"Subject"_s, Subject},
                                          {u"Content"_s, Base64Encode(Content)},
                                          {u"AtTime"_s, AtTime}});
}

namespace {

// The parameters the submissions share, in their order, the content as given.
QList<SoapParam> submission(const QString &Username, const QString &Password, const QString &MsgID,
                            const QString &Mos, const QString &Subject, const QString &Content,
                            const QString &AtTime)
{
    // Content is passed on untouched: SubmitB and ClientSubmitB encode their bytes to Base64
    // before calling this, the other submissions hand over their text as it is.
    return {{u"Username"_s, Username}, {u"Password"_s, Password}, {u"MsgID"_s, MsgID}, {u"Mos"_s, Mos},
            {u"Subject"_s, Subject},   {u"Content"_s, Content},   {u"AtTime"_s, AtTime}};
}

} // namespace

QString MMSSoap::Submit(const QString &Username, const QString &Password, const QString &MsgID,
                        const QString &Mos, const QString &Subject, const QString &Content,
                        const QString &AtTime) const
{
    return FService.Invoke(u"Submit"_s, submission(Username, Password, MsgID, Mos, Subject, Content, AtTime));
}

QString MMSSoap::SubmitA(const QString &Username, const QString &Password, const QString &MsgID,
                         const QString &Mos, const QString &Subject, const QString &Content, const QString &AtTime,
                         int PageCount) const
{
    QList<SoapParam> params = submission(Username, Password, MsgID, Mos, Subject, Content, AtTime);
    // PageCount goes after the shared parameters, so it stays behind AtTime in the request.
    params.append({u"PageCount"_s, QString::number(PageCount)});
    return FService.Invoke(u"SubmitA"_s, params);
}

QString MMSSoap::ClientSubmitA(const QString &Username, const QString &Password, const QString &MsgID,
                               const QString &Mos, const QString &Subject, const QString &Content,
                               const QString &AtTime, int PageCount) const
{
    QList<SoapParam> params = submission(Username, Password, MsgID, Mos, Subject, Content, AtTime);
    params.append({u"PageCount"_s, QString::number(PageCount)});
    return FService.Invoke(u"ClientSubmitA"_s, params);
}

QString MMSSoap::SubmitB(const QString &Username, const QString &Password, const QString &MsgID,
                         const QString &Mos, const QString &Subject, const QByteArray &Content,
                         const QString &AtTime) const
{
    return FService.Invoke(u"SubmitB"_s,
                           submission(Username, Password, MsgID, Mos, Subject, Base64Encode(Content), AtTime));
}

QString MMSSoap::ClientSubmitB(const QString &Username, const QString &Password, const QString &MsgID,
                               const QString &Mos, const QString &Subject, const QByteArray &Content,
                               const QString &AtTime) const
{
    return FService.Invoke(u"ClientSubmitB"_s,
                           submission(Username, Password, MsgID, Mos, Subject, Base64Encode(Content), AtTime));
}

QString MMSSoap::ClientSubmitHS(const QString &Username, const QString &Password, const QString &MsgID,
                                const QString &Mos, const QString &Subject, const QString &Content,
                                const QString &AtTime) const
{
    return FService.Invoke(u"ClientSubmitHS"_s,
                           submission(Username, Password, MsgID, Mos, Subject, Content, AtTime));
}

QString MmsServiceAddress(const QString &addr)
{
    // A given address is used whole, without the service path being added. Otherwise the address
    // is built from the configured host, and the port is written only while UseIP is on.
    if (!addr.isEmpty())
        return addr;
    const TskNetProxy target = NetProxyCopy();
    return u"http://"_s + target.Host + (UseIP ? u':' + QString::number(target.Port) : QString())
           + u"/plan/api/mms.asmx"_s;
}

HttpExchangeRoute MmsServiceRoute(const TskNetProxy &proxy)
{
    // The system's settings: as the form requests go.
    if (proxy.ProxyMode == 3)
        return {};
    // Mode 3 has to be handled before this test, which sends every mode but 1 directly. The
    // proxy's host, port and login are used in mode 1 alone.
    if (proxy.ProxyMode != 1)
        return HttpExchangeRoute::direct();
    return {HttpExchangeRoute::HttpProxy, proxy.ProxyHost, proxy.ProxyPort, proxy.ProxyUser, proxy.ProxyPass, 1000};
}

std::unique_ptr<MMSSoap> GetMMSSoap(bool UseWSDL, const QString &Addr)
{
    Q_UNUSED(UseWSDL);
    // The address may come from the caller, but the route is taken from the proxy settings in
    // either case. Each call builds a new client, which the caller owns.
    auto soap = std::make_unique<MMSSoap>(MmsServiceAddress(Addr));
    soap->Service().setRoute(MmsServiceRoute(NetProxyCopy()));
    return soap;
}

// --- TVqMmsClient --------------------------------------------------------------

void TVqMmsClient::InvokeWebService(const QString &Mobiles, const QString &subject, const QString &ATTime,
                                    const QByteArray &buf, NameValueList &AResponse)
{
    // Failures derived from std::exception are turned into a reply with result "-1002" instead of
    // leaving this method, so Send reads success and failure from the same list.
    try {
        const std::unique_ptr<MMSSoap> soap = GetMMSSoap(false, MmsServerAddr());
        const QString reply = soap->SendMMS(Base64Encode(gbk::encode(CurrentUser())), CurrentPassword(), Mobiles,
                                            subject, buf, ATTime);
        const SoapResultText result = ParseResultDocument(reply);
        AResponse.setValue(u"result"_s, result.result);
        AResponse.setValue(u"description"_s, result.message);
        // The four marks are emptied on success too, so a list used for an earlier failed call
        // does not keep its marks.
        AResponse.setValue(ReplyLostName, {});
        AResponse.setValue(ReplyAnsweredName, {});
        AResponse.setValue(ReplyUnreachedName, {});
        AResponse.setValue(ReplyCutName, {});
    } catch (const std::exception &e) {
        // The cast gives null for an exception that is no ESoapError; the message then comes from
        // what() and all four marks stay empty. `lost` is true only with a non-null pointer, which
        // is why the uses after `lost &&` do not test it again.
        const auto *soap = dynamic_cast<const ESoapError *>(&e);
        const bool lost = soap && soap->replyLost();
        const QString message = soap ? soap->message() : QString::fromStdString(e.what());
        // A non-zero HTTP status replaces the message by its status text. Otherwise the message is
        // cut to 251 characters, and the code text adds 9 ("状态码：" is 4, "-1002" is 5), so the
        // description has at most 260.
        AResponse.setValue(u"result"_s, u"-1002"_s);
        // The service's HTTP status reads as the SMS service's does, and so
        // does the colon of the code (rows written before read ":").
        AResponse.setValue(u"description"_s, soap && soap->httpStatus() != 0
                                                 ? ServiceStatusText(soap->httpStatus())
                                                 : message.left(251) + u"状态码："_s + u"-1002"_s);
        AResponse.setValue(ReplyLostName, lost ? u"1"_s : QString());
        AResponse.setValue(ReplyAnsweredName, lost && soap->answered() ? u"1"_s : QString());
        // Unlike the marks for an answered or cut reply, this one does not depend on `lost`: a
        // waiting time above zero is enough. Send stops on it before counting the batch, but on
        // the cut mark only after counting.
        AResponse.setValue(ReplyUnreachedName,
                           soap && soap->waitedMs() > 0 ? WaitedOutText(soap->waitedMs(), message) : QString());
        AResponse.setValue(ReplyCutName, lost && soap->heard() ? message : QString());
    }
}

// --- TVqMmsFilesSender ---------------------------------------------------------

TVqMmsFilesSender::TVqMmsFilesSender()
    : TVqJobSender({SMmsMobiles, SMmsNames, SMmsSettings, SMmsRequest, SMmsState, SMmsResult})
{
}


void TVqMmsFilesSender::GetSenderMmsContent(const QString &sFileName)
{
    // Send posts this buffer with every batch and does not fill it itself, so the content has to
    // be loaded before Send runs.
    FBuf = LoadFileText(platform::nativePath(sFileName));
}

void TVqMmsFilesSender::SaveSenderContent()
{
    // The archive copy is read from the path in the job's settings, not from FBuf.
    const QString source = platform::nativePath(SectionValue(FData.Section(SMmsSettings), SMmsContent));
    const QByteArray package = LoadFileText(source);

    // Folder and file name come from one reading of the clock, so they agree even around midnight.
    // At 09:05:07.042 the name is "090507042.tms"; if that is taken, the next try is
    // "090507043.tms".
    QDateTime now = QDateTime::currentDateTime();
    const QString day = now.toString(u"yyyyMMdd"_s);
    const QString folder = EnsureFolder(platform::programFolder() + u"senderLog/"_s + day + u'/');
    QString name = now.toString(u"HHmmsszzz"_s) + u".tms"_s;
    // Two jobs within one millisecond must not share an archive copy.
    while (QFile::exists(folder + name)) {
        now = now.addMSecs(1);
        name = now.toString(u"HHmmsszzz"_s) + u".tms"_s;
    }
    // An empty text from ReplaceFileWhole means success. FTmsPath is set only after that, relative
    // to the senderLog folder and with a backslash.
    if (const QString cause = platform::ReplaceFileWhole(folder + name, package); !cause.isEmpty())
        throw FileError(folder + name, cause);
    FTmsPath = day + u'\\' + name;
}

void TVqMmsFilesSender::Send()
{
    const QStringList &settings = FData.Section(SMmsSettings);
    const QStringList &mobiles = FData.Section(SMmsMobiles);

    const int batchSize = JobBatchSize(settings);
    const int total = int(mobiles.size());
    TJobProgress progress = ReadJobProgress(FData.Section(SMmsResult));
    // A job with stored progress goes on behind the receivers already covered. The bound keeps the
    // start inside the list: a stored 300 with 250 receivers becomes 250, and the loop is skipped.
    progress.covered = qBound(0, progress.covered, total);

    try {
        // The copy is made before the first post, so no batch goes out without an archived
        // package.
        SaveSenderContent();
    } catch (const std::exception &e) {
        NameValueList reply = NameValueList::fromLines(FData.Section(SMmsState));
        reply.setValue(u"result"_s, u"-1"_s);
        reply.setValue(u"description"_s, u"彩信文件备份失败: "_s + QString::fromStdString(e.what()));
        FData.SetSection(SMmsState, reply.lines());
        // Nothing has gone out: the job ends here with the file error, and
        // the page keeps every receiver (no OnSent, which would count the
        // job as done).
        throw;
    }

    const QString subject = SectionValue(settings, u"Subject"_s);
    const QString atTime = SectionValue(settings, SMmsAtTime);
    while (progress.covered < total) {
        // A stop is noticed between batches, not during a post. It leaves without OnSent, and the
        // progress stored after the last batch lets a later run continue.
        if (WorkersStopping())
            return;
        const int first = progress.covered;
        // The last batch may be shorter: 250 receivers in batches of 100 go out as 100, 100 and
        // 50.
        const int count = qMin(batchSize, total - first);
        const QString batch = mobiles.mid(first, count).join(u',');
        QStringList request = FData.Section(SMmsRequest);
        SetSectionValue(request, u"mobiles"_s, batch);
        FData.SetSection(SMmsRequest, request);

        if (OnBatchPosting)
            OnBatchPosting(this, first, count);
        NameValueList reply;
        TVqMmsClient::InvokeWebService(batch, subject, atTime, FBuf, reply);
        // Stored before the check below can throw, so the job keeps the reply that ended it.
        FData.SetSection(SMmsState, reply.lines());
        // The service stayed away for the whole wait: the job stops before
        // this batch, which never went out.
        if (const QString unreached = reply.value(ReplyUnreachedName); !unreached.isEmpty())
            throw EJobUnreached(unreached);
        // Only the result "0" counts as success; "-1002" and other codes count as failure. The
        // progress is written back before OnBatchFInished, so a handler finds this batch already
        // recorded.
        progress.CountBatch(first, count, reply.value(u"result"_s) == u"0"_s);
        FData.SetProgress(SMmsResult, progress, total);
        if (OnBatchFInished)
            OnBatchFInished(this);
        // Through a proxy that forwards, the service was heard right before
        // this call and its answer was lost after: the job stops here rather
        // than put the next batch in the same doubt; the rest stay unsent.
        if (const QString cut = reply.value(ReplyCutName); !cut.isEmpty() && progress.covered < total)
            throw EJobUnreached(cut);
    }
    // Reached only when every receiver is covered, including a job that had none left to post; a
    // stop or an exception passes it by.
    if (OnSent)
        OnSent(this);
}

} // namespace vq
