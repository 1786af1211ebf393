/*
 * Keeps one replaceable opener in an atomic pointer: OpenLink calls it when one is set and
 * otherwise opens the URL in the browser.
 */
#include "workflow/LinkOpener.h"
#include <atomic>
#include "app/util/ShellUtil.h"

namespace {
// Starts null, so until SetLinkOpener installs something every link goes to OpenUrlInBrowser;
// being atomic, it can be swapped while another thread opens a link.
std::atomic<LinkOpener> g_opener{nullptr};
}

INT_PTR OpenLink(LPCWSTR url)
{
    const LinkOpener opener = g_opener.load();
    return opener ? opener(url) : OpenUrlInBrowser(url);
}

LinkOpener SetLinkOpener(LinkOpener opener)
{
    // exchange both installs the new opener and hands back the previous one in one step, so a
    // caller can restore exactly what was there before.
    return g_opener.exchange(opener);
}
