// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui_Editor.h"

#include "db_Base.h"
#include "db_Vorqline.h"

using namespace Qt::StringLiterals;

// Supplies the defaults of the record editors: Load finds nothing, Reset does nothing, Save only
// calls OnSave when it is set, and ShowModal runs the dialog.
int EditorAddMode = 0;

namespace {
int g_editorCounter = 0;
}

EEditorError::EEditorError(const QString &message) : std::runtime_error(message.toStdString()), m_message(message) {}

TUIEditor::TUIEditor(QWidget *owner) : QDialog(owner)
{
    setObjectName(u"TUIEditor"_s + QString::number(++g_editorCounter));
}

TUIEditor::~TUIEditor() = default;

void TUIEditor::Reset() {}

void TUIEditor::Save()
{
    if (OnSave)
        OnSave(this);
}

bool TUIEditor::Load(const QString &)
{
    return false;
}

void TUIEditor::Verify()
{
    // Without a table there are no rules to apply, so the row passes.
    if (!Table)
        return;
    // The table's fields drive the check, so a line of FRow that names no field of the table is
    // not looked at.
    for (const vq::db::TDBTableField &field : Table->Fields) {
        if (field.Type_.contains(u"autoincrement"_s, Qt::CaseInsensitive))
            continue;
        if (!vq::db::TVqDBHelper::IsValid(field, vq::db::infoValue(FRow, field.Name)))
            throw EEditorError(field.Name + u"不符合填写规则。"_s);
    }
}

int TUIEditor::ShowModal()
{
    return exec();
}
