// SPDX-License-Identifier: GPL-3.0-or-later
#include "SheetSourcePrivate.h"

using namespace Qt::StringLiterals;

namespace vq::db::sheets {

std::unique_ptr<SheetSource> openXls(const QString &path, QString *error)
{
    if (error) {
        *error = fileError(path, u"this kind of workbook cannot be read yet"_s);
    }
    return nullptr;
}

} // namespace vq::db::sheets
