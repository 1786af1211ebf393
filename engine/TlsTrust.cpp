/*
 * Builds one OpenSSL certificate store per distinct CA text: the given PEM certificates go in up
 * front, and the Windows ROOT store is consulted through a custom lookup only when verification
 * needs an issuer the store lacks. TlsTrustFor finds or makes the trust for a text, UseTlsTrust
 * builds its store on first use and shares it with an SSL_CTX, and FindWindowsRoot copies matching
 * Windows roots into that store. One mutex guards the map, the lazy store and the lazily opened
 * Windows store.
 */
#include "engine/TlsTrust.h"
#include <windows.h>
#include <wincrypt.h>
#undef X509_NAME   // wincrypt's constant, not OpenSSL's type
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

// Owned by g_trusts and keyed by caPem, so its address stays fixed for the lookup that points at
// it.
struct TlsTrust {
    std::string caPem;
    X509_STORE* store = nullptr;       // made on first use, then kept
    HCERTSTORE windowsRoots = nullptr; // opened on the first issuer looked up, then kept
};

namespace {
std::mutex g_mutex;
std::map<std::string, std::unique_ptr<TlsTrust>> g_trusts;
// Made once and shared by every store; created inside MakeStore while g_mutex is held.
X509_LOOKUP_METHOD* g_windowsRoots = nullptr;

bool ValidNow(const CERT_INFO& info)
{
    FILETIME now;
    ::GetSystemTimeAsFileTime(&now);
    // Valid from NotBefore through NotAfter, both ends included.
    return ::CompareFileTime(&info.NotBefore, &now) <= 0 && ::CompareFileTime(&now, &info.NotAfter) <= 0;
}

// The same choice as libcurl makes from Windows' store: a root that is valid now, may sign
// certificates and may vouch for servers.
bool VouchesForServers(PCCERT_CONTEXT certificate)
{
    if (!certificate->pbCertEncoded || !ValidNow(*certificate->pCertInfo))
        return false;
    BYTE keyUsage[2] = {};
    if (::CertGetIntendedKeyUsage(certificate->dwCertEncodingType, certificate->pCertInfo, keyUsage,
                                  sizeof(keyUsage))) {
        if (!(keyUsage[0] & CERT_KEY_CERT_SIGN_KEY_USAGE))
            return false;
    } else if (::GetLastError()) {
        return false;
    }
    DWORD size = 0;
    // A certificate whose enhanced usages can't be read passes.
    if (!::CertGetEnhancedKeyUsage(certificate, 0, nullptr, &size))
        return true;
    std::vector<BYTE> room(size);
    CERT_ENHKEY_USAGE* usage = reinterpret_cast<CERT_ENHKEY_USAGE*>(room.data());
    if (!::CertGetEnhancedKeyUsage(certificate, 0, usage, &size))
        return true;
    if (usage->cUsageIdentifier == 0)   // none listed: good for all uses, or for none
        return static_cast<HRESULT>(::GetLastError()) == CRYPT_E_NOT_FOUND;
    for (DWORD i = 0; i < usage->cUsageIdentifier; ++i)
        if (std::strcmp(usage->rgpszUsageIdentifier[i], szOID_PKIX_KP_SERVER_AUTH) == 0)
            return true;
    return false;
}

// OpenSSL asks for an issuer that the store lacks: the Windows roots of that name join the
// store, and the first of them is the answer (borrowed from the store, as OpenSSL's own
// folder lookup does).
int FindWindowsRoot(X509_LOOKUP* lookup, X509_LOOKUP_TYPE type, const X509_NAME* name, X509_OBJECT* answer)
{
    if (type != X509_LU_X509)
        return 0;
    unsigned char* der = nullptr;
    // Windows searches by the subject's DER encoding, so OpenSSL's name is encoded first into der,
    // freed below.
    const int derLength = i2d_X509_NAME(name, &der);
    if (derLength <= 0)
        return 0;
    X509_STORE* store = X509_LOOKUP_get_store(lookup);
    TlsTrust* trust = static_cast<TlsTrust*>(X509_LOOKUP_get_method_data(lookup));
    X509* first = nullptr;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (!trust->windowsRoots)
            trust->windowsRoots = ::CertOpenSystemStoreW(0, L"ROOT");
        CERT_NAME_BLOB subject = {static_cast<DWORD>(derLength), der};
        PCCERT_CONTEXT found = nullptr;
        // Passing the previous match continues the search after it; the call releases that
        // previous context.
        while (trust->windowsRoots &&
               (found = ::CertFindCertificateInStore(trust->windowsRoots, X509_ASN_ENCODING, 0,
                                                     CERT_FIND_SUBJECT_NAME, &subject, found))) {
            if (!VouchesForServers(found))
                continue;
            const unsigned char* bytes = found->pbCertEncoded;
            X509* root = d2i_X509(nullptr, &bytes, static_cast<long>(found->cbCertEncoded));
            // Each usable match joins the store, so later chains find it without another lookup;
            // only the first becomes the answer.
            if (root && X509_STORE_add_cert(store, root) && !first)
                first = root;
            else
                X509_free(root);
        }
    }
    OPENSSL_free(der);
    if (!first)
        return 0;
    const int answered = X509_OBJECT_set1_X509(answer, first);
    X509_free(first);   // the store holds it; the answer borrows it
    if (answered)
        X509_free(first);
    return answered;
}

void AddPem(X509_STORE* store, const std::string& pem)
{
    // Texts without certificates add nothing, and PEM items other than certificates are skipped.
    if (pem.empty())
        return;
    BIO* text = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    if (!text)
        return;
    STACK_OF(X509_INFO)* items = PEM_X509_INFO_read_bio(text, nullptr, nullptr, nullptr);
    for (int i = 0; items && i < sk_X509_INFO_num(items); ++i) {
        X509_INFO* item = sk_X509_INFO_value(items, i);
        if (item->x509)
            X509_STORE_add_cert(store, item->x509);
    }
    sk_X509_INFO_pop_free(items, X509_INFO_free);
    BIO_free(text);
}

X509_STORE* MakeStore(TlsTrust& trust)
{
    if (!g_windowsRoots) {
        g_windowsRoots = X509_LOOKUP_meth_new("Windows root store");
        if (!g_windowsRoots || !X509_LOOKUP_meth_set_get_by_subject(g_windowsRoots, &FindWindowsRoot))
            return nullptr;
    }
    X509_STORE* store = X509_STORE_new();
    if (!store)
        return nullptr;
    X509_LOOKUP* lookup = X509_STORE_add_lookup(store, g_windowsRoots);
    // Method data points at the trust so FindWindowsRoot can reach its Windows store; g_trusts
    // keeps that trust alive.
    if (!lookup || !X509_LOOKUP_set_method_data(lookup, &trust)) {
        X509_STORE_free(store);
        return nullptr;
    }
    AddPem(store, trust.caPem);
    return store;
}
}  // namespace

TlsTrust* TlsTrustFor(const std::string& caPem)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    // A new text gets an empty slot that is filled once; the same text then yields the same trust.
    std::unique_ptr<TlsTrust>& trust = g_trusts[caPem];
    if (!trust) {
        trust = std::make_unique<TlsTrust>();
        trust->caPem = caPem;
    }
    return trust.get();
}

bool UseTlsTrust(TlsTrust& trust, SSL_CTX* context)
{
    X509_STORE* store = nullptr;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        // A store that failed to build stays null and is tried again on the next call.
        if (!trust.store)
            trust.store = MakeStore(trust);
        store = trust.store;
    }
    if (!store)
        return false;
    // set1 takes its own reference, so this context and the trust share the store.
    SSL_CTX_set1_cert_store(context, store);
    return true;
}
