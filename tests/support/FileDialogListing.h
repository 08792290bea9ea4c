// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

namespace vq::test {

// The files (not folders) that Qt's own file dialog lists in `folder` under
// the first filter of `filter` (as the dialog gets it, "说明(*.a *.b);;…"),
// sorted; so a test sees what a user would be offered.
QStringList FilesListedByFileDialog(const QString &filter, const QString &folder);

} // namespace vq::test
