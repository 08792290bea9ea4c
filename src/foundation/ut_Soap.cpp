// SPDX-License-Identifier: GPL-3.0-or-later
#include "ut_Soap.h"

#include "ut_Vorqnet.h"

#include <QUrl>

#include <pugixml.hpp>

#include <cstring>
#include <sstream>

using namespace Qt::StringLiterals;

namespace vq {

namespace {

// Makes one SOAP call over plain HTTP and turns the answer into a result text or an ESoapError.
// Invoke checks and splits the address, puts envelope, headers and a hearing probe into one
// request, hands it to HttpExchange and passes the answer to ParseReply. The probe and ParseReply
// both recognise an envelope through envelopeBody, so they agree on what counts as one. Errors
// record whether the service may have taken the call. ParseResultDocument is a separate step for a
// result text that is itself an XML document.
const char *EnvelopeNs11 = "http://schemas.xmlsoap.org/soap/envelope/";
const char *EnvelopeNs12 = "http://www.w3.org/2003/05/soap-envelope";

// Element names without their prefix: the replies' prefixes are the
// server's choice.
bool hasLocalName(const pugi::xml_node &node, const char *name)
{
    // The text after the last colon is compared, case-sensitively: soap:Body and Body both match
    // Body. The namespace is not checked. A null node has an empty name in pugixml and so matches
    // no real one.
    const char *full = node.name();
    const char *colon = std::strrchr(full, ':');
    return std::strcmp(colon ? colon + 1 : full, name) == 0;
}

pugi::xml_node childByLocalName(const pugi::xml_node &parent, const char *name)
{
    // Looks at direct children only, and the first match wins. A null parent has no children, so
    // lookups can be chained without checking each step.
    for (pugi::xml_node child = parent.first_child(); child; child = child.next_sibling())
        if (child.type() == pugi::node_element && hasLocalName(child, name))
            return child;
    return {};
}

QString textOf(const pugi::xml_node &node)
{
    // A null node or one without text gives an empty string, so a missing element reads the same
    // as an empty one.
    return QString::fromUtf8(node.child_value());
}

// The fault's text: faultstring (SOAP 1.1) or Reason/Text (SOAP 1.2).
QString faultText(const pugi::xml_node &fault)
{
    if (const pugi::xml_node s = childByLocalName(fault, "faultstring"))
        return textOf(s);
    if (const pugi::xml_node reason = childByLocalName(fault, "Reason"))
        if (const pugi::xml_node text = childByLocalName(reason, "Text"))
            return textOf(text);
    return u"SOAP Fault"_s;
}

// The body of a reply when it is a SOAP envelope; none otherwise.
pugi::xml_node envelopeBody(pugi::xml_document &doc, const QByteArray &body)
{
    // pugixml can leave a partial tree after a parse error, so the result is checked before any
    // lookup. The node returned points into doc, which the caller must keep alive while using it.
    if (!doc.load_buffer(body.constData(), size_t(body.size()), pugi::parse_default, pugi::encoding_utf8))
        return {};
    const pugi::xml_node envelope = doc.document_element();
    return hasLocalName(envelope, "Envelope") ? childByLocalName(envelope, "Body") : pugi::xml_node();
}

// How the service at `path` is heard through a proxy that forwards: an
// envelope that calls no operation, which the service answers with a SOAP
// fault of its own and runs nothing. Any envelope back is the service's.
ServiceHearing soapHearing(const QString &path, SoapVersion version)
{
    const bool v12 = version == SoapVersion::Soap12;
    ServiceHearing hearing;
    hearing.path = path;
    hearing.headers = {{"Content-Type", v12 ? "application/soap+xml; charset=utf-8" : "text/xml; charset=utf-8"}};
    hearing.body = QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope xmlns:soap=\"")
                   + (v12 ? EnvelopeNs12 : EnvelopeNs11) + "\"><soap:Body/></soap:Envelope>";
    // The status is ignored because a fault normally comes with HTTP 500, and that is an answer
    // from the service too.
    hearing.heard = [](int, const QByteArray &body) {
        pugi::xml_document doc;
        return bool(envelopeBody(doc, body));
    };
    return hearing;
}

} // namespace

ESoapError::ESoapError(const QString &message, bool replyLost, int waitedMs, bool heard)
    : std::runtime_error(message.toStdString())
    , m_message(message)
    , m_replyLost(replyLost)
    , m_waitedMs(waitedMs)
    , m_heard(heard)
{
}

ESoapError ESoapError::Answered(const QString &message)
{
    ESoapError e(message, true);
    e.m_answered = true;
    return e;
}

ESoapError ESoapError::Status(int status)
{
    const QString message = u"HTTP "_s + QString::number(status);
    // A 503 gives an error with replyLost and answered both set; a 404 gives a plain refusal with
    // neither.
    ESoapError e = status >= 500 ? Answered(message) : ESoapError(message);
    e.m_httpStatus = status;
    return e;
}

TSoapService::TSoapService(QString address, SoapVersion version, QString ns)
    : m_address(std::move(address))
    , m_version(version)
    , m_namespace(std::move(ns))
{
}

QByteArray TSoapService::BuildEnvelope(const QString &operation, const QList<SoapParam> &params) const
{
    const bool v12 = m_version == SoapVersion::Soap12;
    const char *prefix = v12 ? "soap12" : "soap";
    pugi::xml_document doc;
    pugi::xml_node envelope = doc.append_child((std::string(prefix) + ":Envelope").c_str());
    envelope.append_attribute("xmlns:xsi") = "http://www.w3.org/2001/XMLSchema-instance";
    envelope.append_attribute("xmlns:xsd") = "http://www.w3.org/2001/XMLSchema";
    envelope.append_attribute((std::string("xmlns:") + prefix).c_str()) = v12 ? EnvelopeNs12 : EnvelopeNs11;
    pugi::xml_node body = envelope.append_child((std::string(prefix) + ":Body").c_str());
    pugi::xml_node call = body.append_child(operation.toUtf8().constData());
    // This sets the default namespace, which the parameter elements inherit because they carry no
    // prefix.
    call.append_attribute("xmlns") = m_namespace.toUtf8().constData();
    // Parameters keep the order of the list. pugixml escapes markup characters when saving, so
    // callers pass raw text.
    for (const SoapParam &p : params)
        call.append_child(p.name.toUtf8().constData()).text().set(p.text.toUtf8().constData());
    // The declaration is written here and nowhere else: a second one (or one
    // after anything) makes the envelope no XML, and a conforming server
    // answers it with a fault.
    std::ostringstream out;
    doc.save(out, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
    return QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>") + QByteArray::fromStdString(out.str());
}

QList<std::pair<QByteArray, QByteArray>> TSoapService::RequestHeaders(const QString &operation) const
{
    // Nothing is put between the two, so a namespace has to bring its own trailing separator.
    const QByteArray action = (m_namespace + operation).toUtf8();
    if (m_version == SoapVersion::Soap12)
        return {{"Content-Type", "application/soap+xml; charset=utf-8; action=\"" + action + '"'}};
    return {{"Content-Type", "text/xml; charset=utf-8"}, {"SOAPAction", '"' + action + '"'}};
}

QString TSoapService::ParseReply(const QString &operation, int status, const QByteArray &body)
{
    pugi::xml_document doc;
    const pugi::xml_node soapBody = envelopeBody(doc, body);
    // The fault is looked for before the status because it usually arrives with HTTP 500. Testing
    // the status first would report a refusal as a call that may have been taken, and would lose
    // the service's own words.
    if (soapBody)
        if (const pugi::xml_node fault = childByLocalName(soapBody, "Fault"))
            throw ESoapError(faultText(fault));
    // The service had the whole call: its server error, or an answer that
    // says nothing readable, leaves open whether it took it.
    if (status != 200)
        throw ESoapError::Status(status);
    if (!soapBody)
        throw ESoapError::Answered(u"应答不是SOAP信封"_s);
    const QByteArray response = (operation + u"Response"_s).toUtf8();
    const QByteArray result = (operation + u"Result"_s).toUtf8();
    const pugi::xml_node reply = childByLocalName(soapBody, response.constData());
    if (!reply)
        throw ESoapError::Answered(u"应答缺少"_s + operation + u"Response"_s);
    // A reply without the result element is no error: it returns empty text.
    return textOf(childByLocalName(reply, result.constData()));
}

QString TSoapService::Invoke(const QString &operation, const QList<SoapParam> &params) const
{
    const QUrl url(m_address);
    // Any scheme but http is refused here, before anything is sent, so this error leaves replyLost
    // false.
    if (!url.isValid() || url.host().isEmpty() || url.scheme().compare(u"http"_s, Qt::CaseInsensitive) != 0)
        throw ESoapError(u"无效的服务地址: "_s + m_address);
    QString path = url.path(QUrl::FullyEncoded);
    // An address that ends at the host or port has an empty path, but an HTTP request line needs
    // at least a slash.
    if (path.isEmpty())
        path = u"/"_s;
    if (url.hasQuery())
        path += u'?' + url.query(QUrl::FullyEncoded);

    HttpExchangeRequest request;
    request.host = url.host();
    request.port = url.port(80);
    request.path = path;
    request.headers = RequestHeaders(operation);
    request.body = BuildEnvelope(operation, params);
    request.route = m_route;
    request.hearing = soapHearing(path, m_version);
    HttpExchangeReply reply;
    try {
        reply = HttpExchange(request);
    } catch (const ENetError &e) {
        // The transport's flags are carried over unchanged, so callers handle one error type for
        // both network and SOAP failures.
        throw ESoapError(e.message(), e.replyLost(), e.waitedMs(), e.heard());
    }
    return ParseReply(operation, reply.status, reply.body);
}

SoapResultText ParseResultDocument(const QString &xml)
{
    pugi::xml_document doc;
    const QByteArray bytes = xml.toUtf8();
    const pugi::xml_parse_result parsed
        = doc.load_buffer(bytes.constData(), size_t(bytes.size()), pugi::parse_default, pugi::encoding_utf8);
    const pugi::xml_node root = doc.document_element();
    // Raised as Answered because the operation has already replied: it may have done its work
    // although its text cannot be read.
    if (!parsed || !root)
        throw ESoapError::Answered(u"应答不是XML文档: "_s + QString::fromUtf8(parsed.description()));
    return {textOf(childByLocalName(root, "Result")), textOf(childByLocalName(root, "ResultMsg"))};
}

} // namespace vq
