// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The upload web service (SOAP 1.2) through which the address-book upload
// sends the packed address book, in chunks of 65,536 bytes, the first with
// `newfile` true.

#include "ut_Soap.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

namespace vq {

inline constexpr qsizetype UploadChunkSize = 65536;

class SendHighSoap
{
public:
    explicit SendHighSoap(const QString &address);
    const QString &Address() const { return FService.address(); }

    // Checks a text for words the service refuses; raises ESoapError.
    QString CheckContent(const QString &Username, const QString &Password, const QString &Content,
                         const QString &Attime) const;
    // Sends `number` messages of the content with a token of the service;
    // raises ESoapError.
    QString SmsSendHigh(const QString &Username, const QString &Password, const QString &token,
                        const QByteArray &Content, int number) const;
    // Raises ESoapError.
    QString UpLoad(const QString &Username, const QByteArray &Content, bool newfile) const;

    TSoapService &Service() { return FService; }

private:
    TSoapService FService;
};

// The web host (WebHostUrl: the built-in one while ServiceWebHost is empty) +
// "/plan/Api/SendHigh.asmx".
QString UploadServiceAddress();
// The interface at the upload address (`Addr` when given). Its calls go
// straight to that address with the transport's own time-outs, whatever
// NetProxy says.
std::unique_ptr<SendHighSoap> GetSendHighSoap(bool UseWSDL = false, const QString &Addr = {});

// One UpLoad call: the reply's Result as a number with its ResultMsg in
// `message`; -1 with the failure's text when the call or its reply fails.
int UploadChunk(const QString &user, const QByteArray &chunk, bool firstChunk, QString &message);

// The whole content in chunks: the first (of up to 65,536 bytes; empty for
// empty content) with `newfile` true, the rest without. `progress` is told
// (chunks sent, chunks in all) after every accepted chunk; the total is
// size ÷ 65,536 + 1. Stops at the first non-zero result and returns it with
// its message; 0 when every byte went.
int UploadContent(const QString &user, const QByteArray &content, QString &message,
                  const std::function<void(int sent, int total)> &progress = {});

} // namespace vq
