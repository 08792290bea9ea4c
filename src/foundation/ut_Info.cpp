// SPDX-License-Identifier: GPL-3.0-or-later
#include "ut_Info.h"

#include "ProgramFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QSet>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace vq {

void TInfo::InfoPush(const QString &ID, const QString &Mobile, const QString &Content, const QString &AtTime)
{
    QMutexLocker lock(&Cs);
    SmsRec.push_back(MsgInfo{ID, Mobile, Content, AtTime});
}

bool TInfo::InfoPop(MsgInfo &out)
{
    QMutexLocker lock(&Cs);
    if (SmsRec.empty())
        return false;
    out = std::move(SmsRec.front());
    SmsRec.pop_front();
    return true;
}

int TInfo::count() const
{
    QMutexLocker lock(&Cs);
    return int(SmsRec.size());
}

bool IsMobileNumber(const QString &text)
{
    if (text.size() < 11)
        return false;
    for (QChar c : text) {
        if (c < u'0' || c > u'9')
            return false;
    }
    if (text.at(0) == u'0')
        return true;
    if (text.at(0) != u'1' || text.size() != 11)
        return false;
    switch (text.at(1).unicode()) {
    case u'3': case u'4': case u'5': case u'7': case u'8':
        return true;
    default:
        return false;
    }
}

namespace {

bool IsDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// "-" and the dashes an input method gives: hyphens, en and em dashes,
// the minus sign and the full-width hyphen-minus.
bool IsDash(QChar c)
{
    const char16_t u = c.unicode();
    return u == u'-' || (u >= 0x2010 && u <= 0x2015) || u == 0x2212 || u == 0xFF0D;
}

bool IsEntrySeparator(QChar c)
{
    switch (c.unicode()) {
    case u'\n': case u'\r': case u'\t': case u',': case u';': case u'|':
    case 0xFF0C: case 0xFF1B: case 0x3001: // ， ； 、
        return true;
    default:
        return false;
    }
}

qsizetype DigitCount(QStringView text)
{
    return std::count_if(text.begin(), text.end(), IsDigit);
}

// The eleven digits of a mobile number written with a prefix or in parts,
// or nothing: the number a run of digits in a free text may give.
QString ElevenDigitMobile(const QString &written)
{
    QString m = NormalizeMobile(written);
    return m.size() == 11 && m.at(0) == u'1' ? m : QString();
}

// The number of digits of a written number at most: "0086" and eleven.
constexpr qsizetype LongestWriting = 15;
// A run of digits that gives no number is told on its own when it holds at
// least this many (a number with a digit too many, "139111100049"), and only
// such entries count as numbers left out of a file: a date with its hour
// ("2024-01-15 10") holds ten.
constexpr qsizetype NumberDigits = 11;

} // namespace

QString NormalizeMobile(const QString &written)
{
    QString d;
    d.reserve(written.size());
    for (QChar c : written) {
        if (!IsDash(c) && !c.isSpace())
            d.append(c);
    }
    for (QStringView prefix : {u"+86", u"0086", u"86"}) {
        if (!d.startsWith(prefix))
            continue;
        const QString rest = d.mid(prefix.size());
        if (rest.size() == 11 && rest.at(0) == u'1' && IsMobileNumber(rest))
            return rest;
    }
    if (d.startsWith(u"01") && !d.startsWith(u"010"))
        d.remove(0, 1);
    return IsMobileNumber(d) ? d : QString();
}

MobileReading ReadMobiles(const QString &text)
{
    MobileReading r;
    QSet<QString> seen;
    auto take = [&](const QString &n) {
        if (!seen.contains(n)) {
            seen.insert(n);
            r.numbers.append(n);
        }
    };
    // The runs of digits in an entry that is no number as a whole: each
    // tells whether it gave a number; a long one that gave none is refused.
    auto readRuns = [&](const QString &entry) {
        bool found = false, refused = false;
        const qsizetype size = entry.size();
        qsizetype p = 0;
        while (p < size) {
            const bool plus = entry.at(p) == u'+' && p + 1 < size && IsDigit(entry.at(p + 1));
            if (!plus && !IsDigit(entry.at(p))) {
                ++p;
                continue;
            }
            const qsizetype runStart = p;
            if (plus)
                ++p;
            QStringList groups;
            qsizetype runEnd = p;
            for (;;) {
                const qsizetype g = p;
                while (p < size && IsDigit(entry.at(p)))
                    ++p;
                groups.append(entry.mid(g, p - g));
                runEnd = p;
                qsizetype q = p;
                while (q < size && (IsDash(entry.at(q)) || entry.at(q).isSpace()))
                    ++q;
                if (q == p || q >= size || !IsDigit(entry.at(q)))
                    break;
                p = q;
            }
            p = runEnd;
            // From each group on, the groups joined until they read as a
            // mobile number; a group that starts none is passed over.
            bool gave = false;
            for (qsizetype a = 0; a < groups.size();) {
                QString joined = plus && a == 0 ? u"+"_s : QString();
                qsizetype matched = -1;
                QString number;
                for (qsizetype b = a; b < groups.size(); ++b) {
                    joined += groups.at(b);
                    if (DigitCount(joined) > LongestWriting)
                        break;
                    number = ElevenDigitMobile(joined);
                    if (!number.isEmpty()) {
                        matched = b;
                        break;
                    }
                }
                if (matched < 0) {
                    ++a;
                    continue;
                }
                take(number);
                gave = true;
                a = matched + 1;
            }
            const QString run = entry.mid(runStart, runEnd - runStart);
            if (gave) {
                found = true;
            } else if (DigitCount(run) >= NumberDigits && NormalizeMobile(run).isEmpty()) {
                // (a number the rule takes that is no eleven-digit mobile,
                // "010-12345678", is taken only as an entry of its own; in
                // running text it is passed over, not refused)
                r.refused.append(run);
                refused = true;
            }
        }
        return found || refused;
    };
    qsizetype start = 0;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size() && !IsEntrySeparator(text.at(i)))
            continue;
        const QString entry = text.mid(start, i - start).trimmed();
        start = i + 1;
        if (entry.isEmpty())
            continue;
        const QString whole = NormalizeMobile(entry);
        if (!whole.isEmpty())
            take(whole);
        else if (!readRuns(entry))
            r.refused.append(entry);
    }
    return r;
}

bool IsNumberLike(const QString &entry)
{
    QStringView e(entry);
    if (e.startsWith(u'+'))
        e = e.mid(1);
    qsizetype digits = 0;
    for (QChar c : e) {
        if (IsDigit(c))
            ++digits;
        else if (!IsDash(c) && !c.isSpace())
            return false;
    }
    return digits >= NumberDigits;
}

QDateTime GetFileDateTime(const QString &fileName)
{
    const QString path = platform::nativePath(fileName);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) // the zero file time
        return QDateTime(QDate(1601, 1, 1), QTime(0, 0), Qt::UTC).toLocalTime();
    QFileInfo info(path);
    QDateTime t = info.birthTime();
    if (!t.isValid())
        t = info.metadataChangeTime();
    if (!t.isValid())
        t = info.lastModified();
    return t.toLocalTime();
}

bool ClearFolderFiles(const QString &folder)
{
    QDir dir(platform::nativePath(folder));
    const QFileInfoList entries =
        dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : entries) {
        QFile::remove(entry.absoluteFilePath());
    }
    return true;
}

} // namespace vq
