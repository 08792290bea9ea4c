// SPDX-License-Identifier: GPL-3.0-or-later
// The shell's small windows whose work runs on a worker (the network
// settings' reachability check, the address book's upload and download)
// when the system makes no thread for it: the user reads why, the window is
// not left waiting and closes, and the next try does the work.
#include "DialogFixture.h"

#include "Named.h"
#include "ui_AccountSettingForm.h"
#include "ui_FileDownload.h"
#include "ui_ShowUpfile.h"
#include "ut_FileDownLoadThread.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;
using vq::test::named;

namespace {

const QString NoThread = u"无法启动后台任务:系统资源不足,请关闭一些程序后重试"_s;

class WorkerStartRefused : public vq::test::DialogFixture
{
protected:
    void SetUp() override
    {
        DialogFixture::SetUp();
        m_webHost = vq::ServiceWebHost;
        vq::ServiceWebHost = service.baseUrl();
    }
    void TearDown() override
    {
        // a check or a transfer a failed step left runs to its end here
        EXPECT_TRUE(waitUntil([] { return vq::RunningWorkers() == 0; }));
        vq::ServiceWebHost = m_webHost;
        DialogFixture::TearDown();
    }
    static QStringList shownTexts()
    {
        QStringList texts;
        for (const vq::ShownMessageBox &box : vq::TakeShownMessageBoxes())
            texts.append(box.text);
        return texts;
    }
    static void press(QWidget *window, const char *button) { named<QPushButton>(window, button)->click(); }

    QString m_webHost;
};

// A window, what the user does in it that needs a worker, the line that
// says how it went, and how the user tries again.
struct RefusedWindow
{
    const char *name;
    std::function<std::unique_ptr<QDialog>()> open; // shown
    std::function<void(QDialog &)> start;
    const char *line;
    QStringList boxes;                    // shown when no thread came
    std::function<bool(QDialog &)> ended; // the window waits for nothing
    std::function<void(QDialog &)> again; // the next try
    QString done;                         // how its line ends after it
};

TEST_F(WorkerStartRefused, TheSmallWindowsWorkersSayWhyAndWaitForNothing)
{
    const QString row = u"127.0.0.1:"_s + QString::number(service.port());
    writeFile(u"server.txt"_s, (row + u"\r\n"_s + row + u"\r\n"_s).toUtf8());

    CurrentUser = u"a"_s;
    QDir().mkpath(folder.file(u"data"_s));
    {
        QFile upload(TFrmShowUpfile::UploadFileName());
        ASSERT_TRUE(upload.open(QIODevice::WriteOnly));
        upload.write("甲,13800000001\r\n");
    }
    QTemporaryDir web;
    QDir().mkpath(web.path() + u"/UserFile"_s);
    {
        QFile published(web.path() + u"/UserFile/adata.txt"_s);
        ASSERT_TRUE(published.open(QIODevice::WriteOnly));
        published.write("乙,13900000002\r\n");
    }
    service.setDownloadFolder(web.path());
    const QString saved = folder.file(u"data/下载.txt"_s);

    const RefusedWindow windows[] = {
        {"网络设置: choosing a server checks that it answers",
         [] {
             auto form = std::make_unique<TVqAccountSettingForm>();
             form->show();
             return std::unique_ptr<QDialog>(std::move(form));
         },
         [](QDialog &w) { named<QComboBox>(&w, "cb_Server")->setCurrentIndex(1); }, "p_NetStats", {},
         [](QDialog &) { return true; },
         [](QDialog &w) {
             auto *servers = named<QComboBox>(&w, "cb_Server");
             servers->setCurrentIndex(0);
         },
         u"网络正常"_s},
        {"上传通讯录",
         [] {
             auto form = std::make_unique<TFrmShowUpfile>();
             form->show();
             return std::unique_ptr<QDialog>(std::move(form));
         },
         [](QDialog &w) { press(&w, "btnStart"); }, "Label1", {NoThread},
         [](QDialog &w) { return !dynamic_cast<TFrmShowUpfile &>(w).Uploading() && named<QPushButton>(&w, "btnStart")->isEnabled(); },
         [](QDialog &w) { press(&w, "btnStart"); }, u"上传完成!"_s},
        {"下载通讯录",
         [&] {
             auto form = std::make_unique<TFrmDownload>();
             form->downurl = service.baseUrl() + u"/UserFile/adata.txt"_s;
             form->savepath = saved;
             form->show();
             return std::unique_ptr<QDialog>(std::move(form));
         },
         [](QDialog &w) { press(&w, "btnStart"); }, "Label1", {NoThread},
         [](QDialog &w) { return named<QPushButton>(&w, "btnOK")->isEnabled(); },
         // 确定 closes the window after a failure; opened again, 开始 starts afresh
         [](QDialog &w) {
             press(&w, "btnOK");
             EXPECT_FALSE(w.isVisible());
             w.show();
             press(&w, "btnStart");
         },
         u"完成!"_s},
    };
    for (const RefusedWindow &window : windows) {
        SCOPED_TRACE(window.name);
        std::unique_ptr<QDialog> w = window.open();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
        // what the window started as it opened has ended
        ASSERT_TRUE(waitUntil([] { return vq::RunningWorkers() == 0; }));
        QCoreApplication::processEvents();
        vq::TakeShownMessageBoxes();
        auto *line = named<QLabel>(w.get(), window.line);
        ASSERT_NE(line, nullptr);

        vq::FailNextWorkerStart();
        window.start(*w);
        EXPECT_TRUE(window.ended(*w)) << "the window waits for a worker that never started";
        EXPECT_EQ(line->text(), NoThread);
        EXPECT_EQ(shownTexts(), window.boxes);
        EXPECT_EQ(vq::RunningWorkers(), 0);

        window.again(*w);
        EXPECT_TRUE(waitUntil([&] { return line->text().endsWith(window.done); })) << line->text().toStdString();
        EXPECT_TRUE(shownTexts().isEmpty());
        w->reject();
        EXPECT_FALSE(w->isVisible()) << "the window cannot be closed";
    }
    EXPECT_EQ(service.requests(u"UpLoad"_s).size(), 1);
    QFile got(saved);
    ASSERT_TRUE(got.open(QIODevice::ReadOnly));
    EXPECT_EQ(got.readAll(), QByteArray("乙,13900000002\r\n"));
}

} // namespace
