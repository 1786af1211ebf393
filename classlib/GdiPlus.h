#pragma once
// GDI+'s headers want min and max as macros, which NOMINMAX turns off, and COM's IStream.
#include <algorithm>
#include <windows.h>
#include <objidl.h>
namespace Gdiplus {
using std::max;
using std::min;
}  // namespace Gdiplus
#include <gdiplus.h>
