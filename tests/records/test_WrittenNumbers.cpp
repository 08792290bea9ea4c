// SPDX-License-Identifier: GPL-3.0-or-later
// One table of numbers as people write them ("+86 138 0000 0002",
// "138-0000-0008", "8613800000004", "１３８…", "(020)77596132",
// "139111100049"…), taken into the program by every road a number has, each
// through its real window: the contact import, the SMS page's box typed into
// and pasted into, its "粘贴", a file loaded onto it (UTF-8 or GBK), a group
// of the address book dropped on it, the number column of the one-to-one
// sheet dialog and of the sheet sender, the inbox's reply to its senders,
// the address book's "载入号码" into a group and the import chooser's
// "任意格式的文件" (a file in UTF-8, with or without its byte-order mark, or
// GBK), and a workbook of the same lines on the file roads. Every road takes the same numbers, as the same digits, and names
// every writing with a digit that is no mobile number; the roads of a free
// text also take the lines of several writings, each of their numbers.
#include "../compose/SmsPageFixture.h"

#include "Gbk.h"
#include "SmsSenderPrivate.h"
#include "StringTree.h"
#include "TestFiles.h"
#include "WrittenNumbers.h"
#include "db_Access.h"
#include "ui_Base.h"
#include "ReceiveHistory.h"
#include "SmsPageServices.h"
#include "ui_CardImpDlg.h"
#include "ui_CardListBrowser.h"
#include "ui_ImpSelect.h"
#include "ui_ErrorPhoneForm.h"
#include "ui_FormExcel.h"
#include "ui_Onetoone.h"
#include "ui_SmsSender.h"
#include "ut_Base.h"
#include "ut_Consts.h"
#include "ut_Info.h"
#include "InboxFixture.h"
#include "Named.h"

#include <QApplication>
#include <QClipboard>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QAction>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <xlsxwriter.h>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using vq::test::named;
using namespace vq;
using namespace vq::test;

namespace {

enum class Road {
    Import, Typed, PastedIntoTheBox, Pasted, File, AnsiFile, GroupDropped, SheetDialog, SheetSender, InboxReply,
    BookFile, BookAnsiFile, ChooserFile, WorkbookFile, BookWorkbook, ChooserWorkbook
};

struct RoadCase
{
    const char *name;
    Road road;
    // Whether every refused writing is named, or only those holding digits
    // (a file or the clipboard holds words as well).
    bool namesEveryRefusal;
    // A free text: the lines of several writings go this road too.
    bool freeText;
};

const RoadCase Roads[] = {
    {"Import", Road::Import, true, false},
    {"Typed", Road::Typed, true, false},
    {"PastedIntoTheBox", Road::PastedIntoTheBox, true, true},
    {"Pasted", Road::Pasted, false, true},
    {"File", Road::File, false, true},
    {"AnsiFile", Road::AnsiFile, false, true},
    {"GroupDropped", Road::GroupDropped, true, false},
    {"SheetDialog", Road::SheetDialog, true, false},
    {"SheetSender", Road::SheetSender, true, false},
    {"InboxReply", Road::InboxReply, true, false},
    {"BookFile", Road::BookFile, false, true},
    {"BookAnsiFile", Road::BookAnsiFile, false, true},
    {"ChooserFile", Road::ChooserFile, false, true},
    {"WorkbookFile", Road::WorkbookFile, false, true},
    {"BookWorkbook", Road::BookWorkbook, false, true},
    {"ChooserWorkbook", Road::ChooserWorkbook, false, true},
};

void PrintTo(const RoadCase &c, std::ostream *os)
{
    *os << c.name;
}

// What a road took: the numbers, and the writings it named as refused.
struct Taken
{
    QStringList numbers;
    QStringList named;
};

QStringList Sorted(QStringList list)
{
    list.sort();
    return list;
}

QStringList WrittenForms()
{
    QStringList out;
    for (const WrittenNumber &f : WrittenNumbers())
        out.append(f.written);
    return out;
}

// The table and the lines of several writings, one a line: a free text.
QString FreeText()
{
    QStringList lines = WrittenForms();
    for (const WrittenLine &l : WrittenLines())
        lines.append(l.written);
    return lines.join(u"\r\n"_s);
}

// A file of the free text in UTF-8 (with its byte-order mark or without),
// in the Chinese code page, or a workbook holding one writing a row.
enum class Encoding { Utf8, Utf8Bom, Gbk, Workbook };
QByteArray Encoded(const QString &text, Encoding encoding)
{
    switch (encoding) {
    case Encoding::Utf8: return text.toUtf8();
    case Encoding::Utf8Bom: return "\xEF\xBB\xBF" + text.toUtf8();
    case Encoding::Gbk: return gbk::encode(text);
    case Encoding::Workbook: break;
    }
    return {};
}

// The writings a message names: the one of "“…”不是手机号码…", or the quoted
// entries on the lines below the first of a left-out message, one to a line
// with why ("“1380000001”(只有10位数字,…)"), up to a line that introduces
// something else.
QStringList NamedIn(const QList<ShownMessageBox> &boxes)
{
    QStringList named;
    auto unquote = [](QString s) {
        if (s.endsWith(u"等"_s))
            s.chop(1);
        return s.remove(u"“"_s).remove(u"”"_s);
    };
    for (const ShownMessageBox &b : boxes) {
        if (b.text.contains(u"”不是手机号码"_s)) {
            named.append(unquote(b.text.section(u"”不是手机号码"_s, 0, 0)));
            continue;
        }
        const QStringList lines = b.text.split(u'\n');
        for (qsizetype i = 1; i < lines.size() && lines.at(i).startsWith(u"“"_s); ++i) {
            const qsizetype why = lines.at(i).lastIndexOf(u"”("_s);
            EXPECT_TRUE(why > 0 && unquote(lines.at(i)).endsWith(u')')) << "named with why: " << lines.at(i).toStdString();
            named.append(unquote(lines.at(i).left(why)));
        }
    }
    return named;
}

void WriteWorkbook(const QString &path, const QList<QStringList> &rows)
{
    lxw_workbook *book = workbook_new(path.toUtf8().constData());
    ASSERT_NE(book, nullptr);
    lxw_worksheet *sheet = workbook_add_worksheet(book, "客户");
    for (int r = 0; r < rows.size(); ++r)
        for (int c = 0; c < rows[r].size(); ++c)
            worksheet_write_string(sheet, lxw_row_t(r), lxw_col_t(c), rows[r][c].toUtf8().constData(), nullptr);
    ASSERT_EQ(workbook_close(book), LXW_NO_ERROR);
}

// The free text as a file of the folder: "号码.txt", or "号码.xlsx" with one
// line of it a row.
QString FreeTextFile(const QString &folder, Encoding encoding)
{
    if (encoding != Encoding::Workbook) {
        const QString path = folder + u"号码.txt"_s;
        writeFile(path, Encoded(FreeText(), encoding));
        return path;
    }
    const QString path = folder + u"号码.xlsx"_s;
    QList<QStringList> rows;
    for (const QString &line : FreeText().split(u"\r\n"_s))
        rows.append({line});
    WriteWorkbook(path, rows);
    return path;
}

class WrittenNumbersTest : public SmsPageTest, public ::testing::WithParamInterface<RoadCase>
{
protected:
    QStringList receivers() const { return section(SSmsMobiles); }
    static std::unique_ptr<db::TDBDatabaseAccess> data()
    {
        return db::TVqDBHelper::Instance()->Data()->CreateDatabaseAccess();
    }
    // Waits for a scan of the page to end.
    void scanned()
    {
        ASSERT_TRUE(waitUntil([&] { return !named<QLabel>(page, "p_Stats")->isVisibleTo(page.get()); }));
    }

    Taken import();
    Taken typed();
    Taken pastedIntoTheBox();
    Taken pasted();
    Taken file(Encoding encoding);
    Taken groupDropped();
    Taken sheetDialog();
    Taken sheetSender();
    Taken inboxReply();
    Taken bookFile(Encoding encoding);
    Taken chooserFile(Encoding encoding);
    // The contacts of a group, as stored.
    QStringList numbersIn(const QString &group)
    {
        QStringList stored;
        data()->ReadColumns(u"select 手机号码 from 名片信息表 where 类别 = "_s + compose::SqlQuoted(group), {&stored});
        return stored;
    }
};

// The contact import of a CSV whose number column holds the table: the
// numbers stored as read, what is none offered as "异常号码" and kept.
Taken WrittenNumbersTest::import()
{
    QString text = u"手机号码,姓名\r\n"_s;
    int i = 0;
    for (const QString &w : WrittenForms())
        text += w + u",客户"_s + QString::number(++i) + u"\r\n"_s;
    const QString file = folder.path() + u"通讯录.csv"_s;
    writeFile(file, gbk::encode(text));

    TVqCardImpDlg dlg;
    PushFileDialogAnswer(file);
    named<QPushButton>(&dlg, "b_BrowseFile")->click();
    EXPECT_TRUE(waitUntil([&] { return !dlg.Reading(); }));
    dlg.GroupSelector->setCurrentText(u"导入"_s);
    Taken taken;
    bool reviewed = false;
    QTimer review;
    QObject::connect(&review, &QTimer::timeout, &review, [&] {
        auto *form = qobject_cast<TErrorPhoneForm *>(QApplication::activeModalWidget());
        if (!form)
            return;
        review.stop();
        reviewed = true;
        for (const QString &line : named<QPlainTextEdit>(form, "Memo1")->toPlainText().split(u'\n'))
            taken.named.append(line.mid(1, line.size() - 2)); // unquoted
        named<QPushButton>(form, "btnSave")->click();
    });
    review.start(10);
    named<QPushButton>(&dlg, "b_Start")->click();
    EXPECT_TRUE(waitUntil([&] { return dlg.result() == QDialog::Accepted && !dlg.Importing(); }));
    EXPECT_TRUE(reviewed);
    QStringList stored;
    data()->ReadColumns(u"select 手机号码 from 名片信息表 where 类别 = '导入' order by 记录编号"_s, {&stored});
    for (const QString &s : std::as_const(stored))
        if (!taken.named.contains(s))
            taken.numbers.append(s);
    // one summary with the true counts
    const auto boxes = TakeShownMessageBoxes();
    EXPECT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes.value(0).text, u"导入完毕, 共%1条数据被导入\n%2个异常号码已保留"_s.arg(WrittenForms().size())
                                       .arg(UnreadableForms().size()));
    return taken;
}

// Each writing typed into "在此输入新号码" key by key and ended with Enter.
Taken WrittenNumbersTest::typed()
{
    newPage();
    auto *box = named<QComboBox>(page, "cb_NewReceiver");
    box->setFocus();
    for (const QString &w : WrittenForms()) {
        // key by key; what an input method gives (full-width forms) as it
        // commits them, character by character
        for (QChar c : w) {
            if (c.unicode() < 0x80) {
                QTest::keyClicks(box, QString(c));
            } else {
                QInputMethodEvent commit;
                commit.setCommitString(QString(c));
                QApplication::sendEvent(box->lineEdit(), &commit);
            }
        }
        QTest::keyClick(box, Qt::Key_Return);
        box->lineEdit()->clear();
    }
    return {receivers(), NamedIn(TakeShownMessageBoxes())};
}

// The whole table, one writing a line, pasted into the box.
Taken WrittenNumbersTest::pastedIntoTheBox()
{
    newPage();
    QApplication::clipboard()->setText(FreeText());
    named<QComboBox>(page, "cb_NewReceiver")->setFocus();
    QTest::keySequence(named<QComboBox>(page, "cb_NewReceiver")->lineEdit(), QKeySequence::Paste);
    EXPECT_TRUE(named<QComboBox>(page, "cb_NewReceiver")->currentText().isEmpty());
    scanned();
    return {receivers(), NamedIn(TakeShownMessageBoxes())};
}

// The same through the receivers' "粘贴".
Taken WrittenNumbersTest::pasted()
{
    newPage();
    QApplication::clipboard()->setText(FreeText());
    named<QAction>(page, "N8")->trigger();
    scanned();
    return {receivers(), NamedIn(TakeShownMessageBoxes())};
}

// A text file of the table loaded with "载入号码", in UTF-8 or in the
// Chinese code page.
Taken WrittenNumbersTest::file(Encoding encoding)
{
    newPage();
    const QString path = FreeTextFile(folder.path(), encoding);
    PushFileDialogAnswer(path);
    named<QPushButton>(page, "b_Load")->click();
    scanned();
    return {receivers(), NamedIn(TakeShownMessageBoxes())};
}

// A group of contacts whose numbers are the table, dropped on the page.
Taken WrittenNumbersTest::groupDropped()
{
    auto db = data();
    int i = 0;
    for (const QString &w : WrittenForms())
        db->ExecuteNonQuery(u"insert into 名片信息表(姓名, 手机号码, 类别) values('客户%1', %2, '客户')"_s.arg(++i).arg(
            compose::SqlQuoted(w)));
    newPage();
    QTreeWidget groups;
    auto *group = new QTreeWidgetItem(&groups, {u"客户[18]"_s});
    group->setData(0, Qt::UserRole, u"客户"_s);
    groups.setCurrentItem(group);
    TDropEffect effect{Qt::CopyAction};
    page->rcvtree->OnDragDrop(page->rcvtree, &groups, nullptr, {}, {}, {}, effect, dmOnNode);
    return {receivers(), NamedIn(TakeShownMessageBoxes())};
}

// The one-to-one sheet dialog with the table as its number column.
Taken WrittenNumbersTest::sheetDialog()
{
    QList<QStringList> rows;
    for (const QString &w : WrittenForms())
        rows.append({w, u"客户"_s});
    const QString book = folder.path() + u"客户.xlsx"_s;
    WriteWorkbook(book, rows);
    newPage();
    named<QRadioButton>(page, "rb_OneToOne")->setChecked(true);
    auto previous = compose::SetDialogRunner([&](QDialog &d) {
        auto *dialog = dynamic_cast<Tonetoone *>(&d);
        EXPECT_NE(dialog, nullptr);
        if (!dialog)
            return int(QDialog::Rejected);
        dialog->show();
        PushFileDialogAnswer(book);
        named<QPushButton>(dialog, "b_BrowseFile")->click();
        EXPECT_TRUE(waitUntil([&] { return !dialog->Reading(); }));
        named<QComboBox>(dialog, "cb_phone")->setCurrentText(u"F1"_s);
        named<QPushButton>(dialog, "btnok")->click();
        return d.result();
    });
    named<QAction>(page, "mi_onetoone")->trigger();
    compose::SetDialogRunner(previous);
    return {receivers(), NamedIn(TakeShownMessageBoxes())};
}

// The sheet sender with the table as its number column, sent: what the
// service gets, and the rows marked as wrong numbers.
Taken WrittenNumbersTest::sheetSender()
{
    QStringList lines;
    for (const QString &w : WrittenForms())
        lines.append(w + u",您好"_s);
    QDir().mkpath(folder.path() + u"src"_s);
    const QString path = folder.path() + u"src/客户.csv"_s;
    writeFile(path, lines.join(u"\r\n"_s).toUtf8());
    TVqFormExcel form;
    form.show();
    PushFileDialogAnswer(path);
    named<QPushButton>(&form, "b_Select")->click();
    EXPECT_TRUE(waitUntil([&] { return !form.Reading(); }));
    named<QComboBox>(&form, "cb_ColumnMobiles")->setCurrentText(u"F1"_s);
    named<QComboBox>(&form, "cb_ColumConents")->setCurrentText(u"F2"_s);
    QStringList marked;
    for (qsizetype i = 0; i < form.SrcResult().size(); ++i)
        if (form.SrcResult().at(i) != u"√"_s)
            marked.append(form.SrcMobiles().value(i));
    TakeShownMessageBoxes();
    PushMessageBoxAnswer(QMessageBox::No);
    named<QPushButton>(&form, "b_Send")->click();
    EXPECT_TRUE(waitUntil([&] { return named<QPushButton>(&form, "b_Send")->isEnabled() && !form.Sending(); }));
    Taken taken;
    for (const FakeSentMessage &m : service.sentMessages())
        taken.numbers.append(m.mobile);
    // the rows the end box names as not sent ("…没有发送:第3、7行", by
    // their 序号 in the preview, the sheet's first row 1), by their writing
    for (const ShownMessageBox &b : TakeShownMessageBoxes()) {
        for (const QString &line : b.text.split(u"\r\r"_s)) {
            if (!line.contains(u"没有发送"_s))
                continue;
            const QString rows = line.section(u":第"_s, 1).section(u'行', 0, 0);
            for (const QString &row : rows.split(u"、"_s))
                taken.named.append(WrittenForms().value(row.toInt() - 1, row));
        }
    }
    EXPECT_EQ(Sorted(marked), Sorted(taken.named)) << "the preview marks the rows the end box names";
    return taken;
}

// Messages received from the table's senders, every one checked and
// answered with "回复选中用户": the receivers the page gets.
Taken WrittenNumbersTest::inboxReply()
{
    // the page takes the reply as the program's SMS page does
    struct ReplyToPage : ISmsSenderPage
    {
        TVqSmsSender *page = nullptr;
        bool FillOneToOneReSend(const QStringList &, const QStringList &, const QStringList &) override { return false; }
        bool AddReplyReceivers(const QStringList &numbers, const QStringList &names) override
        {
            page->AddReplyReceivers(numbers, names);
            return true;
        }
    } reply;
    reply.page = &newPage();
    SetVqSmsSenderPage(&reply);
    auto logs = db::TVqDBHelper::Instance()->Logs()->CreateDatabaseAccess();
    int i = 0;
    for (const QString &w : WrittenForms())
        logs->ExecuteNonQuery(u"insert into 短信接收表(手机号码, 机主姓名, 接收内容, 接收时间, 是否已阅) "
                              "values(%1, '客户%2', '好的', '2024-03-01 12:00:00', '0')"_s.arg(compose::SqlQuoted(w))
                                  .arg(++i));
    QDialog holder;
    TVqReceiveListBrowser *inbox = InboxOfDay(holder, QDate(2024, 3, 1));
    if (!inbox) {
        ADD_FAILURE() << "the inbox did not load";
        return {};
    }
    EXPECT_EQ(inbox->RowCount(), WrittenForms().size());
    named<QCheckBox>(inbox, "cb_SelectAll")->click();
    named<QPushButton>(inbox, "r_Send")->click();
    SetVqSmsSenderPage(nullptr);
    EXPECT_EQ(holder.result(), int(QDialog::Accepted));
    return {receivers(), NamedIn(TakeShownMessageBoxes())};
}

// A file of the free text loaded into the group "客户" with the address
// book's group menu "载入号码": the numbers stored, and what the end message
// names.
Taken WrittenNumbersTest::bookFile(Encoding encoding)
{
    data()->ExecuteNonQuery(u"insert into 常量信息表(隶属目录, 常量取值) values('类别', '客户')"_s);
    const QString path = FreeTextFile(folder.path(), encoding);
    TVqCardListBrowser book;
    book.GroupTree()->Load();
    EXPECT_TRUE(book.GroupTree()->SelectPath(u"客户"_s));
    TakeShownMessageBoxes();
    auto *load = named<QAction>(&book, "mi_LoadAnyFile");
    PushFileDialogAnswer(path);
    load->trigger();
    EXPECT_TRUE(waitUntil([&] { return load->isEnabled() && RunningWorkers() == 0; }));
    const auto boxes = TakeShownMessageBoxes();
    EXPECT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes.value(0).text.startsWith(u"已载入%1个号码,"_s.arg(numbersIn(u"客户"_s).size())))
        << boxes.value(0).text.toStdString();
    return {numbersIn(u"客户"_s), NamedIn(boxes)};
}

// The same file through the import chooser's "任意格式的文件" into "客户".
Taken WrittenNumbersTest::chooserFile(Encoding encoding)
{
    const QString path = FreeTextFile(folder.path(), encoding);
    TVqImpSelect chooser;
    named<QRadioButton>(&chooser, "rb_Ang")->click();
    named<QComboBox>(&chooser, "GroupSelector")->setEditText(u"客户"_s);
    TakeShownMessageBoxes();
    PushFileDialogAnswer(path);
    named<QPushButton>(&chooser, "b_Imp")->click();
    EXPECT_TRUE(waitUntil([&] { return !chooser.Importing(); }));
    QCoreApplication::processEvents();
    const auto boxes = TakeShownMessageBoxes();
    EXPECT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes.value(0).text.startsWith(u"已载入%1个号码,"_s.arg(numbersIn(u"客户"_s).size())))
        << boxes.value(0).text.toStdString();
    return {numbersIn(u"客户"_s), NamedIn(boxes)};
}

TEST_P(WrittenNumbersTest, EveryRoadReadsAWrittenNumberAlike)
{
    const RoadCase &c = GetParam();
    Taken taken;
    switch (c.road) {
    case Road::Import: taken = import(); break;
    case Road::Typed: taken = typed(); break;
    case Road::PastedIntoTheBox: taken = pastedIntoTheBox(); break;
    case Road::Pasted: taken = pasted(); break;
    case Road::File: taken = file(Encoding::Utf8); break;
    case Road::AnsiFile: taken = file(Encoding::Gbk); break;
    case Road::WorkbookFile: taken = file(Encoding::Workbook); break;
    case Road::GroupDropped: taken = groupDropped(); break;
    case Road::SheetDialog: taken = sheetDialog(); break;
    case Road::SheetSender: taken = sheetSender(); break;
    case Road::InboxReply: taken = inboxReply(); break;
    case Road::BookFile: taken = bookFile(Encoding::Utf8); break;
    case Road::BookAnsiFile: taken = bookFile(Encoding::Gbk); break;
    case Road::ChooserFile: taken = chooserFile(Encoding::Utf8Bom); break;
    case Road::BookWorkbook: taken = bookFile(Encoding::Workbook); break;
    case Road::ChooserWorkbook: taken = chooserFile(Encoding::Workbook); break;
    }
    // each readable writing as its eleven digits, once; nothing else
    QStringList numbers = ReadableNumbers();
    QStringList refused;
    for (const QString &w : UnreadableForms())
        if (c.namesEveryRefusal || HoldsDigits(w))
            refused.append(w);
    if (c.freeText) {
        for (const WrittenLine &l : WrittenLines()) {
            numbers += l.reads;
            refused += l.refused;
        }
    }
    EXPECT_EQ(Sorted(taken.numbers), Sorted(numbers));
    EXPECT_EQ(Sorted(taken.named), Sorted(refused));
}

INSTANTIATE_TEST_SUITE_P(Roads, WrittenNumbersTest, ::testing::ValuesIn(Roads),
                         [](const ::testing::TestParamInfo<RoadCase> &info) { return std::string(info.param.name); });

} // namespace
