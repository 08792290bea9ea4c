// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The SMS page's fixture with every sending path's window: the SMS page
// one-to-many and one-to-one (as the one-to-one sheet hands it its rows),
// the sheet sender and the MMS page, each filled with the receivers of a
// test and ready to send.

#include "SmsPageFixture.h"

#include "FaultyForwarder.h"
#include "MmsTestUtil.h"
#include "NetTestGuard.h"
#include "TestFiles.h"
#include "WaitUntil.h"
#include "ui_FormExcel.h"
#include "ui_MmsSender.h"
#include "ui_SmsSender.h"
#include "ui_ui_FormExcel.h"
#include "ui_ui_MmsSender.h"
#include "ui_ui_SmsSender.h"
#include "ut_Base.h"
#include "ut_Vorqline.h"

#include <QApplication>
#include <QClipboard>

#include <map>
#include <memory>

namespace vq::test {

enum class Path { OneToMany, OneToOne, Sheet, Mms };
// Each path as test names name it.
inline const char *const PathTestNames[] = {"OneToMany", "OneToOneSheet", "SheetSender", "MmsPage"};

class SendPathTest : public SmsPageTest
{
protected:
    void SetUp() override
    {
        SmsPageTest::SetUp();
        service.addAccount(QStringLiteral("tester"), QStringLiteral("secret"), 1000000, 1000000); // MMS too
        // One receiver per request: a fault aimed at a request hits one message.
        SystemConfig.bSetSpeed = true;
        SystemConfig.SendSpeed = 1;
    }
    void TearDown() override
    {
        closeWindow();
        SmsPageTest::TearDown();
    }

    void closeWindow()
    {
        sheetForm.reset();
        page.reset();
        waitUntil([] { return RunningWorkers() == 0; });
    }

    // A new window of the path holding `numbers`, ready to send its
    // message: "明天开会" (MMS: a package of that frame, subject "通知"),
    // or in the sheet's paths each number its own text.
    void openPath(Path path, const QStringList &numbers)
    {
        using namespace Qt::StringLiterals;
        closeWindow();
        if (path == Path::Sheet) {
            sheetForm = std::make_unique<TVqFormExcel>();
            sheetForm->show();
            QList<QStringList> rows;
            for (const QString &m : numbers)
                rows.append({m, u"尾号"_s + m.right(1) + u"家长您好"_s});
            PushFileDialogAnswer(writeCsvSheet(folder.path(), rows));
            sheetForm->ui->b_Select->click();
            ASSERT_TRUE(waitUntil([&] { return !sheetForm->Reading(); }));
            sheetForm->ui->cb_ColumnMobiles->setCurrentText(u"F1"_s);
            sheetForm->ui->cb_ColumConents->setCurrentText(u"F2"_s);
            return;
        }
        if (path == Path::Mms) {
            // Each window makes the package again: the same bytes, another
            // archived file.
            openMms(u"通知.tms"_s, u"明天开会"_s, numbers);
            return;
        }
        page = std::make_unique<TVqSmsSender>();
        page->resize(900, 300);
        page->show();
        if (path == Path::OneToOne) {
            // What the one-to-one sheet hands the page: each number its text.
            QStringList texts;
            for (const QString &m : numbers)
                texts.append(u"尾号"_s + m.right(1) + u"家长您好"_s);
            page->ui->rb_OneToOne->click();
            page->TakeSheetJob(numbers, texts, u"{F2}"_s);
            return;
        }
        QApplication::clipboard()->setText(numbers.join(u"\r\n"_s));
        page->ui->N8->trigger();
        ASSERT_TRUE(waitUntil([&] { return !page->ui->p_Stats->isVisibleTo(page.get()); }));
        page->ui->m_Content->setPlainText(u"明天开会"_s);
    }

    // A new window's MMS page holding `numbers`, with a package of one
    // frame of `text` made as `fileName` in the folder, subject "通知".
    void openMms(const QString &fileName, const QString &text, const QStringList &numbers)
    {
        using namespace Qt::StringLiterals;
        closeWindow();
        page = std::make_unique<TVqSmsSender>();
        page->resize(900, 300);
        page->show();
        page->ui->pg_Main->setCurrentWidget(page->ui->tab_Mms);
        TVqMmsSender *mms = page->MmsPage();
        const QString package = folder.path() + fileName;
        makePackage(package, {{3, QColor(), text}});
        mms->SetMmsPackage(package, u"通知"_s, false);
        for (const QString &m : numbers)
            mms->ui->cb_Input->setEditText(m);
    }

    QAbstractButton *sendButton(Path path) const
    {
        if (path == Path::Sheet)
            return sheetForm->ui->b_Send;
        if (path == Path::Mms)
            return page->MmsPage()->ui->b_MmsSender;
        return page->ui->b_Send;
    }

    bool running(Path path) const
    {
        if (path == Path::Sheet)
            return sheetForm->Sending();
        return path == Path::Mms ? page->MmsPage()->JobRunning() : page->JobRunning();
    }

    // Presses the path's send button: its confirmation (the pages ask one)
    // answered 是, then `answers` (a question about an earlier job, the end
    // box); waits for the job's end. The boxes shown.
    QList<ShownMessageBox> press(Path path, const QList<QMessageBox::StandardButton> &answers)
    {
        if (path != Path::Sheet)
            PushMessageBoxAnswer(QMessageBox::Yes);
        for (const auto answer : answers)
            PushMessageBoxAnswer(answer);
        sendButton(path)->click();
        EXPECT_TRUE(waitUntil([&] { return sendButton(path)->isEnabled() && !running(path); }));
        return TakeShownMessageBoxes();
    }

    // The messages the service took (MMS: packages) for each of `numbers`.
    std::map<QString, int> taken(Path path, const QStringList &numbers) const
    {
        std::map<QString, int> times;
        for (const QString &m : numbers)
            times[m] = 0;
        for (const auto &[number, count] : service.timesTaken(path == Path::Mms))
            times[number] += count;
        return times;
    }

    std::unique_ptr<TVqFormExcel> sheetForm;
};

// The same with a FaultyForwarder between the program and the service, for
// the test to aim its faults.
class ForwardedSendPathTest : public SendPathTest
{
protected:
    void SetUp() override
    {
        SendPathTest::SetUp();
        forwarder = std::make_unique<FaultyForwarder>(service.port());
        NetTestGuard::target(forwarder->port());
    }
    void TearDown() override
    {
        closeWindow();
        forwarder.reset();
        setNetTimeouts({});
        SendPathTest::TearDown();
    }

    std::unique_ptr<FaultyForwarder> forwarder;
};

} // namespace vq::test
