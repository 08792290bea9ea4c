// SPDX-License-Identifier: GPL-3.0-or-later
// The one-to-one texts of the SMS page: placeholders filled from the
// contacts (or the sheet sender's rows), each receiver's own text before
// them, the preview of what every receiver gets, and the jobs the sheet
// dialog prepares.
#include "ui_SmsSender.h"

#include "ReceiverTree.h"
#include "SmsSenderPrivate.h"
#include "db_Access.h"
#include "db_Base.h"
#include "db_Vorqline.h"
#include "ui_Base.h"
#include "ui_Onetoone.h"
#include "ui_ui_SmsSender.h"
#include "ut_Base.h"
#include "ut_Consts.h"
#include "ut_Info.h"
#include "ut_SendJob.h"
#include "ut_SmsSender.h"
#include "ut_Vorqline.h"

#include <QDir>
#include <QRegularExpression>

#include <map>

using namespace Qt::StringLiterals;
using namespace vq;

namespace vq::compose {

namespace {

// A placeholder is a name between the style's brackets, with neither
// bracket inside it: "{F1}" is never found inside "{F10}", and an opening
// bracket left unclosed is text.
const QRegularExpression &PlaceholderPattern(PlaceholderBrackets brackets)
{
    static const QRegularExpression braces(u"\\{([^{}]*)\\}"_s);
    static const QRegularExpression square(u"\\[([^\\[\\]]*)\\]"_s);
    return brackets == PlaceholderBrackets::Braces ? braces : square;
}

} // namespace

QStringList PlaceholderNames(const QString &templ, PlaceholderBrackets brackets)
{
    QStringList names;
    for (auto it = PlaceholderPattern(brackets).globalMatch(templ); it.hasNext();) {
        const QString name = it.next().captured(1);
        if (!names.contains(name))
            names.append(name);
    }
    return names;
}

QString FillPlaceholders(const QString &templ, PlaceholderBrackets brackets, const QStringList &columns,
                         const QStringList &values)
{
    QString text;
    qsizetype last = 0;
    for (auto it = PlaceholderPattern(brackets).globalMatch(templ); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        const qsizetype column = columns.indexOf(match.captured(1));
        if (column < 0)
            continue;
        text += templ.mid(last, match.capturedStart() - last) + values.value(column);
        last = match.capturedEnd();
    }
    return text + templ.mid(last);
}

QStringList UnknownPlaceholders(const QString &templ, PlaceholderBrackets brackets, const QStringList &columns)
{
    const QString open = brackets == PlaceholderBrackets::Braces ? u"{"_s : u"["_s;
    const QString close = brackets == PlaceholderBrackets::Braces ? u"}"_s : u"]"_s;
    QStringList unknown;
    for (const QString &name : PlaceholderNames(templ, brackets)) {
        // the re-send's marker is no placeholder
        if (!columns.contains(name) && open + name + close != ReSendMarker)
            unknown.append(open + name + close);
    }
    return unknown;
}

QString UnfilledPlaceholdersLine(const QStringList &placeholders, const QString &why)
{
    return u"短信中的%1无法替换(%2),将原样发送。"_s.arg(placeholders.join(u"、"_s), why);
}

bool ConfirmUnfilled(const QStringList &lines, const QString &caption)
{
    return vq::MessageBox(lines.join(u'\r') + u"\r\r是否继续发送?"_s, caption, QMessageBox::Question,
                          QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
           == QMessageBox::Yes;
}

} // namespace vq::compose

QStringList TVqSmsSender::ContactPlaceholders(const QString &templ)
{
    const QStringList names = compose::PlaceholderNames(templ, compose::PlaceholderBrackets::Braces);
    if (names.isEmpty())
        return {};
    QStringList columns;
    db::TVqDBHelper::Instance()->Data()->CreateDatabaseAccess()->Engine()->GetTableFields(STableCards, columns);
    QStringList used;
    for (const QString &name : names) {
        if (columns.contains(name))
            used.append(name);
    }
    return used;
}

QStringList TVqSmsSender::NoColumnPlaceholders(const QString &templ)
{
    return compose::UnknownPlaceholders(templ, compose::PlaceholderBrackets::Braces, ContactPlaceholders(templ));
}

void TVqSmsSender::BuildOneToOneTexts(const QString &templ, const QStringList &numbers, QStringList &texts)
{
    texts.clear();
    if (numbers.isEmpty())
        return;
    const QStringList used = ContactPlaceholders(templ);
    if (used.isEmpty()) {
        for (qsizetype i = 0; i < numbers.size(); ++i)
            texts.append(templ);
        return;
    }
    auto db = db::TVqDBHelper::Instance()->Data()->CreateDatabaseAccess();
    QStringList quoted;
    quoted.reserve(numbers.size());
    for (const QString &m : numbers)
        quoted.append(compose::SqlQuoted(m));
    QStringList select{SFieldMobile};
    for (const QString &c : used)
        select.append(u'[' + c + u']');
    std::map<QString, QStringList> rows;
    db->ExecuteQuery(u"select "_s + select.join(u", "_s) + u" from "_s + STableCards + u" where "_s + SFieldMobile
                         + u" in ("_s + quoted.join(u", "_s) + u')',
                     [&](void *, const QStringList &row) {
                         const QString number = row.value(0).section(u'=', 1);
                         if (!rows.count(number)) {
                             QStringList values;
                             for (qsizetype i = 1; i < row.size(); ++i)
                                 values.append(row[i].section(u'=', 1));
                             rows.emplace(number, values);
                         }
                         return false;
                     });
    for (const QString &m : numbers) {
        const auto row = rows.find(m);
        if (row == rows.end()) {
            texts.append(templ);
            continue;
        }
        // A column without a value gives an empty text in its place.
        texts.append(compose::FillPlaceholders(templ, compose::PlaceholderBrackets::Braces, used, row->second));
    }
}

QStringList TVqSmsSender::OneToOneTexts(const QString &templ, const QStringList &numbers, const QStringList &own)
{
    QStringList texts = own.mid(0, numbers.size());
    while (texts.size() < numbers.size())
        texts.append(QString());
    QStringList fromContacts;
    for (qsizetype i = 0; i < numbers.size(); ++i) {
        if (texts[i].isEmpty())
            fromContacts.append(numbers[i]);
    }
    if (fromContacts.isEmpty())
        return texts;
    QStringList filled;
    BuildOneToOneTexts(templ, fromContacts, filled);
    qsizetype next = 0;
    for (QString &text : texts) {
        if (text.isEmpty())
            text = filled.value(next++);
    }
    return texts;
}

std::optional<QString> TVqSmsSender::ConfirmUnfilledPlaceholders(const QString &text) const
{
    // One text for all fills nothing: its placeholders go as written.
    if (!ui->rb_OneToOne->isChecked()) {
        const QStringList all = compose::UnknownPlaceholders(text, compose::PlaceholderBrackets::Braces, {});
        if (all.isEmpty()
            || compose::ConfirmUnfilled({compose::UnfilledPlaceholdersLine(all, u"一对多短信不替换"_s)}, u"发送短信"_s))
            return std::nullopt;
        return QString();
    }
    try {
        // The receivers that get the page's text: those without one of their own.
        const QStringList &numbers = *FMsgSender->GetSection(SSmsMobiles);
        const QStringList own = FIsReSend ? *FMsgSender->GetSection(SSmsContents) : QStringList();
        QStringList plain;
        for (qsizetype i = 0; i < numbers.size(); ++i) {
            if (own.value(i).isEmpty())
                plain.append(numbers[i]);
        }
        if (plain.isEmpty())
            return std::nullopt;
        const QStringList fields = ContactPlaceholders(text);
        QStringList lines;
        // a name that is no column of the address book is filled for nobody
        if (const QStringList unknown = compose::UnknownPlaceholders(text, compose::PlaceholderBrackets::Braces, fields);
            !unknown.isEmpty())
            lines.append(compose::UnfilledPlaceholdersLine(unknown, u"通讯录中没有这一栏"_s));
        if (!fields.isEmpty()) {
            QStringList filled;
            BuildOneToOneTexts(text, plain, filled);
            // a receiver without a contact gets the text as written
            QStringList unfilled;
            for (qsizetype i = 0; i < plain.size(); ++i) {
                if (filled.value(i) == text)
                    unfilled.append(plain[i]);
            }
            if (!unfilled.isEmpty()) {
                QStringList placeholders;
                for (const QString &f : fields)
                    placeholders.append(u'{' + f + u'}');
                constexpr qsizetype named = 10;
                // "、" lets a long list wrap in the box
                QString which = unfilled.mid(0, named).join(u'、');
                if (unfilled.size() > named)
                    which += u"等"_s;
                lines.append(u"有%1个接收号码不在通讯录中,短信中的%2无法替换,将原样发给他们(号码如下:%3)。"_s.arg(
                    QString::number(unfilled.size()), placeholders.join(u'、'), which));
            }
        }
        if (lines.isEmpty() || compose::ConfirmUnfilled(lines, u"发送短信"_s))
            return std::nullopt;
        return QString();
    } catch (const std::exception &e) {
        return u"读取通讯录失败: "_s + QString::fromUtf8(e.what());
    }
}

void TVqSmsSender::PreviewTexts()
{
    const QStringList numbers = *FMsgSender->GetSection(SSmsMobiles);
    // What a one-to-one send gives each receiver: its own text, else the
    // text filled from its contact.
    const QStringList texts =
        OneToOneTexts(ui->m_Content->toPlainText(), numbers, *FMsgSender->GetSection(SSmsContents));
    QStringList lines;
    lines.reserve(numbers.size());
    for (qsizetype i = 0; i < numbers.size(); ++i)
        lines.append(numbers[i] + u'\t' + texts.value(i));
    QDir().mkpath(TempPath);
    const QString file = TempPath + u"preview.txt"_s;
    SaveTextToFile(lines.join(u"\r\n"_s), file);
    OpenDocument(file);
}

void TVqSmsSender::TakeSheetJob(const QStringList &numbers, const QStringList &texts, const QString &templ)
{
    // The sheet gives numbers only: a number of the address book comes with
    // its name, as a typed one does, and the records carry it.
    const QStringList names = compose::CardNames(NameField, MobileField, numbers);
    if (templ.isEmpty()) {
        AddReceivers(numbers, names, [](const QString &m) { return !m.isEmpty(); });
        UpdateStatus();
        return;
    }
    // Each receiver takes its row's text as its own; one added later gets
    // the page's text.
    ui->m_Content->setPlainText(templ);
    AddTextedReceivers(numbers, names, texts, true);
    IsFileSend = true;
}

void TVqSmsSender::OneToOneFromSheet()
{
    if (!ui->rb_OneToOne->isChecked()) {
        ShowInfoBox(u"请选择一对一方式!"_s);
        return;
    }
    if (!ConfirmDroppingHeld(u"一对一短信文件发送"_s))
        return;
    Clean();
    Tonetoone dialog([this](const QStringList &numbers, const QStringList &texts,
                            const QString &templ) { TakeSheetJob(numbers, texts, templ); },
                     this);
    compose::ExecDialog(dialog);
}

