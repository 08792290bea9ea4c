// SPDX-License-Identifier: GPL-3.0-or-later
#include "MmsPackageTarget.h"

namespace vq::mms {

namespace {
// Keeps the registered sending page and two callbacks in process-wide variables, so windows can
// reach each other without knowing each other's types. The page pointer is not owned: a page must
// clear it before it is destroyed.
IMmsPackageTarget *g_target = nullptr;
PhrasePicker g_phrasePicker;
PackageEditor g_packageEditor;
} // namespace

IMmsPackageTarget *MmsPackageTarget()
{
    return g_target;
}

void SetMmsPackageTarget(IMmsPackageTarget *page)
{
    g_target = page;
}

void ClearMmsPackageTarget(IMmsPackageTarget *page)
{
    if (g_target == page)
        g_target = nullptr;
}

void SetPhrasePicker(PhrasePicker picker)
{
    g_phrasePicker = std::move(picker);
}

const PhrasePicker &GetPhrasePicker()
{
    return g_phrasePicker;
}

void SetPackageEditor(PackageEditor editor)
{
    g_packageEditor = std::move(editor);
}

const PackageEditor &GetPackageEditor()
{
    return g_packageEditor;
}

void EditPackage(QWidget *parent, const QString &path)
{
    // Calling an empty std::function throws, hence the test.
    if (g_packageEditor)
        g_packageEditor(parent, path);
}

} // namespace vq::mms
