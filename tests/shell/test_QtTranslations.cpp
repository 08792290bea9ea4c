// SPDX-License-Identifier: GPL-3.0-or-later
// Qt's own texts read Chinese in every application a process makes: the
// translations go with the application they were installed in, and the next
// one installs them anew.
#include <QProcess>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include "WaitUntil.h"

using namespace Qt::StringLiterals;

namespace {

TEST(QtTranslations, ASecondApplicationInOneProcessReadsChineseToo)
{
    QProcess helper;
    helper.start(QStringLiteral(VQ_TRANSLATIONS_PER_APPLICATION), {});
    ASSERT_TRUE(helper.waitForFinished(vq::test::WaitCeilingMs)) << helper.errorString().toStdString();
    EXPECT_EQ(helper.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(helper.exitCode(), 0) << helper.readAllStandardError().toStdString();
    const QStringList lines = QString::fromUtf8(helper.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    EXPECT_EQ(lines, (QStringList{u"1 loaded 取消"_s, u"2 loaded 取消"_s}));
}

} // namespace
