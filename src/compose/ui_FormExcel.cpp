// SPDX-License-Identifier: GPL-3.0-or-later
// The sheet sender: source and sheet, the preview of every row, the send
// loop on its worker with one request per number, the rows of
// "短信发送表", the status and the end question.
#include "ui_FormExcel.h"

#include "CrashPoints.h"
#include "Gbk.h"
#include "ReadWork.h"
#include "ReceiverList.h"
#include "ReceiverTree.h"
#include "SendAgainQuestion.h"
#include "SendLedger.h"
#include "SentResult.h"
#include "ShellServices.h"
#include "SheetSource.h"
#include "SmsSegments.h"
#include "SmsSenderPrivate.h"
#include "StatusLine.h"
#include "db_Access.h"
#include "db_Vorqline.h"
#include "ui_Base.h"
#include "ui_SmsSender.h"
#include "ui_ui_FormExcel.h"
#include "ut_Base.h"
#include "ut_Consts.h"
#include "ut_Info.h"
#include "ut_SendJob.h"
#include "ut_SmsClient.h"
#include "ut_SmsSender.h"
#include "ut_Vorqline.h"
#include "ut_Vorqnet.h"

#include <QCloseEvent>
#include <QDateTime>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>
#include <QAbstractTableModel>
#include <QStyle>
#include <QTimer>
#include <QTreeView>

#include <algorithm>
#include <atomic>
#include <optional>
#include <stdexcept>
#include <vector>

using namespace Qt::StringLiterals;
using namespace vq;

QPointer<TVqFormExcel> VqFormExcel;

namespace {

const QString SheetSendCaption = u"发送短信"_s;
const QString TradeSms = u"行业短信"_s;
// Messages between two status refreshes of the form.
constexpr int MessagesPerStatus = 200;


} // namespace

namespace vq::compose {

bool ReadSheetOnWorker(QObject *owner, const QString &path, const QString &table,
                       std::function<void(const SheetRead &)> done, std::shared_ptr<db::ReadControl> control,
                       std::function<void()> opened)
{
    QPointer<QObject> receiver(owner);
    if (!control)
        control = std::make_shared<db::ReadControl>();
    return TUTParasiticThread::Create(
               {[receiver, path, table, done, control, opened] {
                   SheetRead read;
                   read.path = path;
                   read.table = table;
                   QList<qsizetype> columns;
                   try {
                       const auto source = db::SheetSource::open(path, &read.error);
                       if (source && read.table.isEmpty()) {
                           read.listed = true;
                           read.tables = source->tableNames();
                           read.table = read.tables.value(0);
                       }
                       if (source && opened && !control->Stopped()) {
                           SyncToMainThread([&] {
                               if (receiver && !control->Stopped())
                                   opened();
                           });
                       }
                       if (source && !read.table.isEmpty() &&
                           !db::ReadTableRows(*source, read.table, &read.rows, &read.error, control.get(),
                                              &columns))
                           read.rows.clear();
                   } catch (...) {
                       // a failed allocation too: the dialog says it and
                       // comes back
                       read.rows.clear();
                       read.error = db::FailureNamingFile(path);
                   }
                   if (control->Stopped())
                       return; // nobody waits for it
                   if (read.error.isEmpty()) {
                       QStringList notes{control->notes, db::EmptyColumnsNote(columns)};
                       notes.removeAll(QString());
                       read.notes = notes.join(u'\n');
                       // the columns that hold text, by their names in the sheet
                       read.fields = db::ColumnFields(columns);
                   }
                   SyncToMainThread([&] {
                       if (receiver)
                           done(read);
                   });
               }},
               {}) != nullptr;
}

bool SheetReads::Start(QObject *owner, const QString &path, const QString &table, std::function<void(bool)> busy,
                       std::function<void(const SheetRead &)> show, std::function<void()> opened)
{
    const int serial = ++m_serial;
    // only the newest read shows: an older one is stopped
    Stop();
    m_control = std::make_shared<db::ReadControl>();
    m_reading = true;
    busy(true);
    const bool started = ReadSheetOnWorker(
        owner, path, table,
        [this, serial, busy, show](const SheetRead &read) {
            if (serial != m_serial)
                return;
            m_reading = false;
            m_control.reset();
            busy(false);
            show(read);
        },
        m_control, std::move(opened));
    if (!started) {
        m_reading = false;
        m_control.reset();
        busy(false);
        TellWorkerNotStarted();
    }
    return started;
}

void SheetReads::Stop()
{
    if (m_control)
        m_control->stop = true;
    m_control.reset();
    m_reading = false;
}

qint64 SheetReads::RowsRead() const
{
    return m_control ? m_control->rows.load(std::memory_order_relaxed) : 0;
}

SheetReads::~SheetReads()
{
    Stop();
}

bool FillSheetTables(const SheetRead &read, QComboBox *box)
{
    QSignalBlocker block(box);
    box->clear();
    box->addItems(read.tables);
    box->setCurrentIndex(read.tables.isEmpty() ? -1 : 0);
    return !read.tables.isEmpty();
}

// The rows of the sheet as 源数据 预览 shows them: its number ("行号", the
// sheet's first row 1), then the cells under the columns' names.
class SheetRowsModel : public QAbstractTableModel
{
public:
    using QAbstractTableModel::QAbstractTableModel;

    const db::SheetTable &rows() const { return m_rows; }
    void show(const db::SheetTable &rows, const QStringList &fields)
    {
        beginResetModel();
        m_rows = rows;
        m_fields = fields;
        endResetModel();
    }

    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(m_rows.size()); }
    int columnCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : int(m_fields.size()) + 1;
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role != Qt::DisplayRole || !checkIndex(index, CheckIndexOption::IndexIsValid))
            return {};
        if (index.column() == 0)
            return TVqFormExcel::RowNumber(index.row());
        return m_rows.at(index.row()).value(index.column() - 1);
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
            return QAbstractTableModel::headerData(section, orientation, role);
        return section == 0 ? u"行号"_s : m_fields.value(section - 1);
    }

private:
    db::SheetTable m_rows; // shared with the read's: never written through
    QStringList m_fields;
};

// 发送 预览: every row's number as it is sent, its text, the text's length
// and the row's mark, made from the rows as they are shown; what a job made
// of a row's message replaces its mark.
class SheetPreviewModel : public QAbstractTableModel
{
public:
    enum Column { Number, Mobile, Text, Length, Mark, Columns };
    // What the rows are previewed by: the number column, and the text column
    // or the typed text.
    struct Basis
    {
        db::SheetTable rows;
        QStringList fields;
        qsizetype phone = -1;
        qsizetype textColumn = -1;
        bool byColumn = true;
        QString templ;
    };

    using QAbstractTableModel::QAbstractTableModel;

    void show(Basis basis)
    {
        beginResetModel();
        m_basis = std::move(basis);
        m_outcomes.clear();
        endResetModel();
    }
    void clear() { show({}); }

    qsizetype size() const { return m_basis.rows.size(); }
    // The number cell as the sheet has it.
    QString numberCell(qsizetype row) const { return m_basis.rows.at(row).value(m_basis.phone); }
    QString text(qsizetype row) const
    {
        const db::SheetTable::Row cells = m_basis.rows.at(row);
        return m_basis.byColumn ? cells.value(m_basis.textColumn)
                                : compose::FillPlaceholders(m_basis.templ, compose::PlaceholderBrackets::Square,
                                                            m_basis.fields, cells.toList());
    }
    static QString length(const QString &text)
    {
        return u"%1字/%2条"_s.arg(text.size()).arg(TVqSmsSender::SegmentCount(text));
    }
    QString mark(qsizetype row) const
    {
        if (row < qsizetype(m_outcomes.size()) && m_outcomes[row] >= 0) {
            const qint8 fate = m_outcomes[row];
            return fate >= qint8(TVqFormExcel::LeftOut::SentBefore)
                       ? TVqFormExcel::LeftOutText(TVqFormExcel::LeftOut(fate))
                       : TVqFormExcel::OutcomeText(db::SendOutcome(fate));
        }
        if (!NormalizeMobile(numberCell(row)).isEmpty())
            return u"√"_s;
        return m_basis.byColumn ? u"×(错误的号码)"_s : u"×错误的号码"_s;
    }
    // After a job: the row says what became of its message, or why the job
    // left it out.
    void setOutcome(qsizetype row, db::SendOutcome outcome) { setFate(row, qint8(outcome)); }
    void setLeftOut(qsizetype row, TVqFormExcel::LeftOut why) { setFate(row, qint8(why)); }
    void outcomesShown()
    {
        if (size() > 0)
            emit dataChanged(index(0, Mark), index(int(size()) - 1, Mark), {Qt::DisplayRole});
    }

    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(size()); }
    int columnCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : Columns; }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role != Qt::DisplayRole || !checkIndex(index, CheckIndexOption::IndexIsValid))
            return {};
        const int row = index.row();
        switch (index.column()) {
        case Number:
            return TVqFormExcel::RowNumber(row);
        case Mobile: {
            // The number as it is sent: read as written ("+86 138 0000
            // 0005"), or, when it is none, as it stands without its blanks.
            const QString number = numberCell(row);
            const QString read = NormalizeMobile(number);
            return read.isEmpty() ? QString(number).remove(u' ') : read;
        }
        case Text:
            return text(row);
        case Length:
            return length(text(row));
        default:
            return mark(row);
        }
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        static const QStringList titles{u"序号"_s, u"手机号码"_s, u"发送内容"_s, u"条数"_s, u"有效性"_s};
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
            return QAbstractTableModel::headerData(section, orientation, role);
        return titles.value(section);
    }

private:
    void setFate(qsizetype row, qint8 fate)
    {
        if (m_outcomes.empty())
            m_outcomes.assign(size_t(size()), -1);
        m_outcomes[size_t(row)] = fate;
    }

    Basis m_basis;
    // Each row's SendOutcome or TVqFormExcel::LeftOut after a job, -1 for
    // none; empty before one.
    std::vector<qint8> m_outcomes;
};

} // namespace vq::compose

struct TVqFormExcel::Job
{
    QPointer<TVqFormExcel> form;
    QPointer<QLabel> progressLine; // the form's, for a wait to try again
    QStringList numbers;
    QStringList texts;
    QList<int> previewRows; // each receiver's row of the preview
    // The preview's rows with a number the job left out, and why.
    QList<std::pair<int, TVqFormExcel::LeftOut>> leftOutRows;
    QString atTime;
    QString startTime;
    QString description; // the last reply's
    QString unreadRows; // the end box's lines on the rows left out
    bool unreached = false; // stopped: the service stayed away for the whole wait
    int leftOut = 0; // the receivers 否 left out at the question about earlier jobs
    // The messages' rows of "短信发送表", and what became of each.
    std::unique_ptr<db::TVqSendLedger> ledger;
    // Its resume data: the receivers it has not answered stay offered, each
    // with its own text, until they are sent or let go.
    std::unique_ptr<TVqSmsLog> log;
    QString taskFile;
    // The stopped jobs of the form it takes over: their resume data goes
    // once its own holds their receivers (right before its first request).
    QStringList heldTasks;
    bool heldDropped = false; // worker only
    // The cause when resume data the job let go (its own at its end, or
    // that of the jobs it took over) is not on the disk (worker, then the
    // end box).
    QString resumeNotGone;
    bool finished = false;    // every receiver answered
    std::atomic<int> handled{0}; // receivers answered, for the quit question
};

namespace {

// The row numbers read whole up to a sheet's last row (1048576): seven
// digits and the cell's margins.
int RowNumberWidth(const QWidget *view)
{
    const int margin = view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
    return std::max(50, view->fontMetrics().horizontalAdvance(u"1048576"_s) + 2 * margin + 12);
}

} // namespace

TVqFormExcel::TVqFormExcel(QWidget *parent) : QDialog(parent), ui(std::make_unique<Ui::TVqFormExcel>())
{
    ui->setupUi(this);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    FSource = new compose::SheetRowsModel(this);
    FPreview = new compose::SheetPreviewModel(this);
    ui->lv_SrcData->setModel(FSource);
    ui->lv_Preview->setModel(FPreview);
    ui->dtp_AtDate->setDate(QDate::currentDate().addDays(1));
    ui->dtp_AtTime->setTime(QTime::currentTime());
    ui->lv_Preview->setColumnWidth(0, RowNumberWidth(ui->lv_Preview));
    ui->lv_SrcData->setColumnWidth(0, RowNumberWidth(ui->lv_SrcData));
    ui->lv_Preview->setColumnWidth(1, 110);
    // The text leaves the mark, the last column, room at the form's size
    // for its longest ("可能已送达(之前的发送),未重发").
    ui->lv_Preview->setColumnWidth(2, 290);
    ui->lv_Preview->setColumnWidth(3, 70);
    compose::ElideToFit(ui->StatusPanel8);
    // The caption keeps a line for what a send or a read says in it: the
    // form never grows when it speaks.
    ui->p_Caption->setMinimumHeight(ui->p_Caption->fontMetrics().lineSpacing());

    connect(ui->b_Select, &QPushButton::clicked, this, &TVqFormExcel::SelectClick);
    connect(ui->b_StopRead, &QPushButton::clicked, this, &TVqFormExcel::StopRead);
    // the rows a read has read so far stand in the caption
    FReadFigure = new QTimer(this);
    FReadFigure->setInterval(200);
    connect(FReadFigure, &QTimer::timeout, this, &TVqFormExcel::ShowReadFigure);
    connect(ui->cb_sheets, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (i < 0)
            return;
        // another sheet drops the rows a stopped job left unsent: asked first
        if (i != FSheetShown && !ConfirmDroppingHeld()) {
            QSignalBlocker block(ui->cb_sheets);
            ui->cb_sheets->setCurrentIndex(FSheetShown);
            return;
        }
        FSheetShown = i;
        LoadSheet(i);
    });
    connect(ui->cb_ColumnMobiles, &QComboBox::currentIndexChanged, this, &TVqFormExcel::RebuildPreview);
    connect(ui->cb_ColumConents, &QComboBox::currentIndexChanged, this, &TVqFormExcel::RebuildPreview);
    connect(ui->m_Content, &QPlainTextEdit::textChanged, this, &TVqFormExcel::RebuildPreview);
    connect(ui->rb_Column, &QRadioButton::toggled, this, &TVqFormExcel::ModeChanged);
    connect(ui->cb_AtTime, &QCheckBox::toggled, this, [this](bool on) {
        ui->dtp_AtDate->setVisible(on);
        ui->dtp_AtTime->setVisible(on);
    });
    connect(ui->b_Send, &QPushButton::clicked, this, ShowingErrors(this, &TVqFormExcel::SendClick));
    connect(ui->b_Close, &QPushButton::clicked, this, &TVqFormExcel::CloseClick);
    VqFormExcel = this;
}

TVqFormExcel::~TVqFormExcel()
{
    // the next page or start offers what stopped jobs of the form left
    ReleaseHeldTasks();
    if (VqFormExcel == this)
        VqFormExcel = nullptr;
}

void TVqFormExcel::ShowModalOnce(QWidget *owner)
{
    if (VqFormExcel)
        return;
    TVqFormExcel form(owner);
    compose::ExecDialog(form);
}

// ---------------------------------------------------------------------------
// Source and preview

void TVqFormExcel::SelectClick()
{
    const QString file = GetOpenFileName(this, u"选择EXCEL文件"_s, QString(),
                                         u"发送文件(*.xls;*.xlsx;*.csv;*.txt)|*.xls;*.xlsx;*.csv;*.txt"_s);
    if (!file.isEmpty())
        OpenSource(file);
}

bool TVqFormExcel::OpenSource(const QString &path)
{
    if (!ConfirmDroppingHeld())
        return false;
    return StartRead(path, QString());
}

void TVqFormExcel::LoadSheet(int index)
{
    StartRead(FSrcPath, ui->cb_sheets->itemText(index));
}

bool TVqFormExcel::StartRead(const QString &path, const QString &table)
{
    // Once the file opens, the sheet on show is let go before the next is
    // read: two sheets are never held at once.
    return FReads.Start(
        this, path, table, [this](bool on) { SetReading(on); },
        [this](const compose::SheetRead &read) { ShowSheet(read); }, [this] { DropSheet(); });
}

void TVqFormExcel::DropSheet()
{
    FSrcFields.clear();
    FReadNotes.clear();
    FPreview->clear();
    FSource->show({}, {});
    ui->gb_DataRes->setTitle(u"源数据 预览"_s);
    QSignalBlocker blockMobiles(ui->cb_ColumnMobiles);
    QSignalBlocker blockContents(ui->cb_ColumConents);
    ui->cb_ColumnMobiles->clear();
    ui->cb_ColumConents->clear();
    db::GiveBackFreedMemory();
}

void TVqFormExcel::StopRead()
{
    // nothing of a stopped read is kept
    FReads.Stop();
    SetReading(false);
    db::GiveBackFreedMemory();
}

void TVqFormExcel::ShowReadFigure()
{
    if (Reading() && !FSending)
        ui->p_Caption->setText(u"正在读取文件,已读取%1行..."_s.arg(FReads.RowsRead()));
}

void TVqFormExcel::SetReading(bool on)
{
    ui->b_Select->setEnabled(!on);
    ui->b_StopRead->setVisible(on);
    ui->cb_sheets->setEnabled(!on);
    ui->b_Send->setEnabled(!on && !FSending);
    if (on)
        FReadFigure->start();
    else
        FReadFigure->stop();
    // The send's own caption and progress stay while it runs.
    if (FSending)
        return;
    // A read shows it works; after it the bar shows again what the
    // progress panel says (a finished job's 100%).
    ui->ProgressBar1->setRange(0, on ? 0 : 100);
    ui->ProgressBar1->setValue(on ? 0 : FPercent);
    ui->p_Caption->setText(on ? u"正在读取文件,请稍候..."_s : QString());
}

void TVqFormExcel::ShowSheet(const compose::SheetRead &read)
{
    if (!read.error.isEmpty()) {
        ShowInfoBox(read.error, u"提示"_s);
        return;
    }
    if (read.listed) {
        FSrcPath = read.path;
        const bool tables = compose::FillSheetTables(read, ui->cb_sheets);
        FSheetShown = ui->cb_sheets->currentIndex();
        if (!tables)
            return;
    }
    FSrcFields = read.fields;
    const qsizetype width = FSrcFields.size();
    FPreview->clear();
    FSource->show(read.rows, FSrcFields);
    ui->lv_SrcData->setColumnWidth(0, RowNumberWidth(ui->lv_SrcData));
    for (int c = 1; c <= width; ++c)
        ui->lv_SrcData->setColumnWidth(c, 100);
    ui->gb_DataRes->setTitle(u"源数据 预览   共"_s + QString::number(read.rows.size()) + u"行"_s);
    FReadNotes = read.notes;

    QSignalBlocker blockMobiles(ui->cb_ColumnMobiles);
    QSignalBlocker blockContents(ui->cb_ColumConents);
    ui->cb_ColumnMobiles->clear();
    ui->cb_ColumnMobiles->addItems(FSrcFields);
    ui->cb_ColumConents->clear();
    ui->cb_ColumConents->addItems(FSrcFields);
    ui->cb_ColumConents->setCurrentIndex(-1);
    RebuildPreview();
}

void TVqFormExcel::ModeChanged()
{
    const bool column = ui->rb_Column->isChecked();
    ui->cb_ColumConents->setVisible(column);
    ui->lb_Contents->setVisible(column);
    ui->m_Content->setVisible(!column);
    RebuildPreview();
}

void TVqFormExcel::RebuildPreview()
{
    const QString numberFirst = u"请先选择手机号码所对应的列！"_s;
    const qsizetype phone = FSrcFields.indexOf(ui->cb_ColumnMobiles->currentText());
    // The hint stands in the form's caption while a typed text waits for its
    // number column; under it what the read of the sheet took other than
    // the file holds (cells cut…).
    const bool typed = ui->rb_Write->isChecked();
    if (!FSending && !Reading()) {
        QStringList caption{phone < 0 && typed ? numberFirst : QString(), FReadNotes};
        caption.removeAll(QString());
        ui->p_Caption->setText(caption.join(u'\n'));
    }
    if (phone < 0) {
        // A text has no receivers yet: the switch to typing or a chosen text
        // column says so in a box, the number column alone not. A keystroke
        // or a paste never opens one: a box's own event loop inside the
        // edit's change would run the next keys and pastes inside this one.
        if (typed)
            FPreview->clear();
        if (typed ? sender() != ui->cb_ColumnMobiles && sender() != ui->m_Content : sender() == ui->cb_ColumConents)
            ShowInfoBox(numberFirst);
        return;
    }
    compose::SheetPreviewModel::Basis basis;
    basis.byColumn = ui->rb_Column->isChecked();
    basis.textColumn = FSrcFields.indexOf(ui->cb_ColumConents->currentText());
    if (basis.byColumn && basis.textColumn < 0) {
        FPreview->clear();
        return;
    }
    basis.rows = FSource->rows();
    basis.fields = FSrcFields;
    basis.phone = phone;
    basis.templ = ui->m_Content->toPlainText().trimmed();
    FPreview->show(std::move(basis));
}

namespace {

// A list of what `cell` makes of each of the preview's rows.
template<class Cell>
QStringList EveryRow(const compose::SheetPreviewModel &preview, Cell cell)
{
    QStringList cells;
    cells.reserve(preview.size());
    for (qsizetype r = 0; r < preview.size(); ++r)
        cells.append(cell(r));
    return cells;
}

} // namespace

QStringList TVqFormExcel::SrcMobiles() const
{
    return EveryRow(*FPreview, [this](qsizetype r) { return FPreview->numberCell(r); });
}

QStringList TVqFormExcel::SrcContent() const
{
    return EveryRow(*FPreview, [this](qsizetype r) { return FPreview->text(r); });
}

QStringList TVqFormExcel::SrcLength() const
{
    return EveryRow(*FPreview,
                    [this](qsizetype r) { return compose::SheetPreviewModel::length(FPreview->text(r)); });
}

QStringList TVqFormExcel::SrcResult() const
{
    return EveryRow(*FPreview, [this](qsizetype r) { return FPreview->mark(r); });
}

// ---------------------------------------------------------------------------
// Send

namespace {

// A line of the end box on rows left out of a send, each by its number in
// the previews (RowNumber: the first row of the sheet is 1), twenty at most:
// "\r\rN" + why + ":第a、b行" (and "等" past twenty). Empty when no row was
// left out.
QString LeftOutRowsLine(const QStringList &rows, const QString &why)
{
    constexpr qsizetype NamedAtMost = 20;
    if (rows.isEmpty())
        return QString();
    return u"\r\r"_s + QString::number(rows.size()) + why + u":第"_s + rows.mid(0, NamedAtMost).join(u"、"_s)
           + u"行"_s + (rows.size() > NamedAtMost ? u"等"_s : QString());
}

// The rows left out of a send for their number cell: a cell that reads as
// no number, and a cell holding several numbers (a row sends one message to
// one receiver, so such a row goes to neither). Under the rows, the cells
// as written: a refused writing with why ("“0755-1234”(只有8位数字,…)"),
// as every box that refuses a number names it, and a cell of several
// numbers with how many ("(有2个号码)"). Empty when every cell reads as a
// number.
QString UnreadRowsLine(const QStringList &cells)
{
    QStringList unread, several, unreadCells, severalCells;
    for (qsizetype i = 0; i < cells.size(); ++i) {
        if (!NormalizeMobile(cells.at(i)).isEmpty())
            continue;
        const bool many = ReadMobiles(cells.at(i)).numbers.size() > 1;
        (many ? several : unread).append(TVqFormExcel::RowNumber(i));
        (many ? severalCells : unreadCells).append(cells.at(i));
    }
    QString line;
    if (!unread.isEmpty())
        line += LeftOutRowsLine(unread, u"行号码无法识别,没有发送"_s) + u'\n' + compose::RefusedWritings(unreadCells);
    if (!several.isEmpty())
        line += LeftOutRowsLine(several, u"行号码单元格中有多个号码,没有发送(每行只发给一个号码)"_s) + u'\n'
                + compose::RefusedWritings(severalCells, u"\n"_s, [](const QString &cell) {
                      return u"有%1个号码"_s.arg(ReadMobiles(cell).numbers.size());
                  });
    return line;
}

// The rows left out for a text longer than one message may be (the SMS
// page's own limit): asked before the send (`sent` false, "不能发送"), told
// after it ("没有发送").
QString TooLongRowsLine(const QStringList &rows, int maxLength, bool sent = true)
{
    return LeftOutRowsLine(rows, u"行内容超过了最大发送字数(最大可发送%1字),%2"_s.arg(maxLength).arg(
                                     sent ? u"没有发送"_s : u"不能发送"_s));
}

} // namespace

void TVqFormExcel::SendClick()
{
    if (ConnectState != u"联机"_s) {
        ShowInfoBox(u"离线状态下不能发送短信"_s, SheetSendCaption);
        return;
    }
    if (FPreview->size() == 0) {
        ShowInfoBox(u"没有要发送的数据"_s, SheetSendCaption);
        return;
    }
    auto job = std::make_shared<Job>();
    job->form = this;
    job->progressLine = ui->StatusPanel1;
    // Repeats are rows whose number and text an earlier row gave: the same
    // number with another text goes (a person with two parcels).
    const bool distinct = ui->cb_Delete->isChecked();
    QSet<std::pair<QString, QString>> taken;
    // The numbers of the blacklist get nothing.
    const QSet<QString> blacklist = compose::ReadBlacklist(SFieldMobile);
    // A text longer than the service takes in one message is not sent,
    // as the SMS page refuses it; the other rows may go.
    const int maxLength = CurrentMaxSmsLength();
    QStringList tooLong, repeats, blacklisted;
    const QStringList cells = SrcMobiles();
    for (qsizetype i = 0; i < cells.size(); ++i) {
        const QString number = NormalizeMobile(cells[i]);
        if (number.isEmpty())
            continue;
        if (blacklist.contains(number)) {
            blacklisted.append(RowNumber(i));
            job->leftOutRows.append({int(i), LeftOut::Blacklisted});
            continue;
        }
        const QString text = FPreview->text(i);
        if (text.size() > maxLength) {
            tooLong.append(RowNumber(i));
            job->leftOutRows.append({int(i), LeftOut::TooLong});
            continue;
        }
        if (distinct) {
            if (taken.contains({number, text})) {
                repeats.append(RowNumber(i));
                job->leftOutRows.append({int(i), LeftOut::Repeat});
                continue;
            }
            taken.insert({number, text});
        }
        job->numbers.append(number);
        job->texts.append(text);
        job->previewRows.append(int(i));
    }
    job->unreadRows = UnreadRowsLine(cells) + LeftOutRowsLine(blacklisted, u"行号码在黑名单中,没有发送"_s)
                      + TooLongRowsLine(tooLong, maxLength)
                      + LeftOutRowsLine(repeats, u"行与前面的行号码和内容都相同,没有发送"_s);
    if (job->numbers.isEmpty()) {
        ShowInfoBox(u"没有要发送的数据"_s + job->unreadRows, SheetSendCaption);
        return;
    }
    // A placeholder that names no column would go out as written.
    if (ui->rb_Write->isChecked()) {
        const QStringList unknown = compose::UnknownPlaceholders(ui->m_Content->toPlainText().trimmed(),
                                                                 compose::PlaceholderBrackets::Square, FSrcFields);
        if (!unknown.isEmpty()
            && !compose::ConfirmUnfilled({compose::UnfilledPlaceholdersLine(unknown, u"表格中没有这一列"_s)},
                                         SheetSendCaption))
            return;
    }
    if (!tooLong.isEmpty()
        && !ShowConfirmBox(TooLongRowsLine(tooLong, maxLength, false).mid(2) + u"\r\r是否发送其余的"_s
                               + QString::number(job->numbers.size()) + u"条短信?"_s,
                           SheetSendCaption))
        return;
    // What goes is each text as the service reads it (in its code page),
    // and that is what the rows record; the user hears of it first.
    if (!compose::ConfirmCodePage(job->texts, SheetSendCaption))
        return;
    for (QString &text : job->texts)
        text = gbk::asEncoded(text);
    // A number the history shows its text got out to (or may have) within
    // the day goes again only when the user says so.
    QString nothingSent;
    QList<db::SendOutcome> earlier;
    const std::optional<QList<bool>> leftOut = compose::AskPageSendAgain(
        [&job] {
            return db::TVqSentHistory::ReadSms(db::TVqDBHelper::Instance()->Logs(), job->texts,
                                               compose::SentHistorySince());
        },
        job->numbers, job->texts, u"短信"_s, &nothingSent, &earlier, job->unreadRows);
    // A row 否 keeps from going again says what its message did before.
    const auto leaveOutSentBefore = [&job, &earlier](const QList<bool> &out) {
        QStringList rows;
        for (qsizetype i = 0; i < out.size(); ++i) {
            if (!out[i])
                continue;
            rows.append(RowNumber(job->previewRows[i]));
            job->leftOutRows.append({job->previewRows[i], earlier.value(i) == db::SendOutcome::Taken
                                                              ? LeftOut::SentBefore
                                                              : LeftOut::MayHaveArrivedBefore});
        }
        job->unreadRows += LeftOutRowsLine(rows, u"行已发送过或可能已送达,未重发"_s);
    };
    if (!leftOut) {
        if (!nothingSent.isEmpty()) {
            UpdateStatus(0, 0, 0, 0, nothingSent);
            // 否 left every row out: none of them reads as ready to send
            QList<bool> every(job->previewRows.size(), false);
            for (qsizetype i = 0; i < every.size(); ++i)
                every[i] = earlier.value(i, db::SendOutcome::NotSent) != db::SendOutcome::NotSent;
            leaveOutSentBefore(every);
            job->previewRows.clear();
            ShowOutcomes(*job);
        }
        return;
    }
    job->leftOut = int(leftOut->count(true));
    leaveOutSentBefore(*leftOut);
    for (qsizetype i = leftOut->size() - 1; i >= 0; --i) {
        if (leftOut->at(i)) {
            job->numbers.removeAt(i);
            job->texts.removeAt(i);
            job->previewRows.removeAt(i);
        }
    }
    FStarttime = vq::CurrentDateTime().toString(u"yyyy-MM-dd HH:mm:ss"_s);
    job->startTime = FStarttime;
    if (!BeginResume(*job))
        return;
    job->ledger = std::make_unique<db::TVqSendLedger>(
        db::TVqDBHelper::Instance()->Logs(), STableSmsSent,
        QStringList{u"手机号码"_s, u"短信类型"_s, u"发送内容"_s, u"提交时间"_s, u"定时时间"_s, u"短信模式"_s, u"段数"_s});
    // rows of the blacklist are filtered too, and then said to be
    const QString filtered = blacklisted.isEmpty() ? QString() : u"、黑名单"_s;
    ui->p_Caption->setText((distinct ? u"过滤重复、无效%1后的号码数量("_s : u"过滤无效%1后的号码数量("_s).arg(filtered)
                           + QString::number(job->numbers.size()) + u")个,正在发送中..."_s);
    if (ui->cb_AtTime->isChecked())
        job->atTime = ui->dtp_AtDate->date().toString(u"yyyy-MM-dd "_s) + ui->dtp_AtTime->time().toString(u"HH:mm:ss"_s);
    ui->b_Send->setEnabled(false);
    FSending = true;
    UpdateStatus(int(job->numbers.size()), 0, 0, 0, QString());
    compose::ResumeJobRunning(true);
    RunningJobs().append(job);
    if (!TUTParasiticThread::Create({[job] { RunJob(job); }}, {}, true)) {
        compose::ResumeJobRunning(false);
        RunningJobs().removeLast();
        FSending = false;
        ui->b_Send->setEnabled(true);
        // nothing went: the job leaves nothing, the form holds again what it held
        compose::ForgetTask(job->taskFile);
        for (const QString &task : std::as_const(job->heldTasks))
            HoldTask(task);
        ui->p_Caption->setText(WorkerNotStartedText());
        TellWorkerNotStarted();
    }
}

QList<std::weak_ptr<TVqFormExcel::Job>> &TVqFormExcel::RunningJobs()
{
    static QList<std::weak_ptr<Job>> jobs;
    return jobs;
}

namespace {

// The task files of the sheet jobs of this run that stopped before their
// end (main thread only): the quit question names what they left unsent
// while their resume data stays and no page holds them.
QStringList g_stoppedSheetJobs;

// The text a sheet job's task file keeps as the job's own (what the SMS
// page puts in its memo when it loads the job): its first receiver's,
// without the characters the page refuses in it. Every receiver keeps its
// own text beside it.
QString ResumeText(const QStringList &texts)
{
    static const QRegularExpression refused(u"['\"\\[\\]]"_s);
    return texts.value(0).remove(refused).trimmed();
}

// Whether a job of these receivers sends every receiver the stopped job of
// `task` left unsent, with the same text: then it takes that job over.
bool SendsEveryUnsent(const QStringList &numbers, const QStringList &texts, const QString &task)
{
    TVqSmsLog held;
    held.SmsSenderLogLoad(task);
    // A job whose receivers could not be read is not known to be sent: it
    // stays held, and its resume data stays.
    if (held.SmsSktTotal <= 0 || held.SmsSktMobiles.isEmpty())
        return false;
    QHash<std::pair<QString, QString>, int> sent;
    for (qsizetype i = 0; i < numbers.size(); ++i)
        ++sent[{numbers[i], texts.value(i)}];
    for (qsizetype i = 0; i < held.SmsSktNotSent.size(); ++i) {
        int &left = sent[{held.SmsSktNotSent[i], held.SmsSktNotSentTexts.value(i)}];
        if (left <= 0)
            return false;
        --left;
    }
    return true;
}

} // namespace

bool TVqFormExcel::BeginResume(Job &job)
{
    auto log = std::make_unique<TVqSmsLog>();
    try {
        log->BeginJob(job.numbers, ResumeText(job.texts),
                      QDateTime::fromString(job.startTime, u"yyyy-MM-dd HH:mm:ss"_s), 1, job.texts);
    } catch (const FolderError &e) {
        ShowInfoBox(u"无法发送："_s + e.message(), SheetSendCaption);
        return false;
    } catch (const std::exception &e) {
        ShowInfoBox(u"无法发送："_s + QString::fromUtf8(e.what()), SheetSendCaption);
        return false;
    }
    // a job the user's list does not name is never offered: it does not send
    if (const QString notListed = compose::RememberUserTask(log->SmsSktMobilePath); !notListed.isEmpty()) {
        ShowInfoBox(u"无法发送："_s + notListed, SheetSendCaption);
        return false;
    }
    job.taskFile = log->SmsSktMobilePath;
    job.log = std::move(log);
    // The held jobs this one sends every unsent receiver of are its own now;
    // the others stay held by the form.
    const QStringList held = std::exchange(FHeldTasks, {});
    for (const QString &task : held) {
        if (SendsEveryUnsent(job.numbers, job.texts, task)) {
            job.heldTasks.append(task);
            compose::ReleaseTask(task);
        } else {
            FHeldTasks.append(task);
        }
    }
    return true;
}

void TVqFormExcel::HoldTask(const QString &task)
{
    if (task.isEmpty() || FHeldTasks.contains(task))
        return;
    FHeldTasks.append(task);
    compose::HoldTask(task);
}

void TVqFormExcel::ReleaseHeldTasks()
{
    for (const QString &task : std::as_const(FHeldTasks))
        compose::ReleaseTask(task);
    FHeldTasks.clear();
}

int TVqFormExcel::HeldUnsent() const
{
    int unsent = 0;
    for (const QString &task : FHeldTasks)
        unsent += TVqSmsLog::ReadCatch(task).notSent;
    return unsent;
}

bool TVqFormExcel::ConfirmDroppingHeld()
{
    if (FHeldTasks.isEmpty())
        return true;
    if (!compose::ConfirmDroppingHeld(HeldUnsent(), SheetSendCaption))
        return false;
    ReleaseHeldTasks();
    return true;
}

QStringList TVqFormExcel::UnsentLines()
{
    QStringList lines;
    for (const std::weak_ptr<Job> &weak : std::as_const(RunningJobs())) {
        if (const auto job = weak.lock()) {
            if (const int left = int(job->numbers.size()) - job->handled.load(); left > 0)
                lines.append(u"正在发送的任务还有%1个号码没有发送"_s.arg(left));
        }
    }
    // a stopped job an SMS page holds is named by that page
    int left = 0;
    for (const QString &task : std::as_const(g_stoppedSheetJobs)) {
        const bool formHolds = VqFormExcel && VqFormExcel->FHeldTasks.contains(task);
        if ((formHolds || !compose::TaskHeld(task)) && !TVqSmsLog::CatchOf(task).isEmpty())
            left += TVqSmsLog::ReadCatch(task).notSent;
    }
    if (left > 0)
        lines.append(u"中止的发送任务还有%1个号码没有发送"_s.arg(left));
    return lines;
}

void TVqFormExcel::ShowProgress(int total, int handled)
{
    // the bar and the panel beside it say the same
    FPercent = total > 0 ? handled * 100 / total : 0;
    ui->ProgressBar1->setRange(0, 100);
    ui->ProgressBar1->setValue(FPercent);
    ui->StatusPanel1->setText(total > 0 ? QString::number(FPercent) + u'%' : QString());
}

void TVqFormExcel::UpdateStatus(int total, int handled, int success, int failed, const QString &description)
{
    ShowProgress(total, handled);
    ui->StatusPanel3->setText(QString::number(total));
    ui->StatusPanel5->setText(QString::number(success));
    ui->StatusPanel7->setText(QString::number(failed));
    ui->StatusPanel8->setText(description);
}

void TVqFormExcel::RunJob(std::shared_ptr<Job> job)
{
    const auto retryWaits = compose::ShowRetryWaits(job->progressLine);
    QString failure;
    db::TVqSendLedger &ledger = *job->ledger;
    TVqSmsLog &log = *job->log;
    const int total = int(job->numbers.size());
    bool diskStop = false; // a write the disk refused stopped the job
    bool rowsRefused = false; // before its first request: nothing went
    try {
        const QString atTime = job->atTime.isEmpty() ? job->startTime : job->atTime;
        const SmsLimits limits = CurrentSmsLimits();
        const QString suffix = TVqSmsSender::ServiceSuffix();
        // Every message's row, written right before the first request as
        // failed ("发送中断", the first's as may have arrived), gets its
        // reply's description once it is answered: a job cut off anywhere
        // leaves no receiver without a row or a send, and one refused before
        // its first request (no connection) no row. All or none: a message
        // whose row cannot be written is not sent.
        QList<QVariantList> rows;
        rows.reserve(total);
        for (int i = 0; i < total; ++i)
            rows.append({job->numbers[i], TradeSms, job->texts[i], job->startTime, atTime, u"一对一"_s,
                         SmsSegments(job->texts[i], suffix, limits)});
        // The task file names the rows before they are committed: the
        // user's no to the offer of a killed job takes back those of its
        // receivers never posted.
        ledger.OnRowsNumbered = [&log](const QList<qint64> &ids) { log.SaveRows(ids); };
        // The resume point from the start: "SendCatch.ini" is this job's.
        try {
            log.SmsSenderLogCatchSave(false);
        } catch (const std::exception &) {
            diskStop = true;
            throw;
        }
        TUTHttpClient hc;
        hc.Connect();
        auto closeConnection = qScopeGuard([&] { hc.Close(); });
        TVqSmsClient client(&hc);
        NameValueList request = UserRequest();
        request.setValue(u"smstype"_s, TradeSms);
        request.setValue(u"attime"_s, job->atTime);
        int success = 0;
        // 失败 counts the messages the service refused: one that may have
        // arrived (a lost answer, a server error) is no failure while the
        // job runs either; the end names it apart.
        int failed = 0;
        for (int i = 0; i < total; ++i) {
            if (WorkersStopping())
                break;
            request.setValue(u"mobiles"_s, job->numbers[i]);
            request.setValue(u"content"_s, job->texts[i]);
            // The resume data says a message may be out, on the disk before
            // it goes; from the first, the job's own data holds the
            // receivers of the stopped jobs it took over: theirs goes.
            try {
                log.MarkBatchPosting();
            } catch (const std::exception &) {
                diskStop = true;
                throw;
            }
            // Their removal must be on the disk before any of them goes:
            // else the job stops, as at a mark the disk refused, and keeps
            // them all.
            if (const QString notGone = compose::DropTakenOver(job->heldTasks, job->heldDropped); !notGone.isEmpty()) {
                log.SmsSktPosting = false;
                diskStop = true;
                throw FileError(TVqSmsLog::SktFolder(), notGone);
            }
            // Until its answer the row says the message may have arrived: a
            // job killed meanwhile leaves it apart from the rows never tried.
            // A row that cannot be marked stops the job before its message.
            try {
                if (i == 0)
                    ledger.WriteRows(rows, job->texts, {}, 1);
                else
                    ledger.MarkPosting(i, 1);
            } catch (const db::InFlightNotMarked &e) {
                log.SmsSktPosting = false;
                diskStop = true;
                throw std::runtime_error(e.Summary(i).toStdString());
            } catch (const db::RowsNotWritten &) {
                log.SmsSktPosting = false;
                diskStop = true;
                rowsRefused = true;
                throw;
            }
            NameValueList reply;
            client.InvokeServiceHigh(pages::Send, request, reply);
            // The service stayed away for the whole wait: the job stops
            // here, this message never went out.
            if (const QString unreached = reply.value(ReplyUnreachedName); !unreached.isEmpty()) {
                ledger.Unpost();
                log.SmsSktPosting = false;
                throw EJobUnreached(unreached);
            }
            if (ReplyAccepted(reply))
                ++success;
            else if (!ResultMayHaveArrived(SentResult(reply)))
                ++failed;
            job->description = reply.value(u"description"_s);
            const QString stripReply = compose::StripReply(reply);
            // Each message's result is committed with its reply: a job cut
            // off leaves no message but the one in flight recorded failed
            // after the service took it (the history would send it again).
            // A commit costs a small part of a request. A result that cannot
            // be written leaves the row as it was and the next one goes on.
            ledger.Record(i, 1, reply);
            job->handled.store(i + 1);
            // Answered: a resume starts after it. Written now, on the disk
            // with the next message's mark (or at the job's end).
            log.SmsSktSent = i + 1;
            log.SmsSktPosting = false;
            try {
                log.SmsSenderLogCatchSave(false);
            } catch (const std::exception &) {
                diskStop = true;
                throw;
            }
            // Through a proxy that forwards, the service was heard right
            // before this message and its answer was lost after: the job
            // stops here rather than put the next message in the same
            // doubt; the rest stay unsent.
            const QString cut = reply.value(ReplyCutName);
            if ((i + 1) % MessagesPerStatus == 0 || i + 1 == total || !cut.isEmpty()) {
                SyncToMainThread([&] {
                    if (job->form)
                        job->form->UpdateStatus(total, i + 1, success, failed, stripReply);
                });
            }
            if (!cut.isEmpty() && i + 1 < total)
                throw EJobUnreached(cut);
        }
    } catch (const EJobUnreached &e) {
        failure = QString::fromUtf8(e.what());
        job->unreached = true;
    } catch (const ENetError &e) {
        failure = e.message();
        if (e.waitedOut()) {
            failure = WaitedOutText(e.waitedMs(), e.message());
            job->unreached = true;
        }
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
    }
    job->finished = failure.isEmpty() && job->handled.load() == total;
    // A job the program's quit stopped says so.
    if (!job->finished && failure.isEmpty())
        failure = u"发送被中止"_s;
    // A job that did not reach its end keeps its resume data, saying why it
    // stopped: its receivers not yet sent are offered at the next start
    // (and the form holds them meanwhile). One that sent nothing and took
    // nothing over leaves nothing (the form keeps every row): neither its
    // resume data nor its task file.
    const db::TVqSendLedger::Tally tally = ledger.Counts();
    const bool nothingWent = tally.taken == 0 && tally.mayHaveArrived == 0 && tally.failed == 0;
    if (job->finished) {
        log.smsSktStat = 2;
    } else if ((rowsRefused || (nothingWent && !WorkersStopping())) && job->heldTasks.isEmpty()) {
        log.smsSktStat = 0;
    } else {
        log.SmsSktStopped = WorkersStopping() ? u"quit"_s : diskStop ? u"disk"_s : u"failed"_s;
        log.SmsSktStopReason = WorkersStopping() ? QString() : failure;
    }
    const bool forget = log.smsSktStat == 0;
    try {
        log.SmsSenderLogCatchSave();
    } catch (const ResumeDataNotGone &e) {
        job->resumeNotGone = e.cause;
    } catch (const std::exception &) {
        // the last point written stays: a resume repeats no answered message
    }
    const bool resumable = !forget && !TVqSmsLog::CatchOf(job->taskFile).isEmpty();
    // A job that ended, or keeps its own receivers for resume, holds those of
    // the stopped jobs it took over; one that left nothing leaves theirs.
    if (job->finished || resumable) {
        if (const QString notGone = compose::DropTakenOver(job->heldTasks, job->heldDropped); !notGone.isEmpty())
            job->resumeNotGone = notGone;
    }
    // A job that failed can be sent again from the form: the rows of the
    // messages it never posted go, as they do when the program quits and
    // the job's resume data offers them at the next start.
    ledger.EndJob(job->finished, WorkersStopping() && resumable);
    ledger.Close();
    compose::ResumeJobRunning(false);
    SyncToMainThread([&] {
        RunningJobs().removeIf([&job](const std::weak_ptr<Job> &weak) {
            const auto running = weak.lock();
            return !running || running == job;
        });
        if (forget)
            compose::ForgetTask(job->taskFile);
        if (resumable && !job->finished && !g_stoppedSheetJobs.contains(job->taskFile))
            g_stoppedSheetJobs.append(job->taskFile);
        if (TVqFormExcel *form = job->form) {
            if (resumable && !job->finished)
                form->HoldTask(job->taskFile);
            if (!job->heldDropped) {
                for (const QString &task : std::as_const(job->heldTasks))
                    form->HoldTask(task);
            }
        }
        JobEnded(*job, job->finished ? QString() : failure);
    });
}

void TVqFormExcel::JobEnded(Job &job, const QString &failure)
{
    if (IMainFormServices *main = VqMainForm())
        main->GetUserInfoBegin();
    TVqFormExcel *form = job.form;
    const db::TVqSendLedger::Tally tally = job.ledger->Counts();
    // The rows recorded so far stay after a failure; the form can send again.
    compose::JobEndFacts end;
    end.receivers = int(job.numbers.size());
    end.tally = tally;
    end.failure = failure;
    end.unreached = job.unreached;
    end.lastReply = job.description;
    end.extra = job.unreadRows + compose::ResumeNotGoneLine(job.resumeNotGone);
    // the numbers the service took more than one text for (a person with
    // two parcels), each from a row of its own
    QHash<QString, QSet<QString>> textsTaken;
    for (qsizetype i = 0; i < job.numbers.size(); ++i) {
        if (job.ledger->Outcome(int(i)) == db::SendOutcome::Taken)
            textsTaken[job.numbers[i]].insert(job.texts[i]);
    }
    if (const auto several = std::count_if(textsTaken.cbegin(), textsTaken.cend(),
                                           [](const QSet<QString> &texts) { return texts.size() > 1; });
        several > 0)
        end.extra += u"\r\r%1个号码各发送了多条内容不同的短信(每行一条)"_s.arg(several);
    end.details = SystemConfig.bAutoShowStats;
    // The status bar says what the job did, as the box (already behind it):
    // a job stopped early does not read as the last reply's success, nor a
    // message that may have arrived as failed.
    if (form) {
        const compose::JobOutcomeText outcome =
            compose::JobOutcome(tally, int(job.numbers.size()), failure, job.description);
        // The progress line, which said the waits for the service meanwhile,
        // and the bar end where the job did: its receivers whose request went.
        form->ShowProgress(end.receivers, tally.taken + tally.mayHaveArrived + tally.failed);
        form->ui->StatusPanel5->setText(outcome.taken);
        form->ui->StatusPanel7->setText(outcome.failed);
        form->ui->StatusPanel8->setText(outcome.reply + compose::LeftOutNote(job.leftOut, u"；"_s));
    }
    if (compose::ShowJobEnd(end, SheetSendCaption) && form)
        compose::ShowSentDetails(form, job.startTime);
    if (!form)
        return;
    // Each row of the preview says what became of its message.
    form->ShowOutcomes(job);
    form->FSending = false;
    // the form as a read leaves it (or as the one still running shows it)
    form->SetReading(form->FReads.Reading());
}

QString TVqFormExcel::OutcomeText(db::SendOutcome outcome)
{
    switch (outcome) {
    case db::SendOutcome::Taken:
        return u"成功"_s;
    case db::SendOutcome::MayHaveArrived:
        return u"可能已送达"_s;
    case db::SendOutcome::Failed:
        return u"失败"_s;
    case db::SendOutcome::NotSent:
        break;
    }
    // a receiver of the job whose request never went: the job stopped first
    return u"未发送(发送中止)"_s;
}

QString TVqFormExcel::LeftOutText(LeftOut why)
{
    switch (why) {
    case LeftOut::SentBefore:
        return u"已发送过,未重发"_s;
    case LeftOut::MayHaveArrivedBefore:
        return u"可能已送达(之前的发送),未重发"_s;
    case LeftOut::Repeat:
        return u"未发送(号码重复)"_s;
    case LeftOut::TooLong:
        return u"未发送(内容超长)"_s;
    case LeftOut::Blacklisted:
        return u"未发送(在黑名单中)"_s;
    case LeftOut::NothingSent:
        break;
    }
    return u"未发送"_s;
}

void TVqFormExcel::ShowOutcomes(const Job &job)
{
    // A row of a number the job left out says why; one of a refused number
    // keeps saying so.
    for (qsizetype row = 0; row < FPreview->size(); ++row) {
        if (!NormalizeMobile(FPreview->numberCell(row)).isEmpty())
            FPreview->setLeftOut(row, LeftOut::NothingSent);
    }
    for (const auto &[row, why] : job.leftOutRows) {
        if (row < FPreview->size())
            FPreview->setLeftOut(row, why);
    }
    for (qsizetype i = 0; i < job.previewRows.size(); ++i) {
        if (job.previewRows[i] < FPreview->size())
            FPreview->setOutcome(job.previewRows[i], job.ledger ? job.ledger->Outcome(int(i)) : db::SendOutcome::NotSent);
    }
    FPreview->outcomesShown();
}

QString TVqFormExcel::RowNumber(qsizetype row)
{
    return QString::number(row + 1);
}

void TVqFormExcel::CloseClick()
{
    reject();
}

void TVqFormExcel::reject()
{
    if (FSending && !ShowConfirmBox(u"正在发送中确实要关闭?"_s, u"关闭发送页"_s))
        return;
    // a read still running ends with the dialog
    FReads.Stop();
    QDialog::reject();
}
