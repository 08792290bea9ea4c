// SPDX-License-Identifier: GPL-3.0-or-later
// The printers every test program gets without including them: a failed
// comparison of texts shows the texts.

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>
#include <QStringList>

using namespace Qt::StringLiterals;

namespace {

// Each value is printed while the table is built, and the loop then compares plain std::string
// texts, so a failure here doesn't depend on the Qt printers under test.
TEST(Printers, TextsPrintAsTheirWords)
{
    struct Case {
        std::string printed, expected;
    };
    const Case cases[] = {
        {testing::PrintToString(u"登录失败：请重新登录！"_s), "\"登录失败：请重新登录！\""},
        {testing::PrintToString(u"a\r\rb\n\t\"c\\"_s), R"("a\r\rb\n\t\"c\\")"},
        {testing::PrintToString(QString(u"x"_s + QChar(0x01))), R"("x\u0001")"},
        {testing::PrintToString(QString()), "\"\""},
        {testing::PrintToString(QChar(u'新')), "'新'"},
        {testing::PrintToString(QChar(u'\r')), R"('\r')"},
        {testing::PrintToString(QStringList{u"新分组"_s, u"a b"_s}), "{\"新分组\", \"a b\"}"},
        {testing::PrintToString(QStringList()), "{}"},
        {testing::PrintToString(u"号码=1390000\r\n"_s.toUtf8()), R"("号码=1390000\r\n")"},
        // GBK's "中文" and a stray byte are no UTF-8: their bytes
        {testing::PrintToString(QByteArray("\xD6\xD0\xCE\xC4 \x01")), R"("\xD6\xD0\xCE\xC4 \u0001")"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.printed, c.expected);
}

TEST(Printers, AFailedComparisonShowsBothTexts)
{
    // EXPECT_NONFATAL_FAILURE looks for one piece of text per failure, so the same comparison runs
    // twice, once for each side.
    EXPECT_NONFATAL_FAILURE(EXPECT_EQ(u"新分组"_s, u"新分组1"_s), "\"新分组1\"");
    EXPECT_NONFATAL_FAILURE(EXPECT_EQ(u"新分组"_s, u"新分组1"_s), "\"新分组\"");
    EXPECT_NONFATAL_FAILURE(EXPECT_EQ((QStringList{u"甲"_s}), (QStringList{u"乙"_s})), "{\"乙\"}");
    EXPECT_NONFATAL_FAILURE(EXPECT_EQ(QChar(u'甲'), QChar(u'乙')), "'乙'");
    EXPECT_NONFATAL_FAILURE(EXPECT_EQ(QByteArray("ok"), QByteArray("失败")), "\"失败\"");
}

} // namespace
