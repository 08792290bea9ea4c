// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// "编辑短语": one phrase of the library with its category (a new category
// may be typed and is recorded on save). TVqPhraseListBrowser is the library
// ("常用短语") with its category tree.

#include "ui_Editor.h"
#include "ui_TreeListBrowser.h"

#include <QPointer>

#include <memory>

namespace Ui {
class TVqPhraseEditor;
}

class TVqPhraseEditor : public TUIEditor
{
    Q_OBJECT

public:
    explicit TVqPhraseEditor(QWidget *owner = nullptr);
    ~TVqPhraseEditor() override;

    void Reset() override;
    bool Load(const QString &filter) override;
    void Save() override;

    // set by the opener; the SMS page marks its editors "smsPageClick"
    QString FAddPhrase;
    // The phrase's text, as the opener fills it in (the SMS page's text).
    void SetContent(const QString &text);

    std::unique_ptr<Ui::TVqPhraseEditor> ui;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void b_SaveClick();
};

class TVqPhraseListBrowser : public TUITreeListBrowser
{
public:
    explicit TVqPhraseListBrowser(QWidget *owner = nullptr);
    ~TVqPhraseListBrowser() override;
};

// The open phrase library; null when none.
extern QPointer<TVqPhraseListBrowser> ActivePhraseBrowser;
