// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// "系统设置": the machine-level options ("vqSystem.Dat"), the history
// clearing, the birthday greeting, the holiday reminder with its festival
// list ("HOLIDAY.DAY"), the receive options and the automatic answers. Each
// page checks its values first and writes its keys only when they are
// sound; closing re-reads the product settings so they apply at once.

#include "ShellParts.h"

#include <QDialog>
#include <QStringList>

#include <memory>

class QMenu;

namespace Ui {
class TVqSystemForm;
}

namespace vq::db {
class TDBDatabaseManager;
}

class TVqSystemForm : public QDialog
{
public:
    explicit TVqSystemForm(QWidget *owner = nullptr);
    ~TVqSystemForm() override;

    std::unique_ptr<Ui::TVqSystemForm> ui;

    // The form while it is open, or nullptr.
    static TVqSystemForm *Showing();
    // Shows a new form modally with "数据清理" (clearing) or "系统设置"
    // active and the other of the two hidden, then frees it. Nothing while
    // one is open; false then.
    static bool ShowPage(QWidget *owner, bool clearing);

    // The festivals offered (86, repeats as they stand) and the file of the
    // chosen ones.
    static const QStringList &Festivals();
    static QString HolidayFileName();
    // The example texts shown while the fields are empty.
    static const QString BirthdayExample;
    static const QString HolidayExample;
    static const QString MobilesExample;

    // The insertable fields' menu, rebuilt at each click on "[插入特殊字段]".
    QMenu *FieldsMenu() const { return pm_Fields; }

    void done(int result) override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void LoadValues();
    void LoadAnswers();
    void btnSaveClick();
    void ClearHistory(bool all);
    void b_OkClick();
    void b_SaveClick();
    void MoveFestival(bool toChosen);
    void ShowFieldsMenu();
    void b_ResponseSaveClick();
    void EditAnswer(bool adding);
    void DeleteAnswer();
    bool RunLogsStatement(const QString &sql);

    // The example-text fields: their text, empty while the example shows.
    QString FieldText(QWidget *field) const;
    void SetFieldText(QWidget *field, const QString &text);
    void ShowExample(QWidget *field, bool example);

    std::unique_ptr<vq::shell::INumericEdit> m_speed;
    QMenu *pm_Fields = nullptr;
    vq::db::TDBDatabaseManager *FManager = nullptr;
    QStringList FIds;
    QStringList FRecvContents;
    QStringList FResponses;
};
