// SPDX-License-Identifier: GPL-3.0-or-later
// The interfaces through which the shell uses the parts of other libraries:
// the registered factories win over the stand-ins, and the numeric edit
// keeps the range rules the system settings form relies on.
#include "ShellParts.h"

#include "SkinFile.h"
#include "ui_Base.h"

#include <QTemporaryDir>
#include <QFile>

#include <QWidget>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace vq::shell;

namespace {

// Uses the shell's exchangeable parts solely through their creation functions and interfaces.
// SetShellParts installs a set of factories for the whole process and hands back the previous set,
// which the second test puts back before it looks at the default parts. The last test relies on
// that default skin component being the real engine and feeds it files it builds itself.
TEST(ShellParts, NumericEditKeepsItsValueInsideTheRange)
{
    QWidget parent;
    auto edit = CreateNumericEdit(&parent);
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->Widget()->parentWidget(), &parent);
    edit->SetRange(10, 600);
    edit->SetDisplayFormat(u",0;(,0)"_s);
    EXPECT_EQ(edit->Min(), 10);
    EXPECT_EQ(edit->Max(), 600);
    // Both ends belong to the range, and a value outside moves to the nearer end: 5 becomes 10 and
    // 700 becomes 600.
    const struct { double in; int out; } cases[] = {{200, 200}, {5, 10}, {700, 600}, {600, 600}, {10, 10}};
    for (const auto &c : cases) {
        edit->SetValue(c.in);
        EXPECT_EQ(edit->IntValue(), c.out) << c.in;
    }
}

TEST(ShellParts, RegisteredFactoriesReplaceTheStandIns)
{
    // The file name is the mark that tells this part from the default one, whose name is empty.
    struct Skin : ISkinData
    {
        bool LoadFromFile(const QString &) override { return true; }
        bool Active() const override { return true; }
        void SetActive(bool) override {}
        void AddNestForm(QWidget *, QWidget *) override {}
        QString FileName() const override { return u"registered"_s; }
    };
    ShellParts parts;
    parts.skinData = [](QWidget *) { return std::make_unique<Skin>(); };
    const ShellParts before = SetShellParts(parts);
    EXPECT_EQ(CreateSkinData(nullptr)->FileName(), u"registered"_s);
    // Restored before the checks below, which need the default part, and so that later tests don't
    // get the local Skin.
    SetShellParts(before);
    auto standIn = CreateSkinData(nullptr);
    EXPECT_FALSE(standIn->Active());
    EXPECT_FALSE(standIn->LoadFromFile(u"/nonexistent/skin.skn"_s));
    EXPECT_EQ(standIn->FileName(), QString());

    QWidget owner;
    auto browser = CreateCardListBrowser(&owner);
    browser->SetTitle(u"通讯录"_s);
    browser->AppendDisplayFields(u"生日"_s);
    browser->LoadGroupTree(false, {});
    browser->Load(u"false"_s);
    EXPECT_EQ(browser->Title(), u"通讯录"_s);
    // The line break goes in front of each appended field, even when the list was empty.
    EXPECT_EQ(browser->DisplayFields(), u"\r\n生日"_s);
    EXPECT_EQ(browser->Filter(), u"false"_s);
    EXPECT_EQ(browser->Widget()->parentWidget(), &owner);
}

// The shell's skin component is the engine itself: it loads real skins only
// and shows the engine's one message for a skin of another version.
TEST(ShellParts, SkinComponentLoadsSkinsAndRefusesOtherVersions)
{
    QTemporaryDir dir;
    // The file closes when the lambda returns, so its bytes are on disk before the caller loads
    // it. EXPECT is used because ASSERT can't stand in a lambda that returns a value.
    auto write = [&](const QString &name, const QByteArray &bytes) {
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return f.fileName();
    };
    const QList<vq::skin::TSkinEntry> entries{{u"skin.ini"_s, "[TitlebarSkin]\r\nSkinName=t\r\n"}};
    auto skin = CreateSkinData(nullptr);
    // Empties the record of boxes from earlier tests, so what is taken below was shown by these
    // two loads.
    vq::TakeShownMessageBoxes();
    EXPECT_FALSE(skin->LoadFromFile(write(u"text.skn"_s, "no skin")));
    EXPECT_FALSE(skin->LoadFromFile(write(u"old.skn"_s, vq::skin::BuildSkinContainer(entries, 10000))));
    const auto shown = vq::TakeShownMessageBoxes();
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_TRUE(shown.last().text.startsWith(u"This is Older Skin File"_s));
    EXPECT_EQ(skin->FileName(), QString());
    // Same entries as the refused file; the number alone differs, 10000 against 20000.
    const QString good = write(u"good.skn"_s, vq::skin::BuildSkinContainer(entries, 20000));
    EXPECT_TRUE(skin->LoadFromFile(good));
    EXPECT_EQ(skin->FileName(), good);
    skin->SetActive(true);
    EXPECT_TRUE(skin->Active());
    skin->SetActive(false);
}

} // namespace
