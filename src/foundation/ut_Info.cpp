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
    // the numbers in use: 13x to 19x
    return text.at(1) >= u'3' && text.at(1) <= u'9';
}

namespace {

// A full-width form ("１", "＋", "（", "．") as its plain character.
QChar Plain(QChar c)
{
    const char16_t u = c.unicode();
    return u >= 0xFF01 && u <= 0xFF5E ? QChar(char16_t(u - 0xFEE0)) : c;
}

bool IsDigit(QChar c)
{
    c = Plain(c);
    return c >= u'0' && c <= u'9';
}

bool IsPlus(QChar c)
{
    return Plain(c) == u'+';
}

// "-" and the dashes an input method gives: hyphens, en and em dashes,
// the minus sign and the full-width hyphen-minus.
bool IsDash(QChar c)
{
    const char16_t u = c.unicode();
    return u == u'-' || (u >= 0x2010 && u <= 0x2015) || u == 0x2212 || u == 0xFF0D;
}

// What people put between the digits of one number.
bool IsNumberPunctuation(QChar c)
{
    if (IsDash(c) || c.isSpace())
        return true;
    c = Plain(c);
    return c == u'.' || c == u'(' || c == u')';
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

bool IsCountryPrefix(QStringView digits)
{
    return digits == u"+86" || digits == u"0086" || digits == u"86";
}

// The eleven digits of a mobile number written with a prefix or in parts,
// or nothing: the number a run of digits in a free text may give.
QString ElevenDigitMobile(const QString &written)
{
    QString m = NormalizeMobile(written);
    return m.size() == 11 && m.at(0) == u'1' ? m : QString();
}

// The writing of digits from `start` to `end` in the entry as it is named:
// with the opening bracket before it and the closing one after it
// ("(138)0000-000", not "138)0000-000").
QString Writing(const QString &entry, qsizetype start, qsizetype end)
{
    while (start > 0 && (Plain(entry.at(start - 1)) == u'(' || IsPlus(entry.at(start - 1))))
        --start;
    while (end < entry.size() && Plain(entry.at(end)) == u')')
        ++end;
    return entry.mid(start, end - start);
}

// The number of digits of a written number at most: "0086" and eleven.
constexpr qsizetype LongestWriting = 15;
// A run of digits that gives no number in an entry that gives none is told
// on its own when it holds at least this many (a number with a digit too
// many, "139111100049"), not the whole entry.
constexpr qsizetype NumberDigits = 11;
// Beside the numbers an entry gives, a piece of digits that gives none is
// told from this many on (the shortest telephone number): a mobile number
// with a digit missing among others is not passed over, a day of a date is.
constexpr qsizetype PieceDigits = 7;

} // namespace

QString NormalizeMobile(const QString &written)
{
    QString d;
    d.reserve(written.size());
    const qsizetype size = written.size();
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = Plain(written.at(i));
        // "+86 (0)138…": the trunk "0" that a caller from abroad leaves out
        if (c == u'(' && IsCountryPrefix(d) && i + 2 < size && Plain(written.at(i + 1)) == u'0'
            && Plain(written.at(i + 2)) == u')') {
            i += 2;
            continue;
        }
        if (!IsNumberPunctuation(c))
            d.append(c);
    }
    for (QStringView prefix : {u"+86", u"0086", u"086", u"86"}) {
        if (!d.startsWith(prefix))
            continue;
        const QString rest = d.mid(prefix.size());
        if (rest.size() == 11 && rest.at(0) == u'1' && IsMobileNumber(rest))
            return rest;
        // the country's code before a mobile number with digits missing or
        // too many ("0086 139-8888-40"): no number, whatever the rule says
        // of "0…"
        if (rest.startsWith(u'1'))
            return {};
    }
    if (d.startsWith(u"01") && !d.startsWith(u"010"))
        d.remove(0, 1);
    return IsMobileNumber(d) ? d : QString();
}

QString MobileRefusal(const QString &written)
{
    if (!NormalizeMobile(written).isEmpty())
        return {};
    const QString trimmed = written.trimmed();
    if (trimmed.isEmpty())
        return u"没有填写号码"_s;
    // the writing as the rule reads it: plain digits, no blanks, dashes,
    // dots or brackets
    QString d;
    for (QChar c : trimmed) {
        if (IsNumberPunctuation(c))
            continue;
        if (!IsDigit(c) && !(IsPlus(c) && d.isEmpty()))
            return u"含有“%1”,号码只能由数字写成"_s.arg(c);
        d.append(Plain(c));
    }
    if (d.isEmpty())
        return u"没有数字"_s;
    if (d.startsWith(u'+') && !d.startsWith(u"+86"))
        return u"只收中国大陆的号码(+86),外地号码请写成以0开头"_s;
    for (QStringView prefix : {u"+86", u"0086", u"086", u"86"}) {
        if (d.startsWith(prefix) && d.size() > prefix.size() && d.at(prefix.size()) == u'1')
            return prefix.toString() + u"之后"_s + MobileRefusal(d.mid(prefix.size()));
    }
    if (d.startsWith(u'+'))
        return u"+86之后不是手机号码"_s;
    // "01…" is read without its "0"
    if (d.startsWith(u"01") && !d.startsWith(u"010"))
        d.remove(0, 1);
    const auto digits = d.size();
    if (d.at(0) == u'0')
        return u"只有%1位数字,以0开头的号码至少11位"_s.arg(digits);
    if (d.at(0) != u'1')
        return u"手机号码以1开头(外地号码以0开头)"_s;
    if (digits < 11)
        return u"只有%1位数字,手机号码是11位"_s.arg(digits);
    if (digits > 11)
        return u"有%1位数字,手机号码是11位"_s.arg(digits);
    return u"没有以“%1”开头的手机号码"_s.arg(d.left(2));
}

MobileReading ReadMobiles(const QString &text)
{
    MobileReading r;
    QSet<QString> seen;
    auto take = [&](const QString &n) {
        if (!seen.contains(n)) {
            seen.insert(n);
            r.numbers.append(n);
        } else {
            ++r.repeats;
        }
    };
    // An entry that is no number as a whole, run of digits by run. Each
    // run gives the numbers written in it; what gives none is kept aside as
    // pieces, and told by what the entry gave.
    auto readRuns = [&](const QString &entry) {
        struct Piece
        {
            QString written;
            bool alone; // a whole run that gave no number
        };
        QList<Piece> pieces;
        bool found = false;
        const qsizetype size = entry.size();
        qsizetype p = 0;
        while (p < size) {
            const bool plus = IsPlus(entry.at(p)) && p + 1 < size && IsDigit(entry.at(p + 1));
            if (!plus && !IsDigit(entry.at(p))) {
                ++p;
                continue;
            }
            const qsizetype runStart = p;
            if (plus)
                ++p;
            struct Group
            {
                qsizetype start, end; // in the entry; the first takes the "+"
            };
            QList<Group> groups;
            qsizetype runEnd = p;
            for (;;) {
                const qsizetype g = groups.isEmpty() ? runStart : p;
                while (p < size && IsDigit(entry.at(p)))
                    ++p;
                groups.append({g, p});
                runEnd = p;
                // blanks, dashes, dots and brackets, full-width ones too:
                // "138.0000.0006", "(138)0000-0007"
                qsizetype q = p;
                while (q < size && IsNumberPunctuation(entry.at(q)))
                    ++q;
                if (q == p || q >= size || !IsDigit(entry.at(q)))
                    break;
                p = q;
            }
            p = runEnd;
            // From each group on, the groups joined until they read as a
            // mobile number; a group that starts none is passed over, and
            // the groups passed over one after another make a piece.
            bool gave = false;
            qsizetype passedFrom = -1;
            auto endPiece = [&](qsizetype upTo) {
                if (passedFrom >= 0)
                    pieces.append({Writing(entry, groups.at(passedFrom).start, groups.at(upTo).end), false});
                passedFrom = -1;
            };
            for (qsizetype a = 0; a < groups.size();) {
                qsizetype matched = -1;
                QString number;
                for (qsizetype b = a; b < groups.size(); ++b) {
                    // as written, with what stands between the groups
                    // ("+86 (0)138…")
                    const QString joined = entry.mid(groups.at(a).start, groups.at(b).end - groups.at(a).start);
                    if (DigitCount(joined) > LongestWriting)
                        break;
                    number = ElevenDigitMobile(joined);
                    if (!number.isEmpty()) {
                        matched = b;
                        break;
                    }
                }
                if (matched < 0) {
                    if (passedFrom < 0)
                        passedFrom = a;
                    ++a;
                    continue;
                }
                endPiece(a - 1);
                take(number);
                gave = true;
                a = matched + 1;
            }
            if (gave) {
                endPiece(groups.size() - 1);
                found = true;
            } else {
                pieces.append({Writing(entry, runStart, runEnd), true});
            }
        }
        QStringList told;
        for (const Piece &piece : std::as_const(pieces)) {
            const qsizetype digits = DigitCount(piece.written);
            if (found ? digits >= PieceDigits
                      : piece.alone && digits >= NumberDigits && NormalizeMobile(piece.written).isEmpty())
                told.append(piece.written);
        }
        // An entry that gave nothing and holds no long run is told whole.
        if (!found && told.isEmpty())
            told.append(entry);
        r.refused += told;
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
        else
            readRuns(entry);
    }
    return r;
}

bool HoldsDigits(const QString &entry)
{
    return std::any_of(entry.begin(), entry.end(), IsDigit);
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
