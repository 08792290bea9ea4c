// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The service's two web services (MMS, upload) speak SOAP in document style
// with UTF-8 envelopes. This is the little of SOAP they need: build the
// envelope of one call, post it through the program's own HTTP transport on
// the route the service's interface gives (see GetMMSSoap, GetSendHighSoap),
// and read the one text the call returns.

#include "ut_Vorqnet.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <stdexcept>
#include <utility>

namespace vq {

enum class SoapVersion { Soap11, Soap12 };

// The namespace the service's web-service framework gives a service that
// names none; the SOAP action of an operation is it followed by the name.
inline const QString SoapDefaultNamespace = QStringLiteral("http://tempuri.org/");

// One parameter of a call: its element name and its text (bytes travel as
// their Base64 text, the schema's base64Binary).
struct SoapParam
{
    QString name;
    QString text;
};

// A failed call: transport, HTTP status, SOAP fault or a reply that is no
// envelope. The message is the text to show. `replyLost()`: the service may
// have taken the call, whose answer never came (the transport's lost reply,
// ENetError), was a server error (HTTP 5xx without a fault) or could not be
// read (no envelope, no result); a fault or another status is a plain
// refusal. `waitedMs()` as ENetError's: the way never opened for the whole
// wait (0: not so).
class ESoapError : public std::runtime_error
{
public:
    explicit ESoapError(const QString &message, bool replyLost = false, int waitedMs = 0, bool heard = false);
    // The service answered the whole call with a server error or words that
    // cannot be read: it may have taken it (replyLost), and it did answer.
    static ESoapError Answered(const QString &message);
    // The service answered with HTTP status `status` (no fault): a server
    // error (500 and above) may have been taken, as Answered.
    static ESoapError Status(int status);
    const QString &message() const { return m_message; }
    bool replyLost() const { return m_replyLost; }
    bool answered() const { return m_answered; }
    int waitedMs() const { return m_waitedMs; }
    // The HTTP status of the answer that failed the call (Status), else 0.
    int httpStatus() const { return m_httpStatus; }
    // As ENetError::heard: the call went to a proxy that forwards it right
    // after the service was heard through that proxy.
    bool heard() const { return m_heard; }

private:
    QString m_message;
    bool m_replyLost = false;
    bool m_answered = false;
    int m_waitedMs = 0;
    int m_httpStatus = 0;
    bool m_heard = false;
};

// One web-service interface at one address ("http://host[:port]/path").
class TSoapService
{
public:
    TSoapService(QString address, SoapVersion version, QString ns = SoapDefaultNamespace);

    const QString &address() const { return m_address; }
    SoapVersion version() const { return m_version; }
    // How the calls reach the address; by default as NetProxy's mode says.
    const HttpExchangeRoute &route() const { return m_route; }
    void setRoute(const HttpExchangeRoute &route) { m_route = route; }

    // Calls the operation with its parameters in order and returns the text
    // of its `<operation>Result`. Raises ESoapError.
    QString Invoke(const QString &operation, const QList<SoapParam> &params) const;

    QByteArray BuildEnvelope(const QString &operation, const QList<SoapParam> &params) const;
    // The header fields of a call besides Host, Content-Length and User-Agent.
    QList<std::pair<QByteArray, QByteArray>> RequestHeaders(const QString &operation) const;
    // The result text of a reply body with its HTTP status; raises ESoapError.
    static QString ParseReply(const QString &operation, int status, const QByteArray &body);

private:
    QString m_address;
    SoapVersion m_version;
    QString m_namespace;
    HttpExchangeRoute m_route;
};

// The `Result` and `ResultMsg` of the XML text a service operation returns
// (the children of its document element; a missing one reads as empty).
// Raises ESoapError when the text is not XML.
struct SoapResultText
{
    QString result;
    QString message;
};
SoapResultText ParseResultDocument(const QString &xml);

} // namespace vq
