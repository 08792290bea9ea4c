// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui_Base.h"

#include "FileDialogListing.h"
#include "OutsideStarts.h"
#include "QtPrinters.h"
#include "TestProgramFolder.h"
#include "WaitUntil.h"
#include "ut_Vorqline.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QSpinBox>
#include <QTableWidget>
#include <QTimer>
#include <QHeaderView>
#include <QTreeView>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

class UiBaseTest : public vq::test::ProgramFolderTest
{
protected:
    void SetUp() override
    {
        AppTitle = u"短信通"_s;
        vq::TakeShownMessageBoxes();
    }
};

TEST_F(UiBaseTest, BoxesTakeQueuedAnswersAndShowTheTitle)
{
    vq::PushMessageBoxAnswer(QMessageBox::Yes);
    vq::PushMessageBoxAnswer(QMessageBox::No);
    EXPECT_TRUE(ShowConfirmBox(u"继续？"_s, QString()));
    EXPECT_FALSE(ShowConfirmBox(u"继续？"_s, u"提示"_s));
    ShowInfoBox(u"完成"_s); // headless and unanswered: not shown, no hang

    const auto shown = vq::TakeShownMessageBoxes();
    ASSERT_EQ(shown.size(), 3);
    EXPECT_EQ(shown[0].caption, u"短信通"_s);
    EXPECT_EQ(shown[0].icon, QMessageBox::Question);
    EXPECT_EQ(shown[0].buttons, QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(shown[1].caption, u"提示"_s);
    EXPECT_EQ(shown[2].text, u"完成"_s);
    EXPECT_EQ(shown[2].icon, QMessageBox::Information);
    EXPECT_EQ(shown[2].buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
}

// An answer queued and never taken fails its own test, by name, and never
// answers the next test's box or dialog: the test program, run again with
// two hidden tests, the first leaving a 是 and a file name behind and the
// second asking unanswered.
TEST_F(UiBaseTest, DISABLED_LeavesAnAnswerBehind)
{
    vq::PushMessageBoxAnswer(QMessageBox::Ok);
    vq::PushMessageBoxAnswer(QMessageBox::Yes);
    ShowInfoBox(u"完成"_s);
    vq::PushFileDialogAnswer(u"/tmp/甲.txt"_s);
    vq::PushFileDialogAnswer(u"/tmp/乙.txt"_s);
    EXPECT_EQ(vq::GetOpenFileName(nullptr, u"打开"_s), u"/tmp/甲.txt"_s);
}

TEST_F(UiBaseTest, DISABLED_AsksAfterTheLeftAnswer)
{
    EXPECT_FALSE(ShowConfirmBox(u"继续？"_s, QString()));
    EXPECT_EQ(vq::GetOpenFileName(nullptr, u"打开"_s), QString());
}

TEST_F(UiBaseTest, AnAnswerNoBoxTookFailsItsTestAndNotTheNext)
{
    QProcess run;
    run.setProcessChannelMode(QProcess::MergedChannels);
    run.start(QCoreApplication::applicationFilePath(),
              {u"--gtest_also_run_disabled_tests"_s,
               u"--gtest_filter=UiBaseTest.DISABLED_LeavesAnAnswerBehind:UiBaseTest.DISABLED_AsksAfterTheLeftAnswer"_s});
    ASSERT_TRUE(run.waitForFinished(vq::test::WaitCeilingMs));
    const QString out = QString::fromUtf8(run.readAll());
    EXPECT_EQ(run.exitCode(), 1) << out.toStdString();
    EXPECT_TRUE(out.contains(u"message-box answers queued and never taken by a box: Yes"_s)) << out.toStdString();
    EXPECT_TRUE(out.contains(u"file-dialog answers queued and never taken by a dialog: /tmp/乙.txt"_s))
        << out.toStdString();
    EXPECT_TRUE(out.contains(u"[  FAILED  ] UiBaseTest.DISABLED_LeavesAnAnswerBehind ("_s)) << out.toStdString();
    EXPECT_TRUE(out.contains(u"[       OK ] UiBaseTest.DISABLED_AsksAfterTheLeftAnswer ("_s)) << out.toStdString();
}

TEST_F(UiBaseTest, UnansweredConfirmIsNo)
{
    EXPECT_FALSE(ShowConfirmBox(u"删除？"_s));
}

// A window's command connected through ShowingErrors takes the leading
// arguments of the signal it wants, and what it throws becomes a critical
// box: inside a dialog's own event loop the dialog stays open.
struct Counter : QObject
{
    QList<int> seen;
    void Take(int value)
    {
        if (value < 0)
            throw std::runtime_error("负数不行");
        seen.append(value);
    }
};

TEST_F(UiBaseTest, ShowingErrorsHandsTheSignalsArgumentsAndShowsWhatACommandThrows)
{
    QSpinBox spin;
    spin.setRange(-5, 5);
    Counter counter;
    QObject::connect(&spin, &QSpinBox::valueChanged, &counter, ShowingErrors(&counter, &Counter::Take));
    QListWidget list;
    list.addItems({u"a"_s, u"b"_s});
    QStringList chosen;
    QObject::connect(&list, &QListWidget::currentItemChanged, &list,
                     ShowingErrors([&](QListWidgetItem *current) { chosen.append(current->text()); }));
    int plain = 0;
    QObject::connect(&list, &QListWidget::currentRowChanged, &list, ShowingErrors([&] { ++plain; }));

    spin.setValue(3);
    list.setCurrentRow(1);
    EXPECT_EQ(counter.seen, QList<int>{3});
    EXPECT_EQ(chosen, QStringList{u"b"_s});
    EXPECT_EQ(plain, 1);
    EXPECT_TRUE(vq::TakeShownMessageBoxes().isEmpty());

    spin.setValue(-1);
    auto boxes = vq::TakeShownMessageBoxes();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].text, u"负数不行"_s);
    EXPECT_EQ(boxes[0].icon, QMessageBox::Critical);

    // a dialog's command fails inside the dialog's event loop: the box,
    // and the dialog goes on until the user closes it
    QDialog dialog;
    auto *failing = new QPushButton(&dialog);
    QObject::connect(failing, &QPushButton::clicked, &dialog,
                     ShowingErrors([] { throw std::runtime_error("文件损坏"); }));
    bool openAfterwards = false;
    QTimer::singleShot(0, &dialog, [&] {
        failing->click();
        openAfterwards = dialog.isVisible();
        dialog.reject();
    });
    EXPECT_EQ(dialog.exec(), QDialog::Rejected);
    EXPECT_TRUE(openAfterwards);
    boxes = vq::TakeShownMessageBoxes();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].text, u"文件损坏"_s);
}

TEST_F(UiBaseTest, OpenHelpersHandTheirAddressToTheShell)
{
    bool viewer = true;
    vq::test::OutsideStartRecorder outside([&](const vq::platform::OutsideStart &) { return viewer; });
    AppPath = folder.path();
    QFile f(folder.file(u"报表.html"_s));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();

    OpenWithExplorer(u"http://127.0.0.1/register"_s);
    OpenDocument(folder.file(u"报表.html"_s));
    OpenDocument(u"http://127.0.0.1/pay"_s);
    // a missing manual is not handed on: the caller says so
    EXPECT_FALSE(OpenHelpFile(u"用户手册.chm"_s));
    QFile manual(folder.file(u"用户手册.chm"_s));
    ASSERT_TRUE(manual.open(QIODevice::WriteOnly));
    manual.close();
    EXPECT_TRUE(OpenHelpFile(u"用户手册.chm"_s));
    viewer = false;
    EXPECT_FALSE(OpenHelpFile(u"用户手册.chm"_s));

    const QList<QUrl> opened = outside.takeAddresses();
    ASSERT_EQ(opened.size(), 5);
    EXPECT_EQ(opened[0], QUrl(u"http://127.0.0.1/register"_s));
    EXPECT_EQ(opened[1], QUrl::fromLocalFile(folder.file(u"报表.html"_s)));
    EXPECT_EQ(opened[2], QUrl(u"http://127.0.0.1/pay"_s));
    EXPECT_EQ(opened[3], QUrl::fromLocalFile(folder.file(u"用户手册.chm"_s)));
    EXPECT_EQ(opened[4], opened[3]); // tried, no viewer took it
}

TEST_F(UiBaseTest, FileDialogsTakeQueuedNames)
{
    vq::PushFileDialogAnswer(u"/tmp/a.xls"_s);
    EXPECT_EQ(vq::GetOpenFileName(nullptr, u"打开"_s), u"/tmp/a.xls"_s);
    EXPECT_EQ(vq::GetSaveFileName(nullptr, u"保存"_s), QString()); // headless, unanswered
}

// Filters written with ';' between the patterns, as the program's dialogs
// name them, reach the dialog as Qt reads them, and the dialog then lists the
// files they name and no others.
TEST_F(UiBaseTest, FileFiltersReachTheDialogAsItListsThem)
{
    for (const char *name : {"a.xls", "b.xlsx", "c.csv", "d.txt", "e.doc", "f.tms", "g.bak", "h.XLS"}) {
        QFile f(folder.file(QString::fromUtf8(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    ASSERT_TRUE(QDir(folder.path()).mkpath(u"子目录"_s));
    const struct
    {
        QString given;
        QString dialog;
        QStringList listed;
    } cases[] = {
        {u"EXCEL文件(*.xls;*.xlsx;*.csv;*.txt)|*.xls;*.xlsx;*.csv;*.txt"_s, u"EXCEL文件(*.xls *.xlsx *.csv *.txt)"_s,
         {u"a.xls"_s, u"b.xlsx"_s, u"c.csv"_s, u"d.txt"_s, u"h.XLS"_s}},
        // the description alone, as a half-translated filter had it
        {u"EXCEL文件(*.xls;*.xlsx;*.csv;*.txt)"_s, u"EXCEL文件(*.xls *.xlsx *.csv *.txt)"_s,
         {u"a.xls"_s, u"b.xlsx"_s, u"c.csv"_s, u"d.txt"_s, u"h.XLS"_s}},
        {u"Excel文件(*.xls;*.xlsx)|*.xls;*.xlsx"_s, u"Excel文件(*.xls *.xlsx)"_s,
         {u"a.xls"_s, u"b.xlsx"_s, u"h.XLS"_s}},
        {u"(*.tms)|*.tms"_s, u"(*.tms)"_s, {u"f.tms"_s}},
        {u"数据备份文件(*.bak)|*.bak"_s, u"数据备份文件(*.bak)"_s, {u"g.bak"_s}},
        {u"任意文件(*.*)|*.*"_s, u"任意文件(*.*)"_s,
         {u"a.xls"_s, u"b.xlsx"_s, u"c.csv"_s, u"d.txt"_s, u"e.doc"_s, u"f.tms"_s, u"g.bak"_s, u"h.XLS"_s}},
        // the pattern part decides when it differs from the description
        {u"表格|*.csv"_s, u"表格(*.csv)"_s, {u"c.csv"_s}},
        // several pairs: the first is what the dialog shows first
        {u"HTML文件(*.htm;*.html)|*.htm;*.html|Excel文件(*.xls)|*.xls"_s, u"HTML文件(*.htm *.html);;Excel文件(*.xls)"_s,
         {}},
        // already in the dialog's form: unchanged
        {u"HTML文件(*.htm *.html);;文本文件(*.txt)"_s, u"HTML文件(*.htm *.html);;文本文件(*.txt)"_s, {}},
        {u"图片 (*.jpg *.jpeg *.gif *.bmp)"_s, u"图片 (*.jpg *.jpeg *.gif *.bmp)"_s, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.given.toStdString());
        EXPECT_EQ(vq::QtFileFilter(c.given), c.dialog);
        EXPECT_EQ(vq::test::FilesListedByFileDialog(vq::QtFileFilter(c.given), folder.path()), c.listed);
        vq::TakeShownFileDialogs();
        vq::PushFileDialogAnswer(folder.file(u"a.xls"_s));
        vq::GetOpenFileName(nullptr, u"打开"_s, folder.path(), c.given);
        const auto shown = vq::TakeShownFileDialogs();
        ASSERT_EQ(shown.size(), 1);
        EXPECT_EQ(shown[0].caption, u"打开"_s);
        EXPECT_EQ(shown[0].filter, c.dialog);
    }
}

// The open and save dialogs, really shown, list their files in Chinese
// whatever the locale (the tests run under the system's "C" one; the
// program's default set to English here too): sizes, types and dates in
// Chinese forms under Chinese column titles; the chosen file comes back.
TEST_F(UiBaseTest, FileDialogsListInChineseWhateverTheLocale)
{
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const auto restore = qScopeGuard([&] {
        QLocale::setDefault(before);
        vq::SetFileDialogWatcher({});
    });
    const QDateTime written(QDate(2026, 12, 14), QTime(12, 21, 3));
    for (const auto &[name, size] : {std::pair{u"通知.txt"_s, 293}, std::pair{u"名单.xls"_s, 1536},
                                     std::pair{u"README"_s, 3 * 1024 * 1024}}) {
        QFile f(folder.file(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(size, 'x'));
        ASSERT_TRUE(f.flush());
        ASSERT_TRUE(f.setFileTime(written, QFileDevice::FileModificationTime));
    }
    ASSERT_TRUE(QDir(folder.path()).mkpath(u"备份"_s));
    QStringList rows, titles, cut;
    vq::SetFileDialogWatcher([&](QFileDialog &dialog) {
        auto *view = dialog.findChild<QTreeView *>(u"treeView"_s);
        if (!view) {
            dialog.reject();
            return;
        }
        QAbstractItemModel *model = view->model();
        vq::test::waitUntil([&] { return model->rowCount(view->rootIndex()) == 4; });
        for (int c = 0; c < 4; ++c)
            titles.append(model->headerData(c, Qt::Horizontal).toString());
        // the size, type and date read whole: no column narrower than its words
        const auto fits = [&] {
            for (int c = 1; c < 4; ++c)
                for (int r = 0; r < model->rowCount(view->rootIndex()); ++r) {
                    const QString cell = model->index(r, c, view->rootIndex()).data().toString();
                    if (view->header()->sectionSize(c) < view->fontMetrics().horizontalAdvance(cell) + 6)
                        cut.append(cell);
                }
            return cut.isEmpty();
        };
        vq::test::waitUntil([&] {
            cut.clear();
            return fits();
        });
        for (int r = 0; r < model->rowCount(view->rootIndex()); ++r) {
            QStringList cells;
            for (int c = 0; c < 4; ++c)
                cells.append(model->index(r, c, view->rootIndex()).data().toString());
            if (cells[2] == u"文件夹"_s)
                cells[3] = u"…"_s; // a folder's time is the test's own
            rows.append(cells.join(u'|'));
        }
        // typed into the name box, then 打开 (保存)
        dialog.findChild<QLineEdit *>(u"fileNameEdit"_s)->setText(u"名单.xls"_s);
        static_cast<QDialog &>(dialog).accept(); // accept() is protected in QFileDialog
    });
    EXPECT_EQ(vq::GetOpenFileName(nullptr, u"打开"_s, folder.path(), u"任意文件(*)|*"_s),
              folder.file(u"名单.xls"_s));
    rows.sort();
    EXPECT_TRUE(cut.isEmpty()) << cut.join(u" | "_s).toStdString();
    EXPECT_EQ(titles, (QStringList{u"名称"_s, u"大小"_s, u"类型"_s, u"修改日期"_s}));
    EXPECT_EQ(rows, (QStringList{u"README|3.0 MB|文件|2026/12/14 12:21"_s, u"名单.xls|1.5 KB|XLS 文件|2026/12/14 12:21"_s,
                                 u"备份||文件夹|…"_s, u"通知.txt|293 字节|TXT 文件|2026/12/14 12:21"_s}));
    vq::SetFileDialogWatcher([&](QFileDialog &dialog) {
        titles = QStringList{dialog.windowTitle()};
        // typed into the name box, then 打开 (保存)
        dialog.findChild<QLineEdit *>(u"fileNameEdit"_s)->setText(u"新名单.xls"_s);
        static_cast<QDialog &>(dialog).accept(); // accept() is protected in QFileDialog
    });
    EXPECT_EQ(vq::GetSaveFileName(nullptr, u"保存"_s, folder.path(), u"任意文件(*)|*"_s),
              folder.file(u"新名单.xls"_s));
    EXPECT_EQ(titles, QStringList{u"保存"_s});
}

TEST_F(UiBaseTest, CreateDialogHoldsTheControlAboveOkCancel)
{
    auto *edit = new QLineEdit;
    std::unique_ptr<QDialog> dialog(TVqUIHelper::CreateDialog(u"输入"_s, edit));
    EXPECT_EQ(dialog->windowTitle(), u"输入"_s);
    EXPECT_EQ(dialog->size(), QSize(400, 300));
    EXPECT_EQ(edit->parentWidget(), dialog.get());
    EXPECT_EQ(dialog->palette().color(QPalette::Window), QColor(214, 221, 247));
    auto *ok = dialog->findChild<QPushButton *>(u"OKButton"_s);
    auto *cancel = dialog->findChild<QPushButton *>(u"CancelButton"_s);
    ASSERT_TRUE(ok && cancel);
    EXPECT_EQ(ok->text(), u"确定"_s);
    EXPECT_EQ(cancel->text(), u"取消"_s);
    EXPECT_EQ(ok->size(), QSize(60, 26));

    QTimer::singleShot(0, ok, &QPushButton::click);
    EXPECT_EQ(dialog->exec(), QDialog::Accepted);
    QTimer::singleShot(0, cancel, &QPushButton::click);
    EXPECT_EQ(dialog->exec(), QDialog::Rejected);
}

TEST_F(UiBaseTest, ClearWinControlReachesNestedInputs)
{
    QWidget panel;
    auto *layout = new QVBoxLayout(&panel);
    auto *group = new QGroupBox(u"组"_s);
    auto *inner = new QLineEdit(u"inner"_s, group);
    auto *outer = new QLineEdit(u"outer"_s);
    auto *memo = new QPlainTextEdit(u"memo"_s);
    auto *combo = new QComboBox;
    combo->setEditable(true);
    combo->addItems({u"a"_s, u"b"_s});
    combo->setEditText(u"typed"_s);
    auto *list = new QListWidget;
    list->addItems({u"x"_s, u"y"_s});
    auto *spin = new QSpinBox;
    spin->setValue(5);
    auto *values = new QTableWidget(2, 2);
    values->setProperty("nameValueList", true);
    for (int r = 0; r < 2; ++r) {
        values->setItem(r, 0, new QTableWidgetItem(u"name%1"_s.arg(r)));
        values->setItem(r, 1, new QTableWidgetItem(u"value%1"_s.arg(r)));
    }
    for (QWidget *w : {static_cast<QWidget *>(group), static_cast<QWidget *>(outer), static_cast<QWidget *>(memo),
                       static_cast<QWidget *>(combo), static_cast<QWidget *>(list), static_cast<QWidget *>(spin),
                       static_cast<QWidget *>(values)})
        layout->addWidget(w);

    TVqUIHelper::ClearWinControl(&panel);
    EXPECT_EQ(inner->text(), QString());
    EXPECT_EQ(outer->text(), QString());
    EXPECT_EQ(memo->toPlainText(), QString());
    EXPECT_EQ(combo->currentText(), QString());
    EXPECT_EQ(combo->count(), 2);
    EXPECT_EQ(list->count(), 0);
    EXPECT_EQ(spin->value(), 5); // not an edit of its own
    EXPECT_EQ(values->item(1, 0)->text(), u"name1"_s);
    EXPECT_EQ(values->item(1, 1)->text(), QString());
}

TEST_F(UiBaseTest, SetBtnImageNeedsAnExistingFile)
{
    QPushButton button(u"发送"_s);
    TVqUIHelper::SetBtnImage(&button, folder.file(u"missing.bmp"_s));
    EXPECT_EQ(button.text(), u"发送"_s);

    QImage img(20, 10, QImage::Format_RGB32);
    img.fill(Qt::green);
    ASSERT_TRUE(img.save(folder.file(u"send.bmp"_s), "BMP"));
    TVqUIHelper::SetBtnImage(&button, folder.file(u"send.bmp"_s));
    EXPECT_EQ(button.text(), QString());
    EXPECT_FALSE(button.icon().isNull());
    EXPECT_EQ(button.iconSize(), QSize(20, 10));
}

} // namespace

TEST(UiClock, ManualClockFiresDueTimersInOrderAndOnlyThose)
{
    vq::SetManualClock(true);
    QStringList fired;
    std::unique_ptr<vq::TUITimer> chained;
    vq::TUITimer late([&] { fired << u"late"_s; });
    vq::TUITimer early([&] {
        fired << u"early"_s;
        chained->Start(100); // started while the clock moves: due within the same advance
    });
    chained = std::make_unique<vq::TUITimer>([&] { fired << u"chained"_s; });
    const qint64 start = vq::ClockMSecs();
    late.Start(5000);
    early.Start(1000);
    vq::AdvanceClock(999);
    EXPECT_TRUE(fired.isEmpty());
    EXPECT_EQ(early.RemainingMsecs(), 1);
    vq::AdvanceClock(200);
    EXPECT_EQ(fired, (QStringList{u"early"_s, u"chained"_s}));
    EXPECT_EQ(vq::ClockMSecs() - start, 1199);
    late.Stop();
    vq::AdvanceClock(10000);
    EXPECT_EQ(fired.size(), 2);
    EXPECT_FALSE(late.IsActive());
    vq::SetManualClock(false);
}

// The dates move on by the whole of what the clock advanced, the timers it
// fired on the way included, and a timer's handler sees the date of its own
// moment.
TEST(UiClock, TheDateMovesWithTheManualClock)
{
    vq::SetManualClock(true);
    const QDateTime before = QDateTime::currentDateTime();
    qint64 movedWhenFired = -1;
    vq::TUITimer timer([&] { movedWhenFired = before.msecsTo(vq::CurrentDateTime()); });
    timer.Start(3600 * 1000);
    vq::AdvanceClock(24 * 3600 * 1000);
    const qint64 moved = before.msecsTo(vq::CurrentDateTime());
    const QDateTime after = QDateTime::currentDateTime();
    // The computer's own clock went on meanwhile, by a little.
    const qint64 slack = before.msecsTo(after);
    EXPECT_GE(moved, 24 * 3600 * 1000);
    EXPECT_LE(moved, 24 * 3600 * 1000 + slack);
    EXPECT_GE(movedWhenFired, 3600 * 1000);
    EXPECT_LE(movedWhenFired, 3600 * 1000 + slack);
    vq::SetManualClock(false);
    EXPECT_LE(QDateTime::currentDateTime().msecsTo(vq::CurrentDateTime()), 0);
}

TEST(UiClock, RealClockFiresThroughTheEventLoop)
{
    bool fired = false;
    vq::TUITimer timer([&] { fired = true; });
    timer.Start(1);
    EXPECT_TRUE(timer.IsActive());
    QElapsedTimer waited;
    waited.start();
    while (!fired && waited.elapsed() < vq::test::WaitCeilingMs)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    EXPECT_TRUE(fired);
    EXPECT_FALSE(timer.IsActive());
    EXPECT_EQ(timer.RemainingMsecs(), 0);
}
