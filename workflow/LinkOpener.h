#pragma once
// The browser and file-manager launches of the pages go through one function, so that a test
// can see which link would have opened instead of starting a browser.
#include <windows.h>

using LinkOpener = INT_PTR (*)(LPCWSTR url);
// Opens a web link in the browser (OpenUrlInBrowser), unless a test put its own opener in place.
INT_PTR OpenLink(LPCWSTR url);
// Returns the opener that was in place; null puts the browser back.
LinkOpener SetLinkOpener(LinkOpener opener);
