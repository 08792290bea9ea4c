// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The main window with the program's own address book, sending pages and
// record windows instead of the shell's stand-ins, for as long as the guard
// lives; what was registered before comes back afterwards.

#include "RecordWindows.h"
#include "ShellParts.h"
#include "SmsPageServices.h"
#include "WaitUntil.h"
#include "db_Access.h"
#include "db_Vorqline.h"
#include "ui_CardListBrowser.h"
#include "ui_ConstTree.h"
#include "ui_MainForm.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace vq::test {

class RealWindows
{
public:
    RealWindows()
        : m_smsPage(vq::VqSmsSenderPage()), m_parts(vq::shell::SetShellParts({}))
    {
        vq::shell::SetShellParts(m_parts);
        vq::shell::RegisterRecordWindows();
    }
    ~RealWindows()
    {
        vq::shell::SetShellParts(m_parts);
        vq::SetVqSmsSenderPage(m_smsPage);
    }
    RealWindows(const RealWindows &) = delete;
    RealWindows &operator=(const RealWindows &) = delete;

private:
    vq::ISmsSenderPage *m_smsPage;
    vq::shell::ShellParts m_parts;
};

// A few colleagues in the address book of main window w, their group
// "同事" selected and listed, as a user's book looks on a working day.
inline void ShowColleagues(TVqMainForm *w)
{
    using namespace Qt::StringLiterals;
    auto db = vq::db::TVqDBHelper::Instance()->Data()->CreateDatabaseAccess();
    const QStringList names{u"张伟"_s, u"王芳"_s, u"李娜"_s, u"刘洋"_s, u"陈静"_s, u"杨磊"_s};
    for (int i = 0; i < names.size(); ++i)
        db->ExecuteNonQuery(u"insert into 名片信息表(姓名, 昵称, 手机号码, 类别) values('%1', '小%2', '1391234%3', '同事')"_s
                                .arg(names[i], names[i].right(1), QString::number(5670 + i)));
    auto *book = dynamic_cast<TVqCardListBrowser *>(w->FDefaultBrowser()->Widget());
    ASSERT_NE(book, nullptr);
    w->ReloadDefaultGroupTree();
    // the counts are read on a worker and the tree built when the read ends
    ASSERT_TRUE(waitUntil([book] { return !book->GroupTree()->IsLoading(); }));
    ASSERT_TRUE(book->GroupTree()->SelectPath(u"同事"_s));
    ASSERT_TRUE(waitUntil([book, n = int(names.size())] { return !book->IsLoading() && book->RowCount() == n; }));
}

} // namespace vq::test
