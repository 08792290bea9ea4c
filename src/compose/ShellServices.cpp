// SPDX-License-Identifier: GPL-3.0-or-later
#include "ShellServices.h"

namespace vq {

namespace {
// Not owned: nothing here deletes it, and a later registration replaces the earlier one.
IMainFormServices *g_mainForm = nullptr;
}

IMainFormServices *VqMainForm()
{
    return g_mainForm;
}

void SetVqMainForm(IMainFormServices *mainForm)
{
    g_mainForm = mainForm;
}

} // namespace vq
