// SPDX-License-Identifier: GPL-3.0-or-later
// The spool of received messages on its own: items in and out by key, the
// file gone when empty, an unreadable file kept aside, and adds from several
// threads all kept, a full disk that keeps the spool as it was.
#include "ReceiveSpool.h"
#include "WholeFile.h"
#include "ut_Base.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <cerrno>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

using namespace Qt::StringLiterals;
using vq::shell::ReceivedItem;
using vq::shell::ReceiveSpool;

namespace {

// Checks a keyed list of received messages that lives in one file, and the parser that turns a
// server reply into such messages. The fixture gives each test its own folder, so a test can go in
// through add, update and drop and look at the file, or write the file by hand and see what
// items() makes of it. Reading is not passive: items() moves a file it can't parse out of the way,
// so checks on the folder come after it. The last two tests need no spool and call
// ParseReceiveReply directly.
ReceivedItem item(int n, const QString &text = u"内容"_s)
{
    // Only the last digit of n reaches the time, so item(3) and item(13) share 10:00:03 and differ
    // by number alone. Tests that count entries therefore need distinct n.
    return {.number = u"1380000000"_s + QString::number(n),
            .text = text,
            .time = u"2026-12-01 10:00:0"_s + QString::number(n % 10),
            .automatic = true};
}

class ReceiveSpoolTest : public testing::Test
{
protected:
    // Must stay above the spool: members are built in order and destroyed in reverse, so the
    // folder exists before the spool takes its path and outlives it.
    QTemporaryDir dir;
    ReceiveSpool spool{dir.path() + u"/"_s};
};

TEST_F(ReceiveSpoolTest, EntriesChangeAndLeaveByKeyAndTheFileGoesWithTheLast)
{
    spool.add({item(1), item(2, u" 二 "_s), item(3)});
    ReceivedItem second = item(2, u"二"_s); // the key ignores the text's outer spaces
    second.stored = true;
    second.answerAt = u"2026-12-01 11:00:00"_s;
    // The match replaces the whole entry in its place: index 1 now holds the trimmed text as well
    // as the new flag and answer time.
    spool.update(second);
    const QList<ReceivedItem> items = spool.items();
    ASSERT_EQ(items.size(), 3);
    EXPECT_TRUE(items[1].stored);
    EXPECT_EQ(items[1].answerAt, u"2026-12-01 11:00:00"_s);
    EXPECT_EQ(items[1].text, u"二"_s);
    EXPECT_FALSE(items[0].stored);
    EXPECT_TRUE(items[2].automatic);

    spool.drop(item(1));
    spool.drop(item(9)); // not there: nothing changes
    EXPECT_EQ(spool.items().size(), 2);
    spool.drop(second);
    spool.drop(item(3));
    EXPECT_TRUE(spool.items().isEmpty());
    EXPECT_FALSE(QFile::exists(spool.fileName()));
}

TEST_F(ReceiveSpoolTest, AFullDiskRaisesAndKeepsTheSpoolAsItWas)
{
    spool.add({item(1), item(2)});
    QFile f(spool.fileName());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray before = f.readAll();
    f.close();
    const QString name = spool.fileName();
    // Fails writes to exactly the spool's path; reads, and writes to other names, go through. The
    // name is captured by value because the hook is kept beyond this statement.
    vq::platform::SetFileFault([name](const QString &path, vq::platform::FileAccess access) {
        return access == vq::platform::FileAccess::Write && path == name ? ENOSPC : 0;
    });
    // Stays empty if add() doesn't throw, which then fails the check on the message below.
    QString said;
    try {
        spool.add({item(3)});
    } catch (const vq::FileError &e) {
        said = QString::fromUtf8(e.what());
    }
    // Cleared before the assertions, since a failed ASSERT leaves the test at once and would carry
    // the full disk into later tests.
    vq::platform::SetFileFault({});
    EXPECT_TRUE(said.contains(u"磁盘已满"_s)) << said.toStdString();
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before) << "the messages taken before are lost";
    // Hidden files count too, so a dot-named temporary file would show up; the one expected file
    // is the spool itself.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1) << "something was left beside it";
}

TEST_F(ReceiveSpoolTest, UnreadableSpoolIsKeptAsideAndGivesNothing)
{
    QFile file(spool.fileName());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // JSON cut off inside a string, as an interrupted write would leave it.
    file.write("[{\"number\":\"138");
    file.close();
    EXPECT_TRUE(spool.items().isEmpty());
    EXPECT_FALSE(QFile::exists(spool.fileName()));
    EXPECT_EQ(QDir(dir.path()).entryList({u"RecvSpool.json.*"_s}, QDir::Files).size(), 1);
    spool.add({item(1)});
    EXPECT_EQ(spool.items().size(), 1);
}

// Each unreadable spool is kept, also two found within one second.
TEST_F(ReceiveSpoolTest, TwoUnreadableSpoolsOfOneSecondAreBothKeptAside)
{
    // The first content is broken JSON; the second parses, but is an object where the spool needs
    // an array, and counts as unreadable too.
    for (const char *content : {"[{", "{}"}) {
        QFile file(spool.fileName());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();
        // This read moves the file away before the next pass, whose WriteOnly open would otherwise
        // truncate it.
        EXPECT_TRUE(spool.items().isEmpty());
    }
    QStringList aside = QDir(dir.path()).entryList({u"RecvSpool.json.*"_s}, QDir::Files);
    ASSERT_EQ(aside.size(), 2);
    QStringList contents;
    for (const QString &name : aside) {
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        contents << QString::fromLatin1(file.readAll());
    }
    // Sorted by content so the test doesn't depend on how the kept files are named; "[" sorts
    // before "{".
    contents.sort();
    EXPECT_EQ(contents, (QStringList{u"[{"_s, u"{}"_s}));
}

// A hand-edited or damaged spool: entries a receive never writes are not
// given out (a time far ahead would move the receive date past every message
// still to come), the good ones are.
TEST_F(ReceiveSpoolTest, EntriesWithoutANumberOrAReceiveTimeAreNotGivenOut)
{
    QFile file(spool.fileName());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // One fault each: a time with a trailing character, a time that is no date, no time at all, a
    // number of spaces only, and two array elements that aren't objects.
    file.write(R"([{"number":"13800000001","text":"好","time":"2026-12-01 10:00:00"},
                   {"number":"13800000002","text":"远","time":"9999-12-31 23:59:59x"},
                   {"number":"13800000003","text":"坏","time":"zzzz"},
                   {"number":"13800000004","text":"空"},
                   {"number":"  ","text":"无号码","time":"2026-12-01 10:00:00"},
                   7, null])");
    file.close();
    const QList<ReceivedItem> items = spool.items();
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0].number, u"13800000001"_s);
}

TEST_F(ReceiveSpoolTest, AddsFromSeveralThreadsAreAllKept)
{
    std::vector<std::unique_ptr<QThread>> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back(QThread::create([this, t] {
            for (int i = 0; i < 10; ++i)
                spool.add({item(t * 10 + i)});
        }));
        threads.back()->start();
    }
    // All threads must end before the count is read, and before the vector goes: destroying a
    // running QThread aborts the program.
    for (auto &t : threads)
        t->wait();
    EXPECT_EQ(spool.items().size(), 40);
}

// Two programs of one user (started twice) each spool what their receive
// took: neither loses the other's entries.
TEST_F(ReceiveSpoolTest, AddsFromTwoProcessesAreAllKept)
{
    // The child works on its own copy of the spool object, so a lock held only in memory could not
    // keep the two apart. It adds 100 to 139 and the parent 0 to 39, which makes 80 distinct
    // numbers.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        for (int i = 0; i < 40; ++i)
            spool.add({item(100 + i)});
        // Leaves without running destructors; the child's copy of the temporary folder object
        // would otherwise delete the folder under the parent.
        _exit(0);
    }
    for (int i = 0; i < 40; ++i)
        spool.add({item(i)});
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(spool.items().size(), 80);
}

TEST(ReceivedItems, MalformedItemsOfAReplyAreSkipped)
{
    vq::NameValueList reply;
    reply.setValue(u"count"_s, u"4"_s);
    // Fields are number, text and time, parted by tabs. Item2 falls out for its time and Item3 for
    // its empty number, while Item4's empty text is allowed, so it becomes items[1].
    reply.setValue(u"Item1"_s, u"13800000001\t你好\t2026-12-01 10:00:00"_s);
    reply.setValue(u"Item2"_s, u"13800000002\t坏时间\tlater"_s);
    reply.setValue(u"Item3"_s, u"\t无号码\t2026-12-01 10:00:00"_s);
    reply.setValue(u"Item4"_s, u"13800000004\t\t2026-12-01 10:04:00"_s);
    const QList<ReceivedItem> items = vq::shell::ParseReceiveReply(reply, false);
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0].number, u"13800000001"_s);
    EXPECT_EQ(items[0].text, u"你好"_s);
    EXPECT_EQ(items[0].time, u"2026-12-01 10:00:00"_s);
    EXPECT_EQ(items[1].text, QString());
    EXPECT_FALSE(items[1].automatic);
}

TEST(ReceivedItems, ADamagedCountReadsOnlyTheItemsThatCame)
{
    // Once one lookup per number up to the count: minutes for this reply.
    for (const QString &count : {u"800000001"_s, u"2147483647"_s}) {
        SCOPED_TRACE(count.toStdString());
        vq::NameValueList reply;
        reply.setValue(u"count"_s, count);
        reply.setValue(u"Item1"_s, u"13800000001\t你好\t2026-12-01 10:00:00"_s);
        const QList<ReceivedItem> items = vq::shell::ParseReceiveReply(reply, true);
        ASSERT_EQ(items.size(), 1);
        EXPECT_EQ(items[0].number, u"13800000001"_s);
        EXPECT_TRUE(items[0].automatic);
    }
}

} // namespace
