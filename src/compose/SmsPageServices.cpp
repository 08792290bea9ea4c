// SPDX-License-Identifier: GPL-3.0-or-later
#include "SmsPageServices.h"

namespace vq {

namespace {
ISmsSenderPage *g_page = nullptr;
}

ISmsSenderPage *VqSmsSenderPage()
{
    return g_page;
}

// Overwrites without comparing, so a closing page checks first that it is still registered.
void SetVqSmsSenderPage(ISmsSenderPage *page)
{
    g_page = page;
}

} // namespace vq
