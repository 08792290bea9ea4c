// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Any query as a report: one column per result column, one row per result
// row, the "合计" row highlighted, and the report as an HTML page.

#include <QFrame>

#include <memory>

namespace Ui {
class TUICountBrowser;
}

namespace vq::db {
class TDBDatabaseManager;
}

class TUICountBrowser : public QFrame
{
public:
    explicit TUICountBrowser(QWidget *owner = nullptr);
    ~TUICountBrowser() override;

    std::unique_ptr<Ui::TUICountBrowser> ui;
    QString Title;

    // Runs the query on the database and shows its rows; a failing query
    // throws (the rows shown so far stay, the caption is not changed).
    void Load(const QString &sql, vq::db::TDBDatabaseManager *dm);
    // The report page (GBK, declared as GB2312; values HTML-encoded).
    void SaveAsHtml(const QString &fileName);
    QString CaptionText() const;

private:
    void st_SaveAsHtmlClick();
};
