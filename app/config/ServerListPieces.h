#pragma once
// The built-in server addresses, enciphered (the source is generated at build time from the
// build's address setting and its resource pack).
#include "classlib/CStringArray.h"

// Appends one enciphered text per built-in address, in the configured order.
void AddEncipheredServerList(CStringArray& list);
