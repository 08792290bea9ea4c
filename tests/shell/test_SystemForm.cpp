// SPDX-License-Identifier: GPL-3.0-or-later
// The system settings form: each page writes its own keys only after its
// checks pass, the send speed is kept within 10..600, the festival file is
// GBK with CR LF, the clearing range covers the whole end day, and the
// automatic answers are added, changed and deleted through their dialog.
#include "Gbk.h"
#include "Screenshot.h"
#include "SettingsFixture.h"
#include "ui_RecvSet.h"
#include "ui_SystemForm.h"
#include "ui_ui_RecvSet.h"
#include "ui_ui_SystemForm.h"
#include "WholeFile.h"

#include <QDateEdit>
#include <QDir>
#include <QFileInfo>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTimeEdit>
#include <QTreeWidget>

#include <cerrno>

using namespace Qt::StringLiterals;

namespace {

// Drives the settings form as a user would and then judges it by what it leaves behind: the two
// settings files, the database, the festival and autostart files, and the message boxes shown.
// Each test builds a form, changes its fields and clicks a save button. It then compares the
// stored values with literals, or with a snapshot taken just before the click. Message box answers
// and callbacks for modal dialogs have to be set up before the click, because the box or dialog
// comes up while the click is still being handled.
class SystemFormTest : public vq::test::SettingsFixture
{
protected:
    // Builds a new form on each call, so a test that opens a second one sees what was stored and
    // not what the first form's fields still held.
    std::unique_ptr<TVqSystemForm> open()
    {
        auto form = std::make_unique<TVqSystemForm>();
        form->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        return form;
    }
    static void click(QAbstractButton *b) { QTest::mouseClick(b, Qt::LeftButton); }
    static QString sys(const QString &section, const QString &key)
    {
        return vq::IniFile(SystemIniFileName()).readString(section, key, u"<none>"_s);
    }
    // The whole content in one piece: comparing it before and after a save catches a change to any
    // section or key.
    static QByteArray clientFile() { return vq::IniFile(ClientIniFileName()).load().toBytes(); }
    // The product settings without one section: what a page must leave alone.
    static QString without(const QString &section)
    {
        // The section is erased from a loaded copy that is not saved back, so taking this snapshot
        // does not alter the file under test.
        vq::IniDocument doc = vq::IniFile(ClientIniFileName()).load();
        doc.eraseSection(section);
        return doc.toText();
    }
};

// Types each value by keyboard, saves, and expects the corrected number both in the file and in
// the settings held in memory.
TEST_F(SystemFormTest, SpeedIsKeptWithinItsRange)
{
    // Typed text and stored result: 5 lies below the range and becomes 10, 900 lies above it and
    // becomes 600, 250 is kept, and an empty field ends at the lower bound.
    const std::pair<const char *, const char *> cases[] = {{"5", "10"}, {"900", "600"}, {"250", "250"}, {"", "10"}};
    for (const auto &[typed, stored] : cases) {
        auto form = open();
        QWidget *speed = form->findChild<QWidget *>(u"edtSpeed"_s);
        ASSERT_NE(speed, nullptr);
        // The cast yields null when the widget of that name is not a line edit, so a missing field
        // and one of the wrong kind fail at different assertions.
        auto *edit = qobject_cast<QLineEdit *>(speed);
        ASSERT_NE(edit, nullptr);
        edit->setFocus();
        // The field may open with the number saved in the turn before. Without clearing it the
        // typed digits would join the old ones, and the empty case, which types nothing, would
        // test nothing.
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, QString::fromLatin1(typed));
        click(form->ui->btnSave);
        EXPECT_EQ(sys(u"System"_s, u"SendSpeed"_s), QString::fromLatin1(stored)) << typed;
        EXPECT_EQ(SystemConfig.SendSpeed, QString::fromLatin1(stored).toInt()) << typed;
        // Reading the texts also takes them away, so each turn sees just its own box.
        EXPECT_EQ(boxTexts(), QStringList{u"保存设置成功！"_s});
    }
}

// The desktop logs its user in by itself here: the Windows auto-logon is
// shown disabled with a line saying so, and no password reaches the settings
// file, not even one an earlier version stored there.
TEST_F(SystemFormTest, WindowsAutoLogonIsTheDesktopsAndKeepsNoPassword)
{
    vq::IniFile dat(SystemIniFileName());
    dat.writeString(u"System"_s, u"bAutoLogin"_s, u"1"_s);
    dat.writeString(u"System"_s, u"sSysPass"_s, u"winpass"_s);
    dat.writeString(u"Winlogon"_s, u"DefaultPassword"_s, u"winpass"_s);
    // The keys above went straight into the file, so the settings are loaded again before the form
    // opens.
    LoadSystemSettings();
    {
        auto form = open();
        EXPECT_FALSE(form->ui->cb_AutoLogin->isEnabled());
        EXPECT_FALSE(form->ui->cb_AutoLogin->isChecked());
        EXPECT_FALSE(form->ui->edtSysPass->isEnabled());
        EXPECT_TRUE(form->ui->edtSysPass->text().isEmpty());
        EXPECT_TRUE(form->ui->lab_AutoLoginNote->isVisibleTo(form.get()));
        EXPECT_TRUE(form->ui->lab_AutoLoginNote->text().contains(u"桌面自己的自动登录"_s));
        click(form->ui->btnSave);
    }
    // The two passwords are treated differently: sSysPass stays as a key with an empty value,
    // while DefaultPassword must be gone from its section altogether.
    EXPECT_EQ(sys(u"System"_s, u"sSysPass"_s), QString());
    EXPECT_EQ(sys(u"System"_s, u"bAutoLogin"_s), u"0"_s);
    EXPECT_FALSE(dat.valueExists(u"Winlogon"_s, u"DefaultPassword"_s));
    // Searches the full text, so the password would be found under whatever key or section it had
    // been written.
    EXPECT_FALSE(vq::IniFile(SystemIniFileName()).load().toText().contains(u"winpass"_s));
    // A second save, now without the form: a password still held in memory would come back into
    // the file here.
    SaveSystemSettings(); // and at exit
    EXPECT_FALSE(vq::IniFile(SystemIniFileName()).load().toText().contains(u"winpass"_s));
}

// Three saves in turn: the box newly ticked creates the autostart entry, the box unchanged leaves
// it alone, and the box cleared removes it.
TEST_F(SystemFormTest, SystemPageSavesTheRecordAndTouchesAutostartOnlyWhenChanged)
{
    const QString autostart = vq::AutostartFileName();
    {
        auto form = open();
        form->ui->cb_AutoLock->setChecked(true);
        form->ui->edtLockWaitTime->setValue(7);
        form->ui->cb_ATUpLoad->setChecked(true);
        // Ticking cb_ATUpLoad is what enables the time field; its value is set only after that.
        EXPECT_TRUE(form->ui->dtp_UpTime->isEnabled());
        form->ui->dtp_UpTime->setTime(QTime(8, 30, 5));
        form->ui->cb_CardUpdate->setChecked(true);
        form->ui->cb_AutoRunSoft->setChecked(true);
        // Taken after the fields are filled and right before the click, so the comparison covers
        // exactly what the save does: this page must not write to the product settings.
        const QByteArray client = clientFile();
        click(form->ui->btnSave);
        EXPECT_EQ(clientFile(), client);
    }
    EXPECT_EQ(sys(u"System"_s, u"bAutoLock"_s), u"1"_s);
    EXPECT_EQ(sys(u"System"_s, u"iLockWaitTime"_s), u"7"_s);
    EXPECT_EQ(sys(u"System"_s, u"ATUpTime"_s), u"08:30:05"_s);
    // This switch is stored as the word 是, unlike the 1 and 0 of the switches around it.
    EXPECT_EQ(sys(u"DATA"_s, u"UpdateCardByMobile"_s), u"是"_s);
    EXPECT_EQ(sys(u"Winlogon"_s, u"AutoAdminLogon"_s), u"0"_s);
    EXPECT_TRUE(QFileInfo::exists(autostart));

    // The entry is left alone while the box keeps its state.
    QFile::remove(autostart);
    {
        auto form = open();
        // The entry's file was removed just before, yet the box is ticked: its state comes from
        // the stored setting and not from the file being there.
        EXPECT_TRUE(form->ui->cb_AutoRunSoft->isChecked());
        EXPECT_EQ(form->ui->dtp_UpTime->time(), QTime(8, 30, 5));
        click(form->ui->btnSave);
    }
    EXPECT_FALSE(QFileInfo::exists(autostart));
    {
        auto form = open();
        form->ui->cb_AutoRunSoft->setChecked(false);
        // The entry was deleted earlier in the test, so an empty one is put in its place. Without
        // it the final check would pass even if the save removed nothing.
        QFile touch(autostart);
        ASSERT_TRUE(touch.open(QIODevice::WriteOnly));
        touch.close();
        click(form->ui->btnSave);
    }
    EXPECT_FALSE(QFileInfo::exists(autostart));
    // Takes away the texts of the three saves, which this test does not check.
    boxTexts();
}

// An autostart entry the disk refuses is said with its file and the cause;
// the switch shows the entry as it is, and the other settings are saved.
TEST_F(SystemFormTest, AnAutostartEntryTheDiskRefusesIsSaid)
{
    const QString autostart = vq::AutostartFileName();
    // The handler returns an error number for a write to the autostart file and 0, no fault, for
    // everything else, so the settings file can still be written. The path is captured by value
    // because the handler is called after this statement has ended.
    vq::platform::SetFileFault([autostart](const QString &path, vq::platform::FileAccess access) {
        return access == vq::platform::FileAccess::Write && QFileInfo(path).absoluteFilePath() == autostart ? ENOSPC : 0;
    });
    {
        auto form = open();
        form->ui->cb_AutoLock->setChecked(true);
        form->ui->cb_AutoRunSoft->setChecked(true);
        click(form->ui->btnSave);
        // The box was ticked before the click; the failed write has to set it back.
        EXPECT_FALSE(form->ui->cb_AutoRunSoft->isChecked());
    }
    // An empty handler ends the fault. It is shared state and would otherwise go on refusing
    // writes after this test.
    vq::platform::SetFileFault({});
    EXPECT_EQ(boxTexts(), QStringList{u"设置已保存，但开机自动运行未能更改：\r\n无法写入文件 '"_s
                                + QDir::toNativeSeparators(autostart) + u"'：磁盘已满"_s});
    EXPECT_FALSE(QFileInfo::exists(autostart));
    EXPECT_EQ(sys(u"System"_s, u"bAutoLock"_s), u"1"_s);
    // The switch is stored as off although the user ticked it, while bAutoLock from the same save
    // is kept. The next form thus agrees with the missing entry.
    EXPECT_EQ(sys(u"System"_s, u"bAutoRunSoft"_s), u"0"_s);
}

// Two refused saves come first, each compared with the same snapshot, and then one that succeeds
// and may change the BIRTHDAY section only.
TEST_F(SystemFormTest, BirthdayPageChecksBeforeWritingAndTreatsTheExampleAsEmpty)
{
    auto form = open();
    form->ui->pc_System->setCurrentWidget(form->ui->t_Birthday);
    EXPECT_EQ(form->ui->m_BirthdayContent->toPlainText(), TVqSystemForm::BirthdayExample);
    form->ui->cb_Birthday->setChecked(true);
    const QByteArray before = clientFile();
    click(form->ui->b_Ok);
    EXPECT_EQ(boxTexts(), QStringList{u"自动回复内容不能为空！"_s});
    EXPECT_EQ(clientFile(), before);

    // An emptied day field stops the save the same way.
    form->ui->edt_Yinli->clear();
    // The focus comes before the text: CONTENT is later stored as 生日快乐 alone, so the example must
    // have left the field by then.
    form->ui->m_BirthdayContent->setFocus();
    form->ui->m_BirthdayContent->insertPlainText(u"生日快乐"_s);
    click(form->ui->b_Ok);
    EXPECT_EQ(boxTexts(), QStringList{u"天数不能为空！"_s});
    EXPECT_EQ(clientFile(), before);

    // Selecting rb_Yangli makes edt_Yangli the day field that counts. edt_Yinli is still empty,
    // but it no longer stops the save, and DAY is stored as 3.
    form->ui->rb_Yangli->setChecked(true);
    form->ui->edt_Yangli->setText(u"3"_s);
    form->ui->cb_ATTime->setChecked(true);
    form->ui->dtp_AtTime->setTime(QTime(7, 5, 0));
    const QString others = without(u"BIRTHDAY"_s);
    click(form->ui->b_Ok);
    EXPECT_EQ(boxTexts(), QStringList{u"保存设置成功！"_s});
    EXPECT_EQ(without(u"BIRTHDAY"_s), others);
    const QList<std::pair<QString, QString>> keys = {{u"AUTO"_s, u"1"_s},     {u"TYPE"_s, u"1"_s},
                                                     {u"DAY"_s, u"3"_s},      {u"CONTENT"_s, u"生日快乐"_s},
                                                     {u"ISATTIME"_s, u"1"_s}, {u"ADVANCEDAY"_s, u"0"_s},
                                                     {u"ATTIME"_s, u"07:05:00"_s}};
    for (const auto &[key, value] : keys)
        EXPECT_EQ(ini(u"BIRTHDAY"_s, key), value) << key.toStdString();
}

// The birthday greeting goes out with nobody to ask, so a placeholder no
// column of the address book fills is asked about when the page is saved:
// 否 (the default) writes nothing, 是 saves the greeting as written. With
// greetings off nothing goes out, and nothing is asked.
TEST_F(SystemFormTest, ABirthdayGreetingsPlaceholderNoColumnFillsIsAskedAboutOnSave)
{
    // {姓名} also stands in the greeting but is missing from the question, since it is a column. The
    // two that are not columns are listed in the order they appear.
    const QString question = u"生日祝福中的{称谓}、{礼品}无法替换(通讯录中没有这一栏),将原样发送。\r\r是否仍然保存?"_s;
    const QString parcel = u"尊敬的{姓名}{称谓}，生日快乐，{礼品}已寄出"_s;
    // NoButton as the answer means that no question is expected. The boxes are listed in the order
    // they must appear, and saved tells whether the greeting has to reach the file.
    const struct
    {
        const char *name;
        bool on;
        QString content;
        QMessageBox::StandardButton answer;
        QStringList boxes;
        bool saved;
    } cases[] = {
        {"否", true, parcel, QMessageBox::No, {question}, false},
        {"是", true, parcel, QMessageBox::Yes, {question, u"保存设置成功！"_s}, true},
        {"every placeholder a column", true, u"尊敬的{姓名}，生日快乐"_s, QMessageBox::NoButton,
         {u"保存设置成功！"_s}, true},
        {"greetings off", false, parcel, QMessageBox::NoButton, {u"保存设置成功！"_s}, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto form = open();
        form->ui->pc_System->setCurrentWidget(form->ui->t_Birthday);
        form->ui->cb_Birthday->setChecked(c.on);
        form->ui->m_BirthdayContent->setFocus();
        // Replaces whatever the field holds, because an earlier case may have saved a greeting of
        // its own.
        form->ui->m_BirthdayContent->selectAll();
        form->ui->m_BirthdayContent->insertPlainText(c.content);
        const QByteArray before = clientFile();
        // The answer has to be waiting before the click, since the question is asked while the
        // click is being handled.
        if (c.answer != QMessageBox::NoButton)
            vq::PushMessageBoxAnswer(c.answer);
        click(form->ui->b_Ok);
        // Takes the full records and not just the texts, because the default button is checked as
        // well.
        const QList<vq::ShownMessageBox> shown = vq::TakeShownMessageBoxes();
        QStringList texts;
        for (const vq::ShownMessageBox &box : shown)
            texts << box.text;
        EXPECT_EQ(texts, c.boxes);
        // A failed expectation above does not end the test, so the list is checked for being empty
        // before its first entry is read.
        if (c.answer != QMessageBox::NoButton && !shown.isEmpty())
            EXPECT_EQ(shown[0].defaultButton, QMessageBox::No);
        // The greeting is stored as typed, with its placeholders unfilled. After a refusal the
        // entire file must be as it was, not just this key.
        if (c.saved)
            EXPECT_EQ(ini(u"BIRTHDAY"_s, u"CONTENT"_s), c.content);
        else
            EXPECT_EQ(clientFile(), before);
    }
}

// Opens the field menu from its label and picks one entry. The final text has to be {姓名} alone, so
// the example must not remain beside it.
TEST_F(SystemFormTest, InsertingAFieldPutsItsNameInBraces)
{
    auto form = open();
    form->ui->pc_System->setCurrentWidget(form->ui->t_Birthday);
    QTest::mouseClick(form->ui->labFields, Qt::LeftButton);
    QMenu *menu = form->FieldsMenu();
    ASSERT_TRUE(waitUntil([menu] { return menu->isVisible(); }));
    // Stays null when no entry has this text, and the assertion then stops the test before the
    // pointer is used.
    QAction *name = nullptr;
    for (QAction *a : menu->actions())
        if (a->text() == u"姓名"_s)
            name = a;
    ASSERT_NE(name, nullptr);
    // Triggering the action from code does not close the menu as a click on it would, so it is
    // closed by hand afterwards.
    name->trigger();
    menu->close();
    EXPECT_EQ(form->ui->m_BirthdayContent->toPlainText(), u"{姓名}"_s);
}

// Goes through two refusals, a save, and a second form that reads the result back and is saved
// switched off.
TEST_F(SystemFormTest, HolidayPageWritesTheFestivalFileInGbkWithCrLf)
{
    {
        auto form = open();
        EXPECT_EQ(form->ui->lst_HolidaySrc->count(), 86);
        // 父亲节 stands in the list twice, so a festival's name does not always identify a single
        // entry.
        EXPECT_EQ(TVqSystemForm::Festivals().count(u"父亲节"_s), 2);
        form->ui->cb_Holiday->setChecked(true);
        // Switched on with nothing chosen, then with no numbers: refused.
        const QByteArray before = clientFile();
        // The first save finds no festival chosen. Three clicks on labRight then fill the list, so
        // the second save gets past that check and stops at the missing numbers.
        click(form->ui->b_Save);
        form->ui->lst_HolidaySrc->setCurrentRow(0);
        click(form->ui->labRight);
        click(form->ui->labRight);
        form->ui->lst_HolidaySrc->setCurrentRow(7);
        click(form->ui->labRight);
        click(form->ui->b_Save);
        EXPECT_EQ(boxTexts(), (QStringList{u"选择发送短信提醒后，提醒节日列表不能为空！"_s,
                                           u"选择发送短信提醒后，发送号码不能为空！"_s}));
        EXPECT_EQ(clientFile(), before);
        EXPECT_FALSE(QFileInfo::exists(TVqSystemForm::HolidayFileName()));

        // Takes the middle one of the three chosen entries out again, which leaves 春节 and 中秋节, the
        // two lines expected in the file.
        form->ui->lst_HolidayDst->setCurrentRow(1);
        click(form->ui->labLeft);
        form->ui->edt_HolidayMobiles->setFocus();
        // The spaces at both ends are typed on purpose: MOBILES must be stored without them.
        QTest::keyClicks(form->ui->edt_HolidayMobiles, u" 13800138000,13900139000 "_s);
        form->ui->dtp_HolidayTime->setTime(QTime(10, 11, 12));
        form->ui->edt_HolidayAdvanceday->setText(u"2"_s);
        const QString others = without(u"HOLIDAY"_s);
        click(form->ui->b_Save);
        EXPECT_EQ(boxTexts(), QStringList{u"设置成功！"_s});
        EXPECT_EQ(without(u"HOLIDAY"_s), others);
    }
    QFile file(TVqSystemForm::HolidayFileName());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Compared as raw bytes, with the file opened without text translation, so the encoding, the
    // order and the CR LF after the last line all count.
    EXPECT_EQ(file.readAll(), vq::gbk::encode(u"春节\r\n中秋节\r\n"_s));
    EXPECT_EQ(ini(u"HOLIDAY"_s, u"AUTO"_s), u"1"_s);
    EXPECT_EQ(ini(u"HOLIDAY"_s, u"MOBILES"_s), u"13800138000,13900139000"_s);
    EXPECT_EQ(ini(u"HOLIDAY"_s, u"ATTIME"_s), u"10:11:12"_s);
    EXPECT_EQ(ini(u"HOLIDAY"_s, u"ADVANCEDAY"_s), u"2"_s);
    // The untouched example is no greeting.
    EXPECT_EQ(ini(u"HOLIDAY"_s, u"CONTENT"_s), QString());

    // Shown again; switched off, the example numbers keep the stored ones.
    auto form = open();
    EXPECT_EQ(form->ui->lst_HolidayDst->count(), 2);
    EXPECT_EQ(form->ui->dtp_HolidayTime->time(), QTime(10, 11, 12));
    form->ui->cb_Holiday->setChecked(false);
    form->ui->edt_HolidayMobiles->setFocus();
    form->ui->edt_HolidayMobiles->clear();
    // Moving the focus elsewhere brings the example back into the emptied field. The save must
    // then recognise it as an example and not store it as numbers.
    form->ui->m_HolidayContent->setFocus();
    EXPECT_EQ(form->ui->edt_HolidayMobiles->text(), TVqSystemForm::MobilesExample);
    click(form->ui->b_Save);
    EXPECT_EQ(boxTexts(), QStringList{u"设置成功！"_s});
    EXPECT_EQ(ini(u"HOLIDAY"_s, u"MOBILES"_s), u"13800138000,13900139000"_s);
    EXPECT_EQ(ini(u"HOLIDAY"_s, u"AUTO"_s), u"0"_s);
}

// Asks for the clearing of the chosen range twice, first answered with no and then with yes, and
// finally clears everything.
TEST_F(SystemFormTest, ClearingByTimeCoversTheWholeEndDay)
{
    const QString today = QDate::currentDate().toString(u"yyyy-MM-dd"_s);
    const QString yesterday = QDate::currentDate().addDays(-1).toString(u"yyyy-MM-dd"_s);
    // Three rows lie within today, one of them in its last second, and one lies in the last second
    // of yesterday. They sit close to both ends of the range the form offers when it opens.
    for (const QString &time : {today + u" 00:00:01"_s, today + u" 23:50:00"_s, today + u" 23:59:59"_s,
                                yesterday + u" 23:59:59"_s})
        logsStatement(u"insert into 短信发送表(手机号码,发送内容,提交时间) values('13800138000','x','"_s + time + u"')"_s);
    auto form = open();
    EXPECT_EQ(form->ui->dTimeEnd->time(), QTime(23, 59, 59));
    // Answering no must leave all four rows in place.
    vq::PushMessageBoxAnswer(QMessageBox::No);
    click(form->ui->btnClearSelect);
    EXPECT_EQ(logsColumn(u"select count(*) from 短信发送表"_s), QStringList{u"4"_s});
    vq::PushMessageBoxAnswer(QMessageBox::Yes);
    click(form->ui->btnClearSelect);
    // Today's three rows are gone, the one at 23:59:59 included, and yesterday's stays: the range
    // starts after it and reaches to the end of today.
    EXPECT_EQ(logsColumn(u"select 提交时间 from 短信发送表"_s), QStringList{yesterday + u" 23:59:59"_s});
    vq::PushMessageBoxAnswer(QMessageBox::Yes);
    click(form->ui->btnClearAll);
    EXPECT_EQ(logsColumn(u"select count(*) from 短信发送表"_s), QStringList{u"0"_s});
    // Five texts from three clicks: the refused clearing shows only its question, while the other
    // two show a question and then the notice that it is done.
    EXPECT_EQ(boxTexts(), (QStringList{u"您确定要删除您所选时间段内的短信发送记录？"_s,
                                       u"您确定要删除您所选时间段内的短信发送记录？"_s, u"清理历史发送数据完毕！"_s,
                                       u"你要删除所有短信历史发送记录？"_s, u"清理历史发送数据完毕！"_s}));
}

TEST_F(SystemFormTest, AnswersAreAddedChangedAndDeleted)
{
    auto form = open();
    form->ui->pc_System->setCurrentWidget(form->ui->t_Recv);
    // Arms a callback for the next answer dialog. It must be called before the click that opens
    // the dialog, which blocks until it is closed. The inner lambda copies the texts because it
    // runs after this one has returned.
    auto answer = [](const QString &recv, const QString &reply, bool ok) {
        whenModalShows(u"TVqRecvSet"_s, [=](QWidget *w) {
            auto *d = static_cast<TVqRecvSet *>(w);
            d->ui->edt_RecvContent->setText(recv);
            d->ui->edt_Response->setText(reply);
            QTest::mouseClick(ok ? d->ui->btnOK : d->ui->btnCancel, Qt::LeftButton);
        });
    };
    // The spaces around 1 must be trimmed, and the apostrophe in the reply must survive being
    // written to the database.
    answer(u" 1 "_s, u"它's 好"_s, true);
    click(form->ui->b_ResponseAdd);
    // The cancelled dialog must add nothing, so the list still has one entry afterwards.
    answer(u"2"_s, u"不要"_s, false);
    click(form->ui->b_ResponseAdd);
    QTreeWidget *list = form->ui->lv_Response;
    ASSERT_EQ(list->topLevelItemCount(), 1);
    EXPECT_EQ(list->topLevelItem(0)->text(1), u"1"_s);
    EXPECT_EQ(list->topLevelItem(0)->text(2), u"它's 好"_s);

    // Change and delete act on the current entry, so one is selected before each. The item is
    // looked up again each time, which keeps the test independent of whether a change rebuilds the
    // list.
    list->setCurrentItem(list->topLevelItem(0));
    whenModalShows(u"TVqRecvSet"_s, [](QWidget *w) {
        auto *d = static_cast<TVqRecvSet *>(w);
        // The dialog has to open with the stored values; only the reply is then replaced.
        EXPECT_EQ(d->ui->edt_RecvContent->text(), u"1"_s);
        d->ui->edt_Response->setText(u"已收到"_s);
        QTest::mouseClick(d->ui->btnOK, Qt::LeftButton);
    });
    click(form->ui->b_ResponseModify);
    EXPECT_EQ(logsColumn(u"select 回复内容 from 短信回复表"_s), QStringList{u"已收到"_s});

    list->setCurrentItem(list->topLevelItem(0));
    click(form->ui->b_ResponseDel);
    EXPECT_EQ(list->topLevelItemCount(), 0);
    EXPECT_EQ(logsColumn(u"select count(*) from 短信回复表"_s), QStringList{u"0"_s});

    form->ui->cb_RecvSms->setChecked(true);
    // Typed with spaces at both ends, and expected in CONTENT1 without them.
    form->ui->edt_Response1->setText(u" 空 "_s);
    const QString others = without(u"RECV"_s);
    click(form->ui->b_ResponseSave);
    EXPECT_EQ(without(u"RECV"_s), others);
    EXPECT_EQ(ini(u"RECV"_s, u"SMS"_s), u"1"_s);
    EXPECT_EQ(ini(u"RECV"_s, u"CONTENT1"_s), u"空"_s);
    EXPECT_EQ(boxTexts(), QStringList{u"设置成功！"_s});
    // Closing puts the saved options into effect.
    form->reject();
    EXPECT_TRUE(RecvAutoReply);
}

// The checks run inside the callback, while ShowPage is still waiting for the form to close. A
// second call made there must return false, and reject then lets the outer call return true.
TEST_F(SystemFormTest, OneFormAtATimeWithItsPage)
{
    whenModalShows(u"TVqSystemForm"_s, [](QWidget *w) {
        auto *form = static_cast<TVqSystemForm *>(w);
        EXPECT_FALSE(form->ui->pc_System->isTabVisible(form->ui->pc_System->indexOf(form->ui->t_System)));
        // Passing true to ShowPage hides the t_System tab and opens the form on t_Logs.
        EXPECT_EQ(form->ui->pc_System->currentWidget(), form->ui->t_Logs);
        EXPECT_FALSE(TVqSystemForm::ShowPage(nullptr, false));
        form->reject();
    });
    EXPECT_TRUE(TVqSystemForm::ShowPage(nullptr, true));
    EXPECT_EQ(TVqSystemForm::Showing(), nullptr);
}

class SystemFormScreenshot : public vq::test::SettingsFixture
{
};

// The answers and the festival file are written before the form is built, so that it finds them
// when it fills its lists.
VQ_SCREENSHOT_TEST(SystemFormScreenshot, SystemForm)
{
    logsStatement(u"insert into 短信回复表(接收内容,回复内容) values('TD','已为您退订')"_s);
    logsStatement(u"insert into 短信回复表(接收内容,回复内容) values('1','您好，已收到您的回复')"_s);
    QFile holiday(TVqSystemForm::HolidayFileName());
    ASSERT_TRUE(holiday.open(QIODevice::WriteOnly));
    holiday.write(vq::gbk::encode(u"春节\r\n中秋节\r\n国庆节\r\n"_s));
    holiday.close();
    TVqSystemForm form;
    // Pages are chosen by widget and not by index, so the order of the tabs does not affect which
    // picture gets which name.
    const std::pair<QWidget *, const char *> pages[] = {
        {form.ui->t_System, "system-settings"},           {form.ui->t_Logs, "system-settings-clearing"},
        {form.ui->t_Birthday, "system-settings-birthday"}, {form.ui->t_Holiday, "system-settings-holiday"},
        {form.ui->t_Recv, "system-settings-receiving"}};
    for (const auto &[page, name] : pages) {
        form.ui->pc_System->setCurrentWidget(page);
        vq::test::screenshot(&form, QString::fromLatin1(name));
    }
}

VQ_SCREENSHOT_TEST(SystemFormScreenshot, RecvSet)
{
    TVqRecvSet answer;
    answer.ui->edt_RecvContent->setText(u"TD"_s);
    answer.ui->edt_Response->setText(u"您已成功退订，感谢您的支持！"_s);
    vq::test::screenshot(&answer, u"auto-answer"_s);
    // The dialog was not run modally here, and Showing() must still return it.
    EXPECT_EQ(TVqRecvSet::Showing(), &answer);
}

} // namespace
