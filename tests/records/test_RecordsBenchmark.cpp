// SPDX-License-Identifier: GPL-3.0-or-later
// Run by hand: records_tests --gtest_also_run_disabled_tests --gtest_filter='RecordsBenchmark.*'
// 100,000 contacts loaded into a browser (with the longest pause of the
// main thread during the load), sorted by name, exported to .xls and .xlsx.

#include "RecordsFixture.h"

#include "ui_Base.h"
#include "ui_ui_ListBrowser.h"

#include <QSignalSpy>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

class RecordsBenchmark : public vq::test::RecordsTest
{};

TEST_F(RecordsBenchmark, DISABLED_HundredThousandContacts)
{
    addContacts(100000);
    TUIListBrowser b;
    b.SetTable(cards());
    b.DisplayFields() = {u"姓名"_s, u"手机号码"_s, u"单位"_s, u"类别"_s};
    b.resize(640, 480);
    b.show();
    // the longest gap between two ticks of a 5 ms timer tells how responsive the window stays
    QElapsedTimer gap;
    qint64 longest = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, &tick, [&] {
        longest = std::max(longest, gap.restart());
    });
    tick.start(5);
    gap.start();
    QElapsedTimer t;
    t.start();
    b.Load(QString());
    ASSERT_TRUE(waitLoaded(b));
    const qint64 load = t.elapsed();
    tick.stop();
    ASSERT_EQ(b.RowCount(), 100000);
    t.restart();
    b.Model()->Sort(u"姓名"_s, false);
    const qint64 sort = t.elapsed();
    printf("load %lld ms (longest main-thread pause %lld ms), sort by name %lld ms\n", load, longest, sort);
    for (const QString &name : {u"a.xls"_s, u"a.xlsx"_s, u"a.txt"_s, u"a.html"_s}) {
        QSignalSpy done(&b, &TUIListBrowser::ExportFinished);
        t.restart();
        b.SaveAs(TempPath + name, name.endsWith(u"html"_s) ? TUIListBrowser::ExportFormat::Html
                                  : name.endsWith(u"txt"_s) ? TUIListBrowser::ExportFormat::Text
                                                            : TUIListBrowser::ExportFormat::Excel);
        ASSERT_TRUE(waitFor([&] { return done.size() > 0; }));
        printf("export %s: %lld ms, %lld bytes\n", qPrintable(name), t.elapsed(),
               QFileInfo(TempPath + name).size());
        vq::TakeShownMessageBoxes();
    }
}

} // namespace
