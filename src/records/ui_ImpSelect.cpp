// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui_ImpSelect.h"

#include "CardData.h"
#include "CardImport.h"
#include "ProgramFolder.h"
#include "ReadWork.h"
#include "ReceiverList.h"
#include "db_Access.h"
#include "db_Vorqline.h"
#include "ui_Base.h"
#include "ui_CardImpDlg.h"
#include "ui_FormClipBrd.h"
#include "ui_ui_ImpSelect.h"
#include "ut_Base.h"
#include "ut_Info.h"
#include "ut_Vorqline.h"

#include <QCloseEvent>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPixmap>
#include <QPointer>
#include <QTimer>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// Set while a chooser runs and cleared by QPointer when that dialog is destroyed, so
// ExecuteImportChooser can refuse to open a second one.
QPointer<TVqImpSelect> ImpSelectForm;

// Nanoseconds become seconds with three decimals: 1,234,567,890 ns reads "1.235秒".
QString elapsedText(const QElapsedTimer &t)
{
    return QString::asprintf("%.3f秒", double(t.nsecsElapsed()) / 1e9);
}

// The status line and progress of a chooser, from its worker; each call waits
// for the main thread, and does nothing once the chooser is gone.
struct Reporter
{
    // Checked inside each posted lambda, on the main thread where the dialog is destroyed, so it
    // cannot vanish between the check and the use.
    QPointer<TVqImpSelect> self;
    void status(const QString &text) const
    {
        vq::SyncToMainThread([s = self, text] {
            if (s)
                s->ui->P_Caption->setText(text);
        });
    }
    // The default maximum of -1 leaves the bar's range as it is. A first call sets the range and
    // shows the bar, later ones only move the value.
    void progress(int value, int maximum = -1) const
    {
        vq::SyncToMainThread([s = self, value, maximum] {
            if (!s)
                return;
            if (maximum >= 0) {
                s->ui->ProgressBar1->setRange(0, maximum);
                s->ui->ProgressBar1->show();
            }
            s->ui->ProgressBar1->setValue(value);
        });
    }
    void info(const QString &text, const QString &caption = {}) const
    {
        vq::SyncToMainThread([text, caption] { ShowInfoBox(text, caption); });
    }
    // The lambda writes to a local by reference, which holds only because the call waits for the
    // main thread. The answer is false unless the box was confirmed.
    bool confirm(const QString &text, const QString &caption) const
    {
        bool yes = false;
        vq::SyncToMainThread([&] { yes = ShowConfirmBox(text, caption); });
        return yes;
    }
};

} // namespace

TVqImpSelect::TVqImpSelect(QWidget *parent) : QDialog(parent), ui(std::make_unique<Ui::TVqImpSelect>())
{
    ui->setupUi(this);
    for (QRadioButton *b : {ui->rb_Standard, ui->rb_Wizard, ui->rb_Ang})
        connect(b, &QRadioButton::clicked, this, ShowingErrors([this] { rb_StandardClick(); }));
    connect(ui->b_Imp, &QPushButton::clicked, this, ShowingErrors([this] { b_ImpClick(); }));
    connect(ui->lab_ViewHelp, &QLabel::linkActivated, this, [this] { lab_ViewHelpClick(); });
    // The stop flag must be set before ShowRead(false), which drops the dialog's reference to the
    // control. The worker holds its own reference and still sees the flag.
    connect(ui->b_StopRead, &QPushButton::clicked, this, [this] {
        // the read ends at its next row; nothing of it is imported
        if (FRead)
            FRead->stop = true;
        ShowRead(false);
        ui->P_Caption->setText(u"已停止读取文件,没有导入任何数据"_s);
    });
    // The dialog polls the row counter five times a second instead of being told of each row, so
    // the reading thread never waits for the window. ShowRead starts and stops the timer.
    FReadFigure = new QTimer(this);
    FReadFigure->setInterval(200);
    connect(FReadFigure, &QTimer::timeout, this, [this] {
        if (FRead)
            ui->P_Caption->setText(u"正在读取文件,已读取%1行..."_s.arg(FRead->rows.load()));
    });
    rb_StandardClick();
    ui->P_Caption->setText(u"......"_s);
}

TVqImpSelect::~TVqImpSelect()
{
    // a read still running ends with the dialog
    if (FRead)
        FRead->stop = true;
}

// Called on the worker. The control is handed to the dialog on the main thread, so FRead is
// touched only there, and the worker keeps the returned reference for the read itself. Each
// StartRead is paired with EndRead before any row is imported.
std::shared_ptr<vq::db::ReadControl> TVqImpSelect::StartRead()
{
    auto control = std::make_shared<vq::db::ReadControl>();
    QPointer<TVqImpSelect> self(this);
    vq::SyncToMainThread([self, control] {
        if (!self)
            return;
        self->FRead = control;
        self->ShowRead(true);
    });
    return control;
}

// Returns false when the read was stopped, even if the stop came after the last row was read, and
// the caller must then import nothing.
bool TVqImpSelect::EndRead(const std::shared_ptr<vq::db::ReadControl> &control)
{
    QPointer<TVqImpSelect> self(this);
    vq::SyncToMainThread([self, control] {
        // After a stop FRead is already null, so the comparison fails and the stop message in the
        // status line is left alone.
        if (self && self->FRead == control)
            self->ShowRead(false);
    });
    return !control->Stopped();
}

// Main thread only. Switching off also releases FRead, which turns the stop button's handler and
// the destructor's stop into no-ops.
void TVqImpSelect::ShowRead(bool on)
{
    ui->b_StopRead->setVisible(on);
    if (on) {
        FReadFigure->start();
    } else {
        FReadFigure->stop();
        FRead.reset();
    }
}

// Refills the list from the database, which loses the current choice. With selectFirst false
// nothing is selected and the text is left empty.
void TVqImpSelect::LoadGroups(bool selectFirst)
{
    QStringList groups;
    vq::cards::DataAccess()->ReadColumns(
        u"select 常量取值 from 常量信息表 where 隶属目录 = '类别' order by 常量取值, 排列次序"_s, {&groups});
    ui->GroupSelector->clear();
    ui->GroupSelector->addItems(groups);
    int chosen = -1;
    if (selectFirst) {
        // The group the user was looking at; without one, the first group
        // but the blacklist: numbers loaded there would never be sent to.
        chosen = FSelectedGroup.isEmpty() ? -1 : int(groups.indexOf(FSelectedGroup));
        for (int i = 0; chosen < 0 && FSelectedGroup.isEmpty() && i < groups.size(); ++i) {
            if (groups.at(i) != u"黑名单"_s)
                chosen = i;
        }
    }
    ui->GroupSelector->setCurrentIndex(chosen);
    if (chosen < 0)
        ui->GroupSelector->setEditText(QString());
}

// The group is remembered in every mode, but the list is reloaded only in the any-format mode. The
// other modes pick it up when the user switches to that one, through LoadGroups(true).
void TVqImpSelect::SetSelectedGroup(const QString &group)
{
    FSelectedGroup = group;
    if (ui->rb_Ang->isChecked())
        LoadGroups(true);
}

// Brings the whole dialog in line with the chosen mode: picture, status bar, group list, progress
// bar and hint. The constructor calls it once for the initial state.
void TVqImpSelect::rb_StandardClick()
{
    QRadioButton *checked = ui->rb_Standard->isChecked() ? ui->rb_Standard
                            : ui->rb_Ang->isChecked()    ? ui->rb_Ang
                                                         : ui->rb_Wizard;
    // The order must match the option numbers below: 0 fixed format, 1 wizard, 2 any format.
    static const char16_t *pictures[] = {u"Format.jpg", u"Lead.jpg", u"Any.jpg"};
    const int option = checked == ui->rb_Standard ? 0 : checked == ui->rb_Wizard ? 1 : 2;
    const QString picture = vq::platform::programFolder() + u"ImportStyle/Pic/"_s + QString::fromUtf16(pictures[option]);
    ui->img_View->setPixmap(QFileInfo::exists(picture) ? QPixmap(picture) : QPixmap());
    ui->StatusBar1->showMessage(u"状态:"_s + checked->text());
    // The wizard is the one mode that takes no group from this dialog, so the selector and its
    // label are hidden for it.
    const bool group = option != 1;
    ui->GroupSelector->setVisible(group);
    ui->labName->setVisible(group);
    ui->ProgressBar1->setVisible(option == 0);
    ui->ProgressBar1->setValue(0);
    if (option == 0) {
        ui->P_Caption->setText(u"固定格式文件导入“类别”一列的内容最好不为空"_s);
        LoadGroups(false);
    } else if (option == 1) {
        ui->P_Caption->clear();
    } else {
        ui->P_Caption->setText(u"任意格式文件导入您可以选择目录，您也可以输入目录，并导入"_s);
        LoadGroups(true);
    }
}

void TVqImpSelect::lab_ViewHelpClick()
{
    // the help is a document to show, never a program to run
    const QString help = vq::platform::programFolder() + u"ImportStyle/"_s;
    // The first of the three names that exists is opened; with none of them present the click does
    // nothing.
    for (const QString &name : {u"Help.htm"_s, u"Help.html"_s, u"Help.pdf"_s})
        if (QFileInfo::exists(help + name)) {
            OpenDocument(help + name);
            return;
        }
}

void TVqImpSelect::b_ImpClick()
{
    // A running worker reports into this dialog and shares its counters, so a second import must
    // wait until StartWorker's end handler clears the flag.
    if (FImporting)
        return;
    if (ui->rb_Standard->isChecked()) {
        const QString file =
            vq::GetOpenFileName(this, u"从Excel文件中导入客户资料"_s, {}, u"Excel文件(*.xls;*.xlsx)|*.xls;*.xlsx"_s);
        ui->P_Caption->setText(u"准备导入..."_s);
        if (file.isEmpty())
            return;
        FFileName = file;
        // Read here because the worker may not touch widgets. It may be empty: RuleImport refuses
        // that only when the file has no 类别 column.
        const QString group = ui->GroupSelector->currentText().trimmed();
        StartWorker([this, file, group] { RuleImport(file, group); });
    } else if (ui->rb_Wizard->isChecked()) {
        TVqCardImpDlg dlg(this);
        dlg.exec();
        FImportCount += dlg.TotalImports;
    } else if (ui->rb_Ang->isChecked()) {
        const QString group = ui->GroupSelector->currentText().trimmed();
        // A file of bare numbers carries no group of its own, so here one is required before the
        // file is even asked for.
        if (group.isEmpty()) {
            ShowInfoBox(u"目标组不能为空"_s, u"导入数据"_s);
            return;
        }
        const QString file = vq::GetOpenFileName(this, u"从任意文件中载入手机号码"_s, {}, u"任意文件(*.*)"_s);
        ui->P_Caption->setText(u"准备导入..."_s);
        if (file.isEmpty())
            return;
        FFileName = file;
        FGroup = group;
        StartWorker([this, file, group] { LoadReceiversFromFile(file, group); });
    } else if (ui->rb_ClipBrd->isChecked()) {
        TVqFormClipBrd wizard(this);
        wizard.exec();
    }
}

// Runs the work on another thread and brings its outcome back to the main thread. The raw `this`
// inside the work stays valid because done() keeps the dialog open while FImporting is set.
void TVqImpSelect::StartWorker(std::function<void()> work)
{
    FImporting = true;
    ui->b_Imp->setEnabled(false);
    QPointer<TVqImpSelect> self(this);
    auto ended = [self](const QString &failure) {
        // Queued on the application and not on the dialog, with the QPointer checked on arrival,
        // so a dialog already destroyed does no harm.
        QMetaObject::invokeMethod(
            qApp, [self, failure] {
                if (!self)
                    return;
                self->FImporting = false;
                self->ui->b_Imp->setEnabled(true);
                if (!failure.isEmpty()) {
                    self->ui->P_Caption->setText(failure);
                    ShowInfoBox(failure, u"导入数据"_s);
                }
                // A close asked for during the import is carried out now. FImporting must already
                // be false, or closeEvent would ask again and done() would refuse again.
                if (self->FClosing)
                    self->close();
            },
            Qt::QueuedConnection);
    };
    // Copied before the thread starts, so the catch handlers need not read a member from the
    // worker.
    const QString file = FFileName;
    // When no thread could be started the work never runs, so `ended` is called from here; without
    // it the import button would stay disabled. Each exception is turned into text inside the
    // thread, with bad_alloc caught ahead of std::exception, its base.
    if (!TUTParasiticThread::Create({[work, ended, file] {
                                         try {
                                             work();
                                             ended({});
                                         } catch (const std::bad_alloc &) {
                                             ended(vq::db::FailureNamingFile(file));
                                         } catch (const std::exception &e) {
                                             const QString text = vq::db::ExceptionText(e);
                                             ended(text.isEmpty() ? u"导入失败"_s : text);
                                         } catch (...) {
                                             ended(vq::db::FailureNamingFile(file));
                                         }
                                     }},
                                    {}))
        ended(vq::WorkersStopping() ? u"导入失败"_s : vq::WorkerNotStartedText());
}

namespace {

// The counts of an import whose invalid numbers (`deleted` of them) and
// duplicates per number and group (`removed`, this import's and others) went:
// the rows read, those that stay, those whose number the group held, and the
// other duplicates (a number the file gives twice among them). `distinct`:
// the rows read that differ by number and group (DistinctRows, before the
// sweep).
QString SweptImportText(vq::db::TDBDatabaseAccess &db, const vq::cards::ImportResult &result, int deleted,
                        int distinct, int removed)
{
    // Example: 100 inserted, 5 deleted, 90 distinct, 80 kept and 18 removed give 95 read and 90 -
    // 80 = 10 the group already held. The other 18 - 10 = 8 are 5 repeats within the file and 3
    // duplicates from elsewhere.
    const int read = result.Inserted - deleted;
    const int kept = vq::cards::KeptRows(db, result);
    const int inGroup = distinct - kept;
    return vq::cards::LoadedNumbersText(read, kept, inGroup, removed - inGroup);
}

// The question about an import's invalid numbers: the writings first, each
// with why it is no mobile number (ten at most), then how many there are.
QString InvalidNumbersQuestion(const QList<vq::cards::InvalidNumber> &invalid)
{
    QStringList written;
    for (const vq::cards::InvalidNumber &n : invalid)
        written.append(n.Number);
    return u"无效号码："_s + vq::compose::RefusedWritings(written, u"、"_s)
           + u"\r\r总共有无效号码:"_s + QString::number(invalid.size()) + u"个,是否删除？"_s;
}

} // namespace

// Imports the first sheet of a workbook by its heading row. The order is read, match columns,
// insert, offer to delete invalid numbers, then sweep duplicates; the counts at the end depend on
// it.
void TVqImpSelect::RuleImport(const QString &file, const QString &group)
{
    // runs on the worker: widgets only through the reporter
    const Reporter r{this};
    QElapsedTimer started;
    started.start();
    r.status(u"准备导入..."_s);
    vq::cards::ImportSource source;
    QString error;
    const std::shared_ptr<vq::db::ReadControl> control = StartRead();
    if (!source.Open(file, &error) || source.Sheets.isEmpty() ||
        !source.Load(source.Sheets.first(), false, &error, control.get())) {
        // A stopped read also makes Load fail, so this is tested first to keep a stop from being
        // shown as an error.
        if (control->Stopped())
            return; // the dialog said so
        // The text reaches the user through the catch in StartWorker, which puts it in the status
        // line and in a box.
        throw std::runtime_error((error.isEmpty() ? u"无法读取文件 '"_s + file + u"'。"_s : error).toStdString());
    }
    if (!EndRead(control))
        return;
    const int total = int(source.Rows.size());
    r.progress(0, total);
    r.status(u"匹配各个字段..."_s);
    vq::cards::ImportPlan plan;
    // An empty sheet yields an empty heading row through value(0), so it ends in the message about
    // the missing number column instead of an out-of-range access.
    plan.Map = vq::cards::FixedFormatColumns(source.Rows.value(0));
    auto has = [&](const QString &field) {
        return std::any_of(plan.Map.begin(), plan.Map.end(), [&](const auto &p) { return p.first == field; });
    };
    // The number column is needed in every case. The group chosen in the dialog is needed only
    // when the file has no 类别 column.
    const QString missing = !has(u"手机号码"_s) ? u"固定格式导入必须存在”手机号码“这一列，请按照格式要求。"_s
                            : !has(u"类别"_s) && group.isEmpty()
                                ? u"导入文件中不存在类别(组别)时,目标组不能为空!"_s
                                : QString();
    if (!missing.isEmpty()) {
        r.info(missing);
        r.status(missing);
        return;
    }
    plan.TargetGroup = group;
    plan.KeepEmptyGroup = true;
    r.status(u"正在导入..."_s);
    auto db = vq::cards::DataAccess();
    // The first row holds the headings and is not imported.
    const vq::db::SheetTable rows = source.Rows.mid(1);
    const vq::cards::ImportResult result =
        vq::cards::ImportRows(*db, rows, plan, [&r](int row) { r.progress(row + 1); });
    r.status(u"开始过滤无效号码..."_s);
    // The total is changed on the main thread, where the wizard's count is added too. It takes the
    // rows inserted, before invalid numbers and duplicates are removed.
    vq::SyncToMainThread([s = r.self, n = result.Inserted] {
        if (s)
            s->FImportCount += n;
    });
    const QList<vq::cards::InvalidNumber> invalid = vq::cards::FindInvalidNumbers(*db, result);
    int deleted = 0;
    // If the user declines, the invalid numbers stay in the book, `deleted` stays 0 and they count
    // as read.
    if (!invalid.isEmpty() && r.confirm(InvalidNumbersQuestion(invalid), u"导入号码"_s))
        deleted = vq::cards::DeleteRows(*db, invalid);
    // Must come after the invalid rows are gone and before the sweep: afterwards the repeats could
    // no longer be told from numbers the group already held.
    const int distinct = vq::cards::DistinctRows(*db, result);
    r.status(u"开始删除同组重复号码 ..."_s);
    const int removed = vq::cards::RemoveDuplicateCards(*db, true);
    r.status(u"开始刷新目录列表 ..."_s);
    QString counts = u"导入数据完成,"_s + SweptImportText(*db, result, deleted, distinct, removed);
    if (deleted > 0)
        counts += u",%1个无效号码已删除"_s.arg(deleted);
    if (result.NoNumber > 0)
        counts += u",%1行手机号码为空未导入"_s.arg(result.NoNumber);
    r.status(counts + u",耗时"_s + elapsedText(started));
    // what the read took other than the file holds (cells cut…) is said in
    // a box, the status line being too narrow for it
    if (!source.Notes.isEmpty())
        r.info(source.Notes, u"导入数据"_s);
}

// Runs on the worker. Takes the mobile numbers found in a file of any format and inserts them all
// into one group, then sweeps duplicates and reports the counts.
void TVqImpSelect::LoadReceiversFromFile(const QString &file, const QString &group)
{
    const Reporter r{this};
    QElapsedTimer started;
    started.start();
    const std::shared_ptr<vq::db::ReadControl> control = StartRead();
    const vq::MobileReading reading = vq::cards::FileNumbers(file, control.get());
    if (!EndRead(control))
        return; // stopped: the dialog said so
    const vq::db::ReadControl &read = *control;
    const QStringList &numbers = reading.numbers;
    // ImportRows expects a table, so each number becomes a row with a single cell, which the plan
    // maps as column 0.
    QList<QStringList> rows;
    for (const QString &n : std::as_const(numbers))
        rows.append(QStringList{n});
    vq::cards::ImportPlan plan;
    plan.Map = {{u"手机号码"_s, 0}};
    plan.TargetGroup = group;
    auto db = vq::cards::DataAccess();
    r.status(u"正在导入类别信息..."_s);
    const vq::cards::ImportResult result = vq::cards::ImportRows(*db, rows, plan);
    vq::SyncToMainThread([s = r.self, n = result.Inserted] {
        if (s)
            s->FImportCount += n;
    });
    const int distinct = vq::cards::DistinctRows(*db, result);
    r.status(u"开始删除同组重复号码 ..."_s);
    const int removed = vq::cards::RemoveDuplicateCards(*db, true);
    // the rows of this load the sweep took: numbers the group held, or
    // numbers the rows gave again; the rest of what it took the book held
    const int kept = vq::cards::KeptRows(*db, result);
    // Example: 2 repeats dropped while reading, 10 inserted, 9 distinct, 7 kept and 4 removed. The
    // group already held 9 - 7 = 2, the file repeated 2 + 10 - 9 = 3, and 4 - (10 - 7) = 1 was a
    // duplicate from outside this load.
    const vq::cards::LoadedCounts counts{kept, distinct - kept, reading.repeats + result.Inserted - distinct,
                                         removed - (result.Inserted - kept)};
    // below the counts what the read took other than the file holds
    QStringList said{vq::cards::FileNumbersTaken(counts, reading), read.notes};
    // Empty parts are dropped so that a read without notes leaves no blank line in the box.
    said.removeAll(QString());
    r.info(said.join(u'\n'), u"信息提示"_s);
    r.status(u"开始刷新目录列表 ..."_s);
    // the same counts as the box, what was left out too (without its names)
    r.status(u"导入数据完成,"_s + vq::cards::FileNumbersTaken(counts, reading, false) + u",耗时"_s +
             elapsedText(started));
}

// After a yes, the base class goes on to done(), which only notes the wish to close while the
// import runs. The import itself is not cut short.
void TVqImpSelect::closeEvent(QCloseEvent *event)
{
    if (FImporting && !ShowConfirmBox(u"导入数据未完成，确定关闭此窗体？"_s)) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

// Every way of ending the dialog passes here, Escape included, so this is where it is held open.
// The result given during an import is dropped, and StartWorker's end handler calls close() later.
void TVqImpSelect::done(int result)
{
    // the worker reports into this window: it closes once the worker ends
    if (FImporting) {
        FClosing = true;
        return;
    }
    QDialog::done(result);
}

// Shows the chooser modally and returns the number of imports counted in it, or 0 at once when one
// is already open.
int ExecuteImportChooser(QWidget *owner, const QString &group)
{
    if (ImpSelectForm)
        return 0;
    TVqImpSelect chooser(owner);
    chooser.SetSelectedGroup(group);
    // The chooser lives on the stack, so the pointer clears itself on return. exec() comes back
    // only after done() was let through, hence with no import still running and the count final.
    ImpSelectForm = &chooser;
    chooser.exec();
    return chooser.ImportCount();
}
