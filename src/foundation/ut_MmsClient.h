// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// MMS jobs go to the service's MMS web service (SOAP 1.1, operation SendMMS)
// instead of the form API: MMSSoap is that interface, TVqMmsClient turns one
// call into the form API's result/description pair, and TVqMmsFilesSender
// runs one job in batches after copying its package into "senderLog/".
//
// In an MMS job the progress keys stand in "处理结果" and the service's last
// reply in "处理状态" (the MMS sending page reads them so).

#include "ut_SendJob.h"
#include "ut_Soap.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace vq {

class NameValueList;

// The MMS web service at one address.
class MMSSoap
{
public:
    explicit MMSSoap(const QString &address);
    const QString &Address() const { return FService.address(); }

    // The service's other submissions (each raises ESoapError). The `A`
    // forms carry the page count; the `B` forms and SendMMS the package as
    // bytes (Base64 on the wire), the others as text.
    QString Submit(const QString &Username, const QString &Password, const QString &MsgID, const QString &Mos,
                   const QString &Subject, const QString &Content, const QString &AtTime) const;
    QString SubmitA(const QString &Username, const QString &Password, const QString &MsgID, const QString &Mos,
                    const QString &Subject, const QString &Content, const QString &AtTime, int PageCount) const;
    QString ClientSubmitA(const QString &Username, const QString &Password, const QString &MsgID,
                          const QString &Mos, const QString &Subject, const QString &Content,
                          const QString &AtTime, int PageCount) const;
    QString SubmitB(const QString &Username, const QString &Password, const QString &MsgID, const QString &Mos,
                    const QString &Subject, const QByteArray &Content, const QString &AtTime) const;
    QString ClientSubmitB(const QString &Username, const QString &Password, const QString &MsgID,
                          const QString &Mos, const QString &Subject, const QByteArray &Content,
                          const QString &AtTime) const;
    QString ClientSubmitHS(const QString &Username, const QString &Password, const QString &MsgID,
                           const QString &Mos, const QString &Subject, const QString &Content,
                           const QString &AtTime) const;
    // Raises ESoapError.
    QString SendMMS(const QString &Username, const QString &Password, const QString &Mos, const QString &Subject,
                    const QByteArray &Content, const QString &AtTime) const;

    const TSoapService &Service() const { return FService; }
    TSoapService &Service() { return FService; }

private:
    TSoapService FService;
};

// The address of the MMS web service: `addr` when given (the MMS page's
// address, MmsServerAddr), else "http://" + NetProxy.Host, with ":" +
// NetProxy.Port when UseIP is set, + "/plan/api/mms.asmx".
QString MmsServiceAddress(const QString &addr);
// The interface at that address. In proxy mode 1 its calls go through the
// HTTP proxy ProxyHost:ProxyPort (with ProxyUser and ProxyPass), which
// forwards them, with time-outs of 1000 ms to connect and for any silence
// while sending or receiving; in mode 3 they go as the form requests go in
// that mode (libcurl, the system's proxy settings); in modes 0 and 2 (and
// any other) they connect directly with the transport's own time-outs: a
// SOCKS5 proxy is not used for MMS.
std::unique_ptr<MMSSoap> GetMMSSoap(bool UseWSDL = false, const QString &Addr = {});
// The route of that interface for the proxy record's mode.
HttpExchangeRoute MmsServiceRoute(const TskNetProxy &proxy);

class TVqMmsClient
{
public:
    // One SendMMS with the current user (Base64 of its GBK bytes) and
    // password; the reply's Result and ResultMsg become `result` and
    // `description` of AResponse. Any failure: `result` "-1002" and the
    // message (at most 251 characters) + "状态码：" + "-1002", except an
    // HTTP status without a fault, whose description reads as the form
    // API's ("服务不可用状态码：" + the status); a call that
    // went out whole and the service may have taken (no answer, a server
    // error, an answer that cannot be read: ESoapError::replyLost) also
    // ReplyLostName "1", and ReplyCutName when it went through a forwarding
    // proxy right after the service was heard; one that never reached the
    // service for the whole wait ReplyUnreachedName.
    static void InvokeWebService(const QString &Mobiles, const QString &subject, const QString &ATTime,
                                 const QByteArray &buf, NameValueList &AResponse);
};

class TVqMmsFilesSender;
using TMmsSenderEvent = std::function<void(TVqMmsFilesSender *sender)>;
// The receivers `first` to `first + count - 1` are about to be posted.
using TMmsBatchPostingEvent = std::function<void(TVqMmsFilesSender *sender, int first, int count)>;

class TVqMmsFilesSender : public TVqJobSender
{
public:
    TVqMmsFilesSender();

    // Reads the whole package file; throws vq::FileError.
    void GetSenderMmsContent(const QString &sFileName);
    // Copies the package named by "彩信内容" to program folder +
    // "senderLog/yyyymmdd/hhnnsszzz.tms" and sets TmsPath to
    // "yyyymmdd\hhnnsszzz.tms". Throws vq::FileError / vq::FolderError.
    void SaveSenderContent();

    // Runs the job (on a worker thread). Every receiver ends either answered
    // or reported failed (a failed call is its batch's reply, `result`
    // "-1002", and the job goes on), each batch through OnBatchFInished, or
    // not covered: from "已发数量" on. OnSent runs only when every receiver is
    // answered or reported. When the archive copy fails, Send raises the file
    // error (vq::FileError / vq::FolderError) before any call, without
    // OnSent, with `result` "-1" and the reason in "处理状态". When the
    // program is stopping its workers the job stops between batches and
    // returns without OnSent. The first OnBatchPosting comes once the
    // archive copy is made (TmsPath set): the page writes every receiver's
    // row there, failed until its batch is answered, so a job cut off
    // anywhere leaves each receiver answered or with a failed row. A call
    // that never reached the service for the whole wait (its reply's
    // ReplyUnreachedName) stops the job there: Send raises EJobUnreached
    // with that text, the reply in "处理状态", without OnBatchFInished for
    // that batch; it and the ones after it are not covered. A call whose
    // reply names ReplyCutName (the proxy broke off after the service was
    // heard) is reported through OnBatchFInished, then the job stops the
    // same way with those words, the batches after it not covered.
    void Send();

    const QString &TmsPath() const { return FTmsPath; }
    const QByteArray &Buf() const { return FBuf; }
    void SetBuf(const QByteArray &buf) { FBuf = buf; }

    // Runs right before each call: the page marks the batch's rows as on
    // their way, so a job killed before the answer leaves them apart from
    // the rows never tried. What it raises ends the job before that call.
    TMmsBatchPostingEvent OnBatchPosting;
    TMmsSenderEvent OnSent;
    TMmsSenderEvent OnBatchFInished;

private:
    QString FTmsPath;
    QByteArray FBuf;
};

} // namespace vq
