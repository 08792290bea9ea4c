// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui_CardImpDlg.h"

#include "CardData.h"
#include "db_Access.h"
#include "db_Vorqline.h"
#include "ReadWork.h"
#include "ui_Base.h"
#include "ui_ErrorPhoneForm.h"
#include "ui_ui_CardImpDlg.h"
#include "ut_Base.h"
#include "ut_Vorqline.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>

using namespace Qt::StringLiterals;
using vq::cards::Q;

namespace {

const QColor RequiredBack(0x99, 0xff, 0x66); // 6750105
const QColor RequiredText(0xff, 0, 0);       // 255

// The value cell's drop-down: the source columns no other row uses.
class PickListDelegate : public QStyledItemDelegate
{
public:
    PickListDelegate(std::function<QStringList(int)> pick, QObject *parent)
        : QStyledItemDelegate(parent), m_pick(std::move(pick))
    {
    }
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &index) const override
    {
        auto *box = new QComboBox(parent);
        box->addItem(QString());
        box->addItems(m_pick(index.row()));
        return box;
    }
    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        auto *box = static_cast<QComboBox *>(editor);
        const QString v = index.data().toString();
        if (box->findText(v) < 0)
            box->addItem(v);
        box->setCurrentText(v);
    }
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override
    {
        model->setData(index, static_cast<QComboBox *>(editor)->currentText());
    }

private:
    std::function<QStringList(int)> m_pick;
};

// The preview's columns: the row number narrow, every other column as wide
// as its caption and values need, from 100 up to 240 pixels, so that a long
// number is not cut to "…" while a short column beside it stays wide. Only
// the first 256 are fitted: each width set makes the header work out every
// column's place again, so that the 16,384 of a sheet with a text in each
// took seconds; the columns past them keep the least width.
void FitPreviewColumns(QTreeWidget *list)
{
    constexpr int Fitted = 256;
    list->setColumnWidth(0, 40);
    for (int c = 1; c < std::min(list->columnCount(), Fitted + 1); ++c) {
        list->resizeColumnToContents(c);
        list->setColumnWidth(c, std::clamp(list->columnWidth(c) + 8, 100, 240));
    }
}

} // namespace

TVqCardImpDlg::TVqCardImpDlg(QWidget *parent) : QDialog(parent), ui(std::make_unique<Ui::TVqCardImpDlg>())
{
    ui->setupUi(this);
    TargetLabel = new QLabel(u"设置目标组"_s, this);
    GroupSelector = new QComboBox(this);
    GroupSelector->setObjectName(u"GroupSelector"_s);
    GroupSelector->setEditable(true);
    GroupSelector->setMinimumWidth(160);
    GroupSelector2 = new QComboBox(this);
    GroupSelector2->setObjectName(u"GroupSelector2"_s);
    GroupSelector2->setEditable(true);
    GroupSelector2->setMinimumWidth(160);
    GroupSelector2->hide();
    ui->l_Target->addSpacing(15);
    ui->l_Target->addWidget(TargetLabel);
    ui->l_Target->addSpacing(20);
    ui->l_Target->addWidget(GroupSelector);
    ui->l_Target->addWidget(GroupSelector2);

    auto db = vq::cards::DataAccess();
    db->ReadColumns(u"select 常量取值 from 常量信息表 where 隶属目录 = '类别' order by 常量取值, 排列次序"_s, {&FGroups});
    for (QComboBox *box : {GroupSelector, GroupSelector2}) {
        box->addItems(FGroups);
        box->setCurrentIndex(-1);
    }
    db->ReadColumns(u"select 字段名称 from 字段控制表 where 是否动态 = '是' and 隶属表名 = '名片信息表'"_s,
                    {&FDynamicFields});

    // the two required rows, the custom fields, then the table's own columns
    QStringList rows{u"类别"_s, NumberColumn()};
    rows += FDynamicFields;
    QStringList tableRows;
    const auto &fields = vq::db::BaseTables(vq::db::BT_CARDS).Fields;
    for (qsizetype i = 1; i < fields.size(); ++i) {
        const QString &n = fields.at(i).Name;
        if (!rows.contains(n, Qt::CaseInsensitive) && n != u"录入时间"_s && n != u"修改时间"_s && n != u"记录编号"_s)
            tableRows.append(n);
    }
    rows += tableRows;
    ui->vle->setRowCount(int(rows.size()));
    for (int r = 0; r < rows.size(); ++r) {
        auto *name = new QTableWidgetItem(rows.at(r));
        name->setFlags(Qt::ItemIsEnabled);
        auto *value = new QTableWidgetItem;
        if (r < 2) {
            for (QTableWidgetItem *it : {name, value}) {
                it->setBackground(RequiredBack);
                it->setForeground(RequiredText);
            }
        }
        ui->vle->setItem(r, 0, name);
        ui->vle->setItem(r, 1, value);
    }
    ui->vle->setItemDelegateForColumn(1, new PickListDelegate([this](int row) { return PickList(row); }, this));
    ui->vle->setEditTriggers(QAbstractItemView::AllEditTriggers);
    ui->vle->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    ui->vle->verticalHeader()->setDefaultSectionSize(ui->vle->fontMetrics().height() + 8);

    QStringList dst{u"行号"_s};
    dst += tableRows;
    ui->lv_DstData->setHeaderLabels(dst);
    for (int c = 1; c < dst.size(); ++c)
        ui->lv_DstData->setColumnWidth(c, 2 * ui->lv_DstData->fontMetrics().horizontalAdvance(dst.at(c)) + 8);

    connect(ui->b_BrowseFile, &QPushButton::clicked, this, ShowingErrors([this] { b_BrowseFileClick(); }));
    connect(ui->cb_Sheets, &QComboBox::activated, this, ShowingErrors([this] { cb_SheetsChange(); }));
    connect(ui->cb_HasHeader, &QCheckBox::clicked, this, [this] { cb_HasHeaderClick(); });
    connect(ui->cb_AsChild, &QCheckBox::clicked, this, [this] { cb_AsChildClick(); });
    connect(ui->b_Preview, &QPushButton::clicked, this, ShowingErrors([this] { b_PreviewClick(); }));
    connect(ui->b_Start, &QPushButton::clicked, this, ShowingErrors([this] { b_StartClick(); }));
    connect(ui->b_StopRead, &QPushButton::clicked, this, [this] {
        // nothing of a stopped read is kept
        StopRead();
        ClearSource();
        vq::db::GiveBackFreedMemory();
    });
    FReadFigure = new QTimer(this);
    FReadFigure->setInterval(200);
    connect(FReadFigure, &QTimer::timeout, this, [this] {
        if (FRead)
            ui->l_Reading->setText(u"正在读取文件,已读取%1行..."_s.arg(FRead->rows.load()));
    });
}

TVqCardImpDlg::~TVqCardImpDlg()
{
    // a read still running ends with the dialog
    if (FRead)
        FRead->stop = true;
}

QString TVqCardImpDlg::NumberColumn() const
{
    return MobileField.isEmpty() ? u"手机号码"_s : MobileField;
}

void TVqCardImpDlg::done(int result)
{
    // an import still running owns the window's widgets
    if (FImporting)
        return;
    StopRead();
    vq::db::SourceFileExt = QString();
    QDialog::done(result);
}

void TVqCardImpDlg::b_BrowseFileClick()
{
    const QString file = vq::GetOpenFileName(this, u"选择要导入的文件"_s, {},
                                             u"EXCEL文件(*.xls;*.xlsx;*.csv;*.txt)|*.xls;*.xlsx;*.csv;*.txt"_s);
    // a first header row is the common case: a file chosen is read with it
    const bool changed = !ui->cb_HasHeader->isChecked();
    ui->cb_HasHeader->setChecked(true);
    if (!file.isEmpty())
        OpenSource(file);
    else if (changed)
        cb_HasHeaderClick();
}

void TVqCardImpDlg::OpenSource(const QString &file)
{
    if (!QFileInfo(file).isFile())
        return;
    ui->e_Filename->setText(file);
    StopRead();
    ui->cb_Sheets->clear();
    QString error;
    bool opened = false;
    try {
        opened = FSource.Open(file, &error);
    } catch (...) {
        error = vq::db::FailureNamingFile(file);
    }
    if (!opened) {
        // nothing of the file shown before may pass for this one
        ClearSource();
        ShowInfoBox(error, u"导入数据"_s);
        return;
    }
    vq::db::SourceFileExt = FSource.Extension();
    ui->cb_Sheets->addItems(FSource.Sheets);
    ui->cb_Sheets->setCurrentIndex(0);
    cb_SheetsChange();
}

void TVqCardImpDlg::cb_HasHeaderClick()
{
    // A read running takes the box as it is when it ends; the rows read
    // are taken again as they are, never read again.
    if (FSource.FileName.isEmpty() || Reading())
        return;
    FSource.Apply(ui->cb_HasHeader->isChecked());
    for (int r = 0; r < ui->vle->rowCount(); ++r)
        ui->vle->item(r, 1)->setText(QString());
    ui->lv_DstData->clear();
    ShowSource();
}

void TVqCardImpDlg::ClearSource()
{
    FSource.Columns.clear();
    FSource.Rows.clear();
    FSource.Read.clear();
    FSource.Notes.clear();
    for (int r = 0; r < ui->vle->rowCount(); ++r)
        ui->vle->item(r, 1)->setText(QString());
    ui->cb_Columns->clear();
    ui->lv_SrcData->clear();
    ui->lv_SrcData->setColumnCount(1);
    ui->lv_SrcData->setHeaderLabels({u"行号"_s});
    ui->lv_DstData->clear();
}

void TVqCardImpDlg::cb_SheetsChange()
{
    StopRead();
    ClearSource();
    if (ui->cb_Sheets->currentIndex() < 0)
        return;
    // A large sheet is read on a worker: the dialog answers, shows the rows
    // read so far and can stop the read.
    auto control = std::make_shared<vq::db::ReadControl>();
    FRead = control;
    SetReading(true);
    QPointer<TVqCardImpDlg> self(this);
    const QString file = FSource.FileName;
    const QString sheet = ui->cb_Sheets->currentText();
    // the columns are made here too, by the header box as the read starts
    const bool header = ui->cb_HasHeader->isChecked();
    TUTParasiticThread *worker = TUTParasiticThread::Create(
        {[self, control, file, sheet, header] {
            vq::cards::ImportSource source;
            source.FileName = file;
            QString failure;
            try {
                if (!source.Load(sheet, header, &failure, control.get()) && failure.isEmpty() &&
                    !control->Stopped())
                    failure = u"无法读取文件 '%1'。"_s.arg(QDir::toNativeSeparators(file));
            } catch (...) {
                // a failed allocation too: said, and the dialog goes on
                source.Read.clear();
                failure = vq::db::FailureNamingFile(file);
            }
            if (control->Stopped())
                return; // nobody waits for it
            vq::SyncToMainThread([&] {
                if (self && self->FRead == control)
                    self->ReadEnded(source, failure, header);
            });
        }},
        {});
    if (!worker) {
        FRead.reset();
        SetReading(false);
        TellWorkerNotStarted();
    }
}

void TVqCardImpDlg::SetReading(bool on)
{
    ui->l_Reading->setText(u"正在读取文件,请稍候..."_s);
    ui->l_Reading->setVisible(on);
    ui->b_StopRead->setVisible(on);
    for (QWidget *w : {static_cast<QWidget *>(ui->b_BrowseFile), static_cast<QWidget *>(ui->cb_Sheets),
                       static_cast<QWidget *>(ui->b_Preview), static_cast<QWidget *>(ui->b_Start)})
        w->setEnabled(!on);
    if (on)
        FReadFigure->start();
    else
        FReadFigure->stop();
}

void TVqCardImpDlg::StopRead()
{
    if (!FRead)
        return;
    FRead->stop = true;
    FRead.reset();
    SetReading(false);
}

void TVqCardImpDlg::ReadEnded(const vq::cards::ImportSource &source, const QString &failure, bool header)
{
    FRead.reset();
    SetReading(false);
    if (!failure.isEmpty()) {
        ClearSource();
        ShowInfoBox(failure, u"导入数据"_s);
        return;
    }
    FSource.Read = source.Read;
    FSource.ReadColumns = source.ReadColumns;
    FSource.Notes = source.Notes;
    FSource.Columns = source.Columns;
    FSource.Rows = source.Rows;
    // the box changed while the file was read
    if (header != ui->cb_HasHeader->isChecked())
        FSource.Apply(ui->cb_HasHeader->isChecked());
    ShowSource();
}

void TVqCardImpDlg::ShowSource()
{
    const QString empty = vq::db::EmptyColumnsNote(FSource.ReadColumns);
    ui->GroupBox3->setTitle(empty.isEmpty() ? u"导入前部分数据预览"_s : u"导入前部分数据预览（%1）"_s.arg(empty));
    ui->cb_Columns->clear();
    ui->cb_Columns->addItems(FSource.Columns);
    QStringList header{u"行号"_s};
    for (qsizetype c = FSource.Columns.size() - 1; c >= 0; --c)
        header.append(FSource.Columns.at(c));
    // The last column stretches only once every column is made and sized:
    // while it stretches, each caption set and each column sized makes the
    // header go over every column again, which for a sheet with a text in
    // each of its 16,384 columns held the dialog for minutes.
    QHeaderView *captions = ui->lv_SrcData->header();
    const bool stretch = captions->stretchLastSection();
    captions->setStretchLastSection(false);
    captions->setDefaultSectionSize(100);
    ui->lv_SrcData->clear();
    ui->lv_SrcData->setColumnCount(int(header.size()));
    ui->lv_SrcData->setHeaderLabels(header);
    for (int r = 0; r < std::min<qsizetype>(6, FSource.Rows.size()); ++r) {
        QStringList cells{QString::number(r + 1)};
        const QStringList &row = FSource.Rows.at(r);
        // a row is as long as its last cell holding text
        for (qsizetype c = FSource.Columns.size() - 1; c >= 0; --c)
            cells.append(row.value(c));
        ui->lv_SrcData->addTopLevelItem(new QTreeWidgetItem(cells));
    }
    FitPreviewColumns(ui->lv_SrcData);
    captions->setStretchLastSection(stretch);
    // every source is mapped afresh: no value of an earlier one is left
    AutoChoseCol();
}

void TVqCardImpDlg::AutoChoseCol()
{
    for (int r = 0; r < ui->vle->rowCount(); ++r)
        ui->vle->item(r, 1)->setText(vq::cards::GuessColumn(ui->vle->item(r, 0)->text(), FSource.Columns));
}

QString TVqCardImpDlg::MappedColumn(const QString &contactColumn) const
{
    for (int r = 0; r < ui->vle->rowCount(); ++r)
        if (ui->vle->item(r, 0)->text() == contactColumn)
            return ui->vle->item(r, 1)->text();
    return {};
}

void TVqCardImpDlg::SetMappedColumn(const QString &contactColumn, const QString &sourceColumn)
{
    for (int r = 0; r < ui->vle->rowCount(); ++r)
        if (ui->vle->item(r, 0)->text() == contactColumn)
            ui->vle->item(r, 1)->setText(sourceColumn);
}

QStringList TVqCardImpDlg::PickList(int row) const
{
    QStringList used;
    for (int r = 0; r < ui->vle->rowCount(); ++r)
        if (r != row)
            used.append(ui->vle->item(r, 1)->text());
    QStringList list;
    for (qsizetype c = FSource.Columns.size() - 1; c >= 0; --c)
        if (!used.contains(FSource.Columns.at(c)))
            list.append(FSource.Columns.at(c));
    return list;
}

void TVqCardImpDlg::cb_AsChildClick()
{
    if (!ui->cb_AsChild->isChecked()) {
        GroupSelector2->hide();
        GroupSelector->show();
        return;
    }
    if (GroupSelector->currentText().trimmed().isEmpty()) {
        ui->cb_AsChild->setChecked(false);
        GroupSelector->show();
        return;
    }
    GroupSelector2->setCurrentText(GroupSelector->currentText());
    GroupSelector->setCurrentIndex(-1);
    GroupSelector->setEditText(QString());
    GroupSelector->hide();
    GroupSelector2->show();
}

void TVqCardImpDlg::b_PreviewClick()
{
    QStringList header{u"行号"_s};
    QList<int> sources;
    for (int r = 0; r < ui->vle->rowCount(); ++r) {
        const int c = int(FSource.Columns.indexOf(ui->vle->item(r, 1)->text()));
        if (c < 0)
            continue;
        header.append(ui->vle->item(r, 0)->text());
        sources.append(c);
    }
    ui->lv_DstData->clear();
    ui->lv_DstData->setColumnCount(int(header.size()));
    ui->lv_DstData->setHeaderLabels(header);
    for (int r = 0; r < 6; ++r) {
        QStringList cells{QString::number(r + 1)};
        for (int c : sources)
            cells.append(FSource.Rows.value(r).value(c));
        ui->lv_DstData->addTopLevelItem(new QTreeWidgetItem(cells));
    }
    FitPreviewColumns(ui->lv_DstData);
}

void TVqCardImpDlg::b_StartClick()
{
    if (FImporting)
        return;
    if (FSource.Columns.isEmpty()) {
        ShowInfoBox(u"请先设定好数据源"_s);
        return;
    }
    vq::cards::ImportPlan plan;
    FMapFields.clear();
    for (int r = 0; r < ui->vle->rowCount(); ++r) {
        const QString column = ui->vle->item(r, 0)->text();
        const QString source = ui->vle->item(r, 1)->text();
        const int c = int(FSource.Columns.indexOf(source));
        if (c < 0)
            continue;
        FMapFields.append(column + u'=' + source);
        plan.Map.append({column == NumberColumn() ? u"手机号码"_s : column, c});
    }
    const QString target = GroupSelector->currentText().trimmed();
    if (MappedColumn(u"类别"_s).isEmpty() && target.isEmpty()) {
        ShowInfoBox(u"请设定"_s + u"类别"_s + u"对应的EXCEL列或选择目标组"_s);
        GroupSelector->setFocus();
        return;
    }
    if (MappedColumn(NumberColumn()).isEmpty()) {
        ShowInfoBox(u"必须设定"_s + NumberColumn() + u"对应的EXCEL列"_s);
        return;
    }
    plan.TargetGroup = target;
    if (ui->cb_AsChild->isChecked())
        plan.ParentGroup = GroupSelector2->currentText().trimmed();
    plan.FallbackGroup = QFileInfo(FSource.FileName).fileName();

    FImporting = true;
    for (QWidget *w : {static_cast<QWidget *>(ui->b_Start), static_cast<QWidget *>(ui->b_Cancel),
                       static_cast<QWidget *>(ui->b_BrowseFile)})
        w->setEnabled(false);
    ui->ProgressBar1->setRange(0, int(FSource.Rows.size()));
    ui->ProgressBar1->setValue(0);
    ui->ProgressBar1->show();

    QPointer<TVqCardImpDlg> self(this);
    const vq::db::SheetTable rows = FSource.Rows;
    const QString file = FSource.FileName;
    TUTParasiticThread *worker = TUTParasiticThread::Create({[self, rows, plan, file] {
        vq::cards::ImportResult result;
        QString failure;
        try {
            auto db = vq::cards::DataAccess();
            result = vq::cards::ImportRows(*db, rows, plan, [self](int row) {
                QMetaObject::invokeMethod(
                    qApp,
                    [self, row] {
                        if (self)
                            self->ui->ProgressBar1->setValue(row);
                    },
                    Qt::QueuedConnection);
            });
        } catch (const std::bad_alloc &) {
            failure = vq::db::FailureNamingFile(file);
        } catch (const std::exception &e) {
            failure = vq::db::ExceptionText(e);
            if (failure.isEmpty())
                failure = u"导入失败"_s;
        } catch (...) {
            failure = vq::db::FailureNamingFile(file);
        }
        // the review and its dialogs belong to the main thread; the worker
        // does not wait for them
        QMetaObject::invokeMethod(
            qApp, [self, result, failure] {
                if (self)
                    self->ImportEnded(result, failure);
            },
            Qt::QueuedConnection);
    }}, {});
    if (!worker)
        ImportEnded({}, vq::WorkersStopping() ? u"导入失败"_s : vq::WorkerNotStartedText());
}

void TVqCardImpDlg::ImportEnded(const vq::cards::ImportResult &result, const QString &failure)
{
    FImporting = false;
    ui->ProgressBar1->hide();
    for (QWidget *w : {static_cast<QWidget *>(ui->b_Start), static_cast<QWidget *>(ui->b_Cancel),
                       static_cast<QWidget *>(ui->b_BrowseFile)})
        w->setEnabled(true);
    if (!failure.isEmpty()) {
        ShowInfoBox(failure, u"导入数据"_s);
        return;
    }
    AfterImport(result);
}

void TVqCardImpDlg::AfterImport(const vq::cards::ImportResult &result)
{
    TotalImports += result.Inserted;
    auto db = vq::cards::DataAccess();
    // The numbers were stored as read, so only what is truly no mobile
    // number is offered for deletion, and duplicates written differently
    // are found. The import then sums itself up in one message.
    const QList<vq::cards::InvalidNumber> invalid = vq::cards::FindInvalidNumbers(*db, result);
    int invalidRemoved = -1; // kept
    if (!invalid.isEmpty()) {
        QStringList quoted;
        for (const auto &i : invalid)
            quoted.append(Q(i.Number));
        TErrorPhoneForm form(quoted, this);
        if (form.exec() == QDialog::Accepted)
            invalidRemoved = vq::cards::DeleteRows(*db, invalid);
    }
    const int removed = vq::cards::RemoveDuplicateCards(*db, true);
    // The first line counts the contacts the import added; the lines below
    // name what of the rows read did not stay.
    QStringList summary{u"导入完毕, 共%1条数据被导入"_s.arg(vq::cards::KeptRows(*db, result))};
    // the rows never written, each kind with its count
    if (const int left = result.NoNumber + result.NoGroup) {
        QStringList why;
        if (result.NoNumber)
            why.append(u"%1行手机号码为空"_s.arg(result.NoNumber));
        if (result.NoGroup)
            why.append(u"%1行类别为空"_s.arg(result.NoGroup));
        summary.append(u"%1行未导入:"_s.arg(left) + why.join(u','));
    }
    if (removed > 0)
        summary.append(u"已删除"_s + QString::number(removed) + u"个重复号码"_s);
    // what the read of the file took other than it holds (cells cut…)
    if (!FSource.Notes.isEmpty())
        summary.append(FSource.Notes);
    if (!invalid.isEmpty())
        summary.append(invalidRemoved >= 0 ? u"%1个异常号码已删除"_s.arg(invalidRemoved)
                                          : u"%1个异常号码已保留"_s.arg(invalid.size()));
    ShowInfoBox(summary.join(u'\n'));
    accept();
}
