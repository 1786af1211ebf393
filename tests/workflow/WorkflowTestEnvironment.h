#pragma once
// What the main-window tests share: the program's own resource pack and OEM values, a work
// folder, the simulated machines, and the sample servers that the ctest fixture started.
#include <string>

namespace workflowtest {
// The addresses of a sample server started by the fixture ("main", "newer", "abandon",
// "faulty"), in the form VARNIX_SERVER_ADDRESSES takes: HTTPS plain first, then HTTP encrypted.
std::wstring ServerAddresses(const std::wstring& variant);
// One address of the main server, path included ("/extra/garbage.ini" ...).
std::wstring MainServerUrl(const std::wstring& path);
// An address where nothing listens.
std::wstring DeadServerAddresses();
void UseServerAddresses(const std::wstring& addresses);
}  // namespace workflowtest
