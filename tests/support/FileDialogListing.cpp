// SPDX-License-Identifier: GPL-3.0-or-later
#include "FileDialogListing.h"

#include "WaitUntil.h"

#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>

namespace vq::test {

// Lets Qt's own dialog load the folder, then reads the names back from the file system model
// behind it.
QStringList FilesListedByFileDialog(const QString &filter, const QString &folder)
{
    QFileDialog dialog;
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    bool loaded = false;
    auto *model = dialog.findChild<QFileSystemModel *>();
    if (!model)
        return {};
    // Connected before setDirectory() below, so the signal for this folder cannot be missed.
    QObject::connect(model, &QFileSystemModel::directoryLoaded, &dialog, [&](const QString &path) {
        if (QDir(path) == QDir(folder))
            loaded = true;
    });
    dialog.setNameFilter(filter);
    dialog.setDirectory(folder);
    waitUntil([&] { return loaded; }, 5000);
    const QModelIndex root = model->index(folder);
    QStringList names;
    for (int r = 0; r < model->rowCount(root); ++r) {
        const QModelIndex i = model->index(r, 0, root);
        // A file system model can keep files outside the name filter as disabled rows, so a row
        // counts only when enabled.
        if (!model->isDir(i) && (model->flags(i) & Qt::ItemIsEnabled))
            names.append(model->fileName(i));
    }
    names.sort();
    return names;
}

} // namespace vq::test
