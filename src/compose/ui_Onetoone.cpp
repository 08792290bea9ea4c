// SPDX-License-Identifier: GPL-3.0-or-later
// The one-to-one sheet dialog: the sheet and its columns, the placeholders
// of the ticked columns, the preview, and the hand-off to the SMS page.
#include "ui_Onetoone.h"

#include "ReceiverList.h"
#include "SmsSenderPrivate.h"
#include "ui_Base.h"
#include "ui_ui_Onetoone.h"
#include "ut_Consts.h"
#include "ut_Info.h"

#include <QHash>
#include <QSet>
#include <QSignalBlocker>
#include <QTimer>
#include <QTreeWidgetItem>

using namespace Qt::StringLiterals;
using namespace vq;

namespace {

constexpr int PreviewRows = 6;
constexpr int PreviewReceivers = 4;

QString Placeholder(const QString &field)
{
    return u'{' + field + u'}';
}

} // namespace

Tonetoone::Tonetoone(SheetJobTaker takeJob, QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::Tonetoone>()), FTakeJob(std::move(takeJob))
{
    ui->setupUi(this);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    connect(ui->b_BrowseFile, &QPushButton::clicked, this, &Tonetoone::BrowseFile);
    connect(ui->cb_Sheets, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (i >= 0)
            LoadSheet(i);
    });
    connect(ui->cb_phone, &QComboBox::currentIndexChanged, this, [this] { ContentPreview(); });
    connect(ui->lv_list, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem *item) { ListItemChanged(item); });
    connect(ui->m_Content, &QPlainTextEdit::textChanged, this, [this] {
        compose::KeepAtMost(ui->m_Content, compose::MaxContentLength);
        ContentPreview();
    });
    connect(ui->btnok, &QPushButton::clicked, this, ShowingErrors(this, &Tonetoone::OkClick));
    connect(ui->btncancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui->b_StopRead, &QPushButton::clicked, this, [this] {
        // the read ends at its next row; nothing of it is kept
        FReads.Stop();
        SetReading(false);
    });
    FReadFigure = new QTimer(this);
    FReadFigure->setInterval(200);
    connect(FReadFigure, &QTimer::timeout, this, [this] {
        if (Reading())
            ui->l_Reading->setText(u"正在读取文件,已读取%1行..."_s.arg(FReads.RowsRead()));
    });
}

Tonetoone::~Tonetoone() = default;

void Tonetoone::BrowseFile()
{
    const QString file = GetOpenFileName(this, u"选择要导入的文件"_s, QString(),
                                         u"Excel文件(*.xls *.xlsx);;文本文件(*.csv *.txt)"_s);
    if (!file.isEmpty())
        OpenWorkbook(file);
}

bool Tonetoone::OpenWorkbook(const QString &path)
{
    return StartRead(path, QString());
}

void Tonetoone::LoadSheet(int index)
{
    StartRead(FFileName, ui->cb_Sheets->itemText(index));
}

bool Tonetoone::StartRead(const QString &path, const QString &table)
{
    return FReads.Start(
        this, path, table, [this](bool on) { SetReading(on); },
        [this](const compose::SheetRead &read) { ShowSheet(read); });
}

void Tonetoone::SetReading(bool on)
{
    for (QWidget *w : std::initializer_list<QWidget *>{ui->b_BrowseFile, ui->cb_Sheets, ui->btnok})
        w->setEnabled(!on);
    // the rows read so far, and 停止
    ui->l_Reading->setText(u"正在读取文件,请稍候..."_s);
    ui->l_Reading->setVisible(on);
    ui->b_StopRead->setVisible(on);
    if (on)
        FReadFigure->start();
    else
        FReadFigure->stop();
    if (on)
        setCursor(Qt::BusyCursor);
    else
        unsetCursor();
}

void Tonetoone::ShowSheet(const compose::SheetRead &read)
{
    if (!read.error.isEmpty()) {
        ShowInfoBox(read.error, u"提示"_s);
        return;
    }
    if (read.listed) {
        FFileName = read.path;
        ui->e_Filename->setText(read.path);
        if (!compose::FillSheetTables(read, ui->cb_Sheets))
            return;
    }
    FRows = read.rows;
    FSrcFields = read.fields;
    const db::SheetTable &rows = FRows;
    // The last column first, everywhere the columns are listed.
    QStringList reversed(FSrcFields.crbegin(), FSrcFields.crend());

    QSignalBlocker blockPhone(ui->cb_phone);
    QSignalBlocker blockList(ui->lv_list);
    ui->cb_phone->clear();
    ui->cb_phone->addItems(reversed);
    ui->cb_phone->setCurrentIndex(-1);
    ui->lv_list->clear();
    for (const QString &f : reversed) {
        auto *item = new QTreeWidgetItem(ui->lv_list, {f});
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(0, Qt::Unchecked);
    }
    ui->lv_SrcData->clear();
    ui->lv_SrcData->setColumnCount(int(reversed.size()) + 1);
    ui->lv_SrcData->setHeaderLabels(QStringList{u"行号"_s} + reversed);
    ui->lv_SrcData->setColumnWidth(0, 32);
    for (int c = 1; c <= reversed.size(); ++c)
        ui->lv_SrcData->setColumnWidth(c, 80);
    for (int r = 0; r < PreviewRows && r < rows.size(); ++r) {
        QStringList cells{QString::number(r + 1)};
        // a row is as long as its last cell holding text
        for (qsizetype c = FSrcFields.size() - 1; c >= 0; --c)
            cells.append(rows[r].value(c));
        new QTreeWidgetItem(ui->lv_SrcData, cells);
    }
    ContentPreview();
}

int Tonetoone::PhoneColumn() const
{
    return int(FSrcFields.indexOf(ui->cb_phone->currentText()));
}

QStringList Tonetoone::TickedFields() const
{
    QStringList ticked;
    for (int i = 0; i < ui->lv_list->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *item = ui->lv_list->topLevelItem(i);
        if (item->checkState(0) == Qt::Checked)
            ticked.append(item->text(0));
    }
    return ticked;
}

void Tonetoone::ListItemChanged(QTreeWidgetItem *item)
{
    const QString placeholder = Placeholder(item->text(0));
    QString text = ui->m_Content->toPlainText();
    if (item->checkState(0) == Qt::Checked) {
        if (PhoneColumn() < 0) {
            ShowInfoBox(u"请先选择手机号码对应的列!"_s, u"提示"_s);
            QSignalBlocker block(ui->lv_list);
            item->setCheckState(0, Qt::Unchecked);
            return;
        }
        // Whole placeholders: "{F1}" is not found inside "{F10}".
        if (!text.contains(placeholder))
            ui->m_Content->setPlainText(text + placeholder);
    } else if (text.contains(placeholder)) {
        ui->m_Content->setPlainText(text.remove(placeholder));
    }
}

QString Tonetoone::RowText(const QStringList &row) const
{
    const QStringList fields = TickedFields();
    QStringList values;
    values.reserve(fields.size());
    for (const QString &f : fields)
        values.append(row.value(FSrcFields.indexOf(f)));
    return compose::FillPlaceholders(ui->m_Content->toPlainText().trimmed(), compose::PlaceholderBrackets::Braces,
                                     fields, values);
}

void Tonetoone::ContentPreview()
{
    ui->lv_content->clear();
    const int phone = PhoneColumn();
    if (phone < 0)
        return;
    for (int r = 0; r < PreviewReceivers && r < FRows.size(); ++r)
        new QTreeWidgetItem(ui->lv_content, {FRows[r].value(phone), RowText(FRows[r])});
}

void Tonetoone::OkClick()
{
    const int phone = PhoneColumn();
    if (phone < 0) {
        ShowInfoBox(u"选择手机号码对应的列"_s);
        reject();
        return;
    }
    // The receivers are the numbers of the phone column as read, each
    // once, with the text of its first row. A cell that is no mobile number
    // is left out and told; so are the later rows of a number, with the
    // numbers whose later rows ask for another text.
    const bool filled = !TickedFields().isEmpty();
    // A placeholder of no ticked column would go out as written: the user
    // says so first, or stays here to tick it. One naming a column of the
    // sheet is said to be unticked, any other to be no column at all.
    if (filled) {
        const QString content = ui->m_Content->toPlainText().trimmed();
        const QStringList unknown =
            compose::UnknownPlaceholders(content, compose::PlaceholderBrackets::Braces, TickedFields());
        QStringList unticked, missing;
        for (const QString &p : unknown)
            (FSrcFields.contains(p.mid(1, p.size() - 2)) ? unticked : missing).append(p);
        QStringList lines;
        if (!unticked.isEmpty())
            lines.append(compose::UnfilledPlaceholdersLine(unticked, u"没有勾选这一列"_s));
        if (!missing.isEmpty())
            lines.append(compose::UnfilledPlaceholdersLine(missing, u"表格中没有这一列"_s));
        if (!lines.isEmpty() && !compose::ConfirmUnfilled(lines, windowTitle()))
            return;
    }
    // the numbers of the blacklist stay off the page, counted
    const QSet<QString> blacklist = compose::ReadBlacklist(SFieldMobile);
    QSet<QString> blacklisted;
    QStringList numbers, texts;
    QHash<QString, qsizetype> seen; // number -> its receiver
    QSet<QString> differing;
    compose::LeftOut leftOut;
    for (const QStringList &row : std::as_const(FRows)) {
        const QString written = row.value(phone).trimmed();
        const QString number = NormalizeMobile(written);
        if (number.isEmpty()) {
            if (!written.isEmpty()) {
                ++leftOut.notMobile;
                leftOut.named.append(written);
            }
            continue;
        }
        if (blacklist.contains(number)) {
            if (!blacklisted.contains(number)) {
                blacklisted.insert(number);
                ++leftOut.blacklisted;
            }
            continue;
        }
        if (const auto first = seen.constFind(number); first != seen.cend()) {
            ++leftOut.repeated;
            if (filled && RowText(row) != texts.at(*first) && !differing.contains(number)) {
                differing.insert(number);
                leftOut.differing.append(number);
            }
            continue;
        }
        seen.insert(number, numbers.size());
        numbers.append(number);
        if (filled)
            texts.append(RowText(row));
    }
    if (FTakeJob)
        FTakeJob(numbers, texts, filled ? ui->m_Content->toPlainText().trimmed() : QString());
    compose::TellLeftOut(int(numbers.size()), leftOut);
    accept();
}
