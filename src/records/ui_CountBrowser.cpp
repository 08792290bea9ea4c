// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui_CountBrowser.h"

#include "db_Access.h"
#include "ui_Base.h"
#include "ui_ListBrowser.h"
#include "ui_ui_CountBrowser.h"
#include "ut_Base.h"
#include "ut_Vorqline.h"

#include <QHeaderView>
#include <QScopeGuard>

using namespace Qt::StringLiterals;

namespace {
// Fills a table widget from rows that arrive as name=value lines and writes the widget's contents
// out again as an HTML page. Load supplies the state: the first row gives the columns, each row
// gives its cells, and the caption is built last from Title. SaveAsHtml reads only the widget and
// Title, not the database, so the page shows whatever was loaded last. Title has to be set before
// Load, since a later change reaches the page but not the caption.
int g_countCounter = 0;
const QString TotalCaption = u"合计"_s;
} // namespace

TUICountBrowser::TUICountBrowser(QWidget *owner) : QFrame(owner), ui(std::make_unique<Ui::TUICountBrowser>())
{
    ui->setupUi(this);
    // The counter is raised before use, so the first frame of the process is TUICountBrowser1 and
    // no two frames get the same object name.
    setObjectName(u"TUICountBrowser"_s + QString::number(++g_countCounter));
    ui->lv_List->verticalHeader()->setDefaultSectionSize(ui->lv_List->fontMetrics().height() + 6);
    ui->lv_List->horizontalHeader()->setStretchLastSection(true);
    connect(ui->st_SaveAsHtml, &QToolButton::clicked, this,
            [this] { RunShowingErrors([this] { st_SaveAsHtmlClick(); }); });
    // deleteLater leaves the deletion to the event loop, so the button, a child of this frame, is
    // not destroyed while its own click is still being handled.
    connect(ui->st_Close, &QToolButton::clicked, this, &QObject::deleteLater, Qt::QueuedConnection);
}

TUICountBrowser::~TUICountBrowser() = default;

QString TUICountBrowser::CaptionText() const
{
    return ui->l_Caption->text();
}

void TUICountBrowser::Load(const QString &sql, vq::db::TDBDatabaseManager *dm)
{
    QTableWidget *list = ui->lv_List;
    list->clear();
    list->setRowCount(0);
    list->setColumnCount(0);
    const QColor highlight = palette().color(QPalette::Window);
    auto access = dm->CreateDatabaseAccess();
    list->setUpdatesEnabled(false);
    // Updates come back on when the scope is left, also when the query throws; without the guard a
    // failing query would leave the list frozen.
    auto enable = qScopeGuard([list] { list->setUpdatesEnabled(true); });
    const int rows = access->ExecuteQuery(sql, [&](void *, const QStringList &row) {
        // Columns are made from the first row alone, so a query without rows leaves the list with
        // neither columns nor headers.
        if (list->columnCount() == 0) {
            QStringList captions;
            for (const QString &line : row)
                captions.append(line.section(u'=', 0, 0));
            list->setColumnCount(int(captions.size()));
            list->setHorizontalHeaderLabels(captions);
        }
        const int r = list->rowCount();
        list->insertRow(r);
        const bool total = row.value(0).section(u'=', 1).trimmed() == TotalCaption;
        // Extra fields of a row longer than the first are dropped; a shorter row leaves its last
        // cells without an item.
        for (int c = 0; c < row.size() && c < list->columnCount(); ++c) {
            // Everything after the first equals sign is the value: 备注=a=b gives the header 备注 and
            // the cell a=b.
            auto *item = new QTableWidgetItem(row.at(c).section(u'=', 1));
            if (total)
                item->setBackground(highlight);
            list->setItem(r, c, item);
        }
        return false;
    });
    list->resizeColumnsToContents();
    ui->l_Caption->setText(u"%1(共%2行记录)"_s.arg(Title, QString::number(rows - 1)));
}

void TUICountBrowser::SaveAsHtml(const QString &fileName)
{
    const QTableWidget *list = ui->lv_List;
    const QString t = HtmlEncode(Title);
    QStringList lines{u"<html>"_s,
                      u"<head>"_s,
                      u"<meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\">"_s,
                      u"<title>"_s + t + u"</title>"_s,
                      u"<Style>"_s,
                      u"  table{"_s,
                      u"    border: 1 solid green;"_s,
                      u"    border-collapse: collapse;"_s,
                      u"    width: 100%;"_s,
                      u"  }"_s,
                      u"  td{"_s,
                      u"    border: 1 solid green;"_s,
                      u"  }"_s,
                      u"  h3{"_s,
                      u"    text-align: center;"_s,
                      u"  }"_s,
                      u"</style>"_s,
                      u"</head>"_s,
                      u"<body>"_s,
                      u"<h3>"_s + t + u"</h3>"_s,
                      u"<br>"_s,
                      u"<i>共("_s + QString::number(list->rowCount()) + u")条结果。"_s,
                      u"<table>"_s};
    QString header = u"<tr>"_s;
    for (int c = 0; c < list->columnCount(); ++c)
        header += u"<td>"_s + HtmlEncode(list->horizontalHeaderItem(c)->text()) + u"</td>"_s;
    lines.append(header + u"</tr>"_s);
    for (int r = 0; r < list->rowCount(); ++r) {
        QString line = u"<tr>"_s;
        for (int c = 0; c < list->columnCount(); ++c) {
            // A cell that Load left unset has no item; it is written as an empty td so that the
            // row keeps its number of columns.
            const QTableWidgetItem *item = list->item(r, c);
            line += u"<td>"_s + HtmlEncode(item ? item->text() : QString()) + u"</td>"_s;
        }
        lines.append(line + u"</tr>"_s);
    }
    lines += QStringList{u"</table>"_s, u"</body>"_s, u"</html>"_s};
    SaveTextToFile(GbkSafeHtml(lines.join(u"\r\n"_s) + u"\r\n"_s), fileName);
}

void TUICountBrowser::st_SaveAsHtmlClick()
{
    const QString name = vq::GetSaveFileName(this, u"另存为HTML页面"_s, TempPath + u"统计结果.html"_s,
                                             u"HTML文件(*.htm *.html)"_s);
    if (name.isEmpty())
        return;
    SaveAsHtml(name);
    OpenDocument(name);
}
