#pragma once
// The certificates that the engine's TLS connections trust: the caller's own CAs, and
// Windows' root store for any issuer that those don't supply. One store for each set of CAs,
// shared by every connection after it. Windows' roots are looked up one issuer at a time, as
// needed, not imported whole: reading the whole store costs about a thousand registry calls,
// which under Wine held up the first connection of every download by a few tenths of a second.
#include <openssl/ssl.h>
#include <string>

struct TlsTrust;

// The trust for these extra CAs (PEM text, may be empty); lives as long as the process.
TlsTrust* TlsTrustFor(const std::string& caPem);

// Gives the context the shared store; false when it cannot be made.
bool UseTlsTrust(TlsTrust& trust, SSL_CTX* context);
