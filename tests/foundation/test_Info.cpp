// SPDX-License-Identifier: GPL-3.0-or-later
#include "TestProgramFolder.h"
#include "ut_Info.h"

#include <QDir>
#include <QFile>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>

using namespace Qt::StringLiterals;

TEST(IsMobileNumber, FollowsTheRule)
{
    struct Case { QString text; bool ok; };
    const Case cases[] = {
        {u"13800138000"_s, true},
        {u"14800138000"_s, true},
        {u"15800138000"_s, true},
        {u"17800138000"_s, true},
        {u"18800138000"_s, true},
        {u"10800138000"_s, false},
        {u"11800138000"_s, false},
        {u"12800138000"_s, false},
        {u"16800138000"_s, false},
        {u"19800138000"_s, false},
        {u"1380013800"_s, false},    // 10 digits
        {u"138001380001"_s, false},  // 12 digits
        {u"1380013800a"_s, false},
        {u"13800 38000"_s, false},
        {u"+8613800138000"_s, false},
        {u"01012345678"_s, true},    // "0" and 11 characters
        {u"010123456789"_s, true},   // any length from 11
        {u"0101234567890123"_s, true},
        {u"0101234567"_s, false},    // 10 characters
        {u"0101234567x"_s, false},
        {u"23800138000"_s, false},
        {u"１３８００１３８０００"_s, false}, // full-width digits are not digits here
        {u""_s, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(vq::IsMobileNumber(c.text), c.ok) << c.text.toStdString();
}

TEST(TInfo, IsFirstInFirstOut)
{
    vq::TInfo queue;
    EXPECT_EQ(queue.count(), 0);
    queue.InfoPush(u"1"_s, u"13800138000"_s, u"你好"_s, u"2024-01-01 08:00:00"_s);
    queue.InfoPush({}, {}, {}, {});
    queue.InfoPush(u"3"_s, u"13900139000"_s, u"c"_s, {});
    EXPECT_EQ(queue.count(), 3);

    vq::MsgInfo m;
    ASSERT_TRUE(queue.InfoPop(m));
    EXPECT_EQ(m.ID, u"1"_s);
    EXPECT_EQ(m.Mobile, u"13800138000"_s);
    EXPECT_EQ(m.Content, u"你好"_s);
    EXPECT_EQ(m.AtTime, u"2024-01-01 08:00:00"_s);
    ASSERT_TRUE(queue.InfoPop(m));
    EXPECT_TRUE(m.ID.isEmpty() && m.Mobile.isEmpty() && m.Content.isEmpty() && m.AtTime.isEmpty());
    ASSERT_TRUE(queue.InfoPop(m));
    EXPECT_EQ(m.ID, u"3"_s);
    EXPECT_EQ(queue.count(), 0);

    // Empty: reported, and the record is left alone.
    EXPECT_FALSE(queue.InfoPop(m));
    EXPECT_EQ(m.ID, u"3"_s);
}

TEST(TInfo, OneProducerOneConsumerLoseNothing)
{
    vq::TInfo queue;
    constexpr int total = 20000;
    std::unique_ptr<QThread> producer(QThread::create([&] {
        for (int i = 0; i < total; ++i)
            queue.InfoPush(QString::number(i), {}, {}, {});
    }));
    producer->start();
    int expected = 0;
    bool inOrder = true;
    while (expected < total) {
        vq::MsgInfo m;
        if (queue.count() > 0) {
            // A count seen above zero stays so for the one consumer.
            ASSERT_TRUE(queue.InfoPop(m));
            inOrder = inOrder && m.ID == QString::number(expected);
            ++expected;
        } else {
            QThread::yieldCurrentThread();
        }
    }
    producer->wait();
    EXPECT_TRUE(inOrder);
    EXPECT_EQ(queue.count(), 0);
}

class FileHelpersTest : public vq::test::ProgramFolderTest
{
protected:
    void touch(const QString &path)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
};

TEST_F(FileHelpersTest, ClearFolderFilesKeepsSubFolders)
{
    const QString root = folder.path() + u"MmsDepot/彩信仓库"_s;
    ASSERT_TRUE(QDir().mkpath(root + u"/sub"_s));
    touch(root + u"/a.tms"_s);
    touch(root + u"/.hidden"_s);
    touch(root + u"/帧.txt"_s);
    touch(root + u"/sub/inner.tms"_s);
    ASSERT_TRUE(QFile::link(root + u"/a.tms"_s, root + u"/link"_s));

    // Written the way stored paths are, with '\' and without the trailing one.
    QString stored = root;
    stored.replace(u'/', u'\\');
    EXPECT_TRUE(vq::ClearFolderFiles(stored));
    EXPECT_EQ(QDir(root).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
              QStringList{u"sub"_s});
    EXPECT_TRUE(QFile::exists(root + u"/sub/inner.tms"_s));

    EXPECT_TRUE(vq::ClearFolderFiles(folder.path() + u"does-not-exist\\"_s));
}

TEST_F(FileHelpersTest, GetFileDateTimeGivesLocalTimeOrTheZeroFileTime)
{
    const QDateTime before = QDateTime::currentDateTime().addSecs(-2);
    touch(folder.file(u"a.tms"_s));
    const QDateTime t = vq::GetFileDateTime(folder.file(u"a.tms"_s));
    ASSERT_TRUE(t.isValid());
    EXPECT_EQ(t.timeSpec(), Qt::LocalTime);
    EXPECT_GE(t, before);
    EXPECT_LE(t, QDateTime::currentDateTime().addSecs(2));

    // A file that cannot be opened: the zero file time, 1 January 1601 UTC,
    // as local time (a missing file, and one without read permission).
    const QDateTime zero = QDateTime(QDate(1601, 1, 1), QTime(0, 0), Qt::UTC).toLocalTime();
    touch(folder.file(u"locked.tms"_s));
    QFile::setPermissions(folder.file(u"locked.tms"_s), QFileDevice::WriteOwner);
    const bool unreadable = !QFile(folder.file(u"locked.tms"_s)).open(QIODevice::ReadOnly); // not as root
    for (const QString &name : {u"missing.tms"_s, u"locked.tms"_s}) {
        if (name == u"locked.tms"_s && !unreadable)
            continue;
        const QDateTime none = vq::GetFileDateTime(folder.file(name));
        ASSERT_TRUE(none.isValid()) << name.toStdString();
        EXPECT_EQ(none.timeSpec(), Qt::LocalTime) << name.toStdString();
        EXPECT_EQ(none, zero) << name.toStdString();
        EXPECT_EQ(none.toUTC().date(), QDate(1601, 1, 1)) << name.toStdString();
    }
}
