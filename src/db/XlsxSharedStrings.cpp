// SPDX-License-Identifier: GPL-3.0-or-later
// The shared-string table of an .xlsx workbook, read once per source.

#include "XlsxPartScanner.h"
#include "XlsxSourcePrivate.h"

using namespace Qt::StringLiterals;

namespace vq::db::sheets::xlsx {

bool XlsxSource::loadStrings(const Zip &zip, QString *reason) const
{
    auto addBytes = [this](QByteArrayView bytes) {
        m_sharedTexts.append(bytes);
    };
    auto add = [this, &addBytes](const QString &text, bool cut) {
        if (cut) {
            m_cutStrings.insert(m_sharedTexts.size());
        }
        addBytes(text.toUtf8());
    };
    auto readItems = [&add, &addBytes](auto &reader) {
        for (;;) {
            if constexpr (std::is_same_v<std::remove_reference_t<decltype(reader)>, PartScanner>) {
                // Most items are plain: taken straight from the bytes.
                std::string_view plain;
                while (reader.plainString(&plain)) {
                    addBytes(QByteArrayView(plain.data(), qsizetype(plain.size())));
                }
            }
            if (!reader.next()) {
                break;
            }
            if (reader.isStart() && reader.depth() == 2 && reader.name() == "si"_L1) {
                bool cut = false;
                const QString text = stringItem(reader, &cut);
                add(text, reader.takeCut() || cut);
            }
        }
    };
    if (!zip.openStream(m_sharedStringsPart, reason)) {
        return false;
    }
    // The scanner first; what it gives up on the XML parser reads again.
    if (m_how.scanner) {
        {
            PartScanner scanner(zip);
            readItems(scanner);
            if (!scanner.gaveUp()) {
                m_sharedTexts.squeeze();
                return true;
            }
            countGiveUp(scanner, m_how);
        } // the part closed before it is opened again
        clearStrings();
        if (!zip.openStream(m_sharedStringsPart, reason)) {
            return false;
        }
    }
    {
        PartReader reader(zip, m_sharedStringsPart);
        readItems(reader);
        if (!reader.failed(reason)) {
            m_sharedTexts.squeeze();
            return true;
        }
        if (!reader.malformed()) {
            return false;
        }
    }
    clearStrings();
    QByteArray bytes;
    pugi::xml_document doc;
    QString ignored;
    if (!zip.read(m_sharedStringsPart, &bytes, &ignored, MaxWholeParse)
        || !parseXml(m_sharedStringsPart, bytes, &doc, &ignored)) {
        return false; // the streamed reading's reason stands
    }
    const pugi::xml_node sst = doc.document_element();
    for (pugi::xml_node si = sst.first_child(); si; si = si.next_sibling()) {
        if (isNamed(si, "si")) {
            QString text = stringItem(si);
            const bool cut = cutText(&text);
            add(text, cut);
        }
    }
    return true;
}

void XlsxSource::clearStrings() const
{
    m_sharedTexts.clear();
    m_cutStrings.clear();
    m_sharedCache.clear();
}

QString XlsxSource::sharedString(int index) const
{
    if (index < 0 || index >= m_sharedTexts.size()) {
        return {};
    }
    if (m_cutStrings.contains(index)) {
        ++m_cutCells;
    }
    // Strings repeat down a column: one text for each, kept in a slot
    // of its own by its index (a later string of the same slot takes
    // it), so looking one up costs no allocation.
    if (m_sharedCache.empty()) {
        m_sharedCache.resize(SharedCacheSlots);
    }
    auto &[cachedIndex, cached] = m_sharedCache[size_t(index) % SharedCacheSlots];
    if (cachedIndex != index || cached.isNull()) {
        const QByteArrayView text = m_sharedTexts.at(index);
        // an ASCII text where the slot's last one stood, when the taker
        // let go of it
        if (!text.isEmpty() && !cached.isNull()
            && std::all_of(text.begin(), text.end(), [](char c) { return uchar(c) < 0x80; })) {
            asciiInto(&cached, text.data(), text.size());
        } else {
            cached = partText(text.data(), text.size());
        }
        if (cached.isNull()) {
            cached = u""_s; // an empty string the table holds
        }
        cachedIndex = index;
    }
    return cached;
}


} // namespace vq::db::sheets::xlsx
