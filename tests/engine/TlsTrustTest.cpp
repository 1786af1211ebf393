// The engine's shared trust: the caller's CAs, and Windows' root store looked up per issuer.
// Verifies the test CA's server certificate against it, no network involved.
#include <gtest/gtest.h>
#include <windows.h>
#include <wincrypt.h>
#undef X509_NAME
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <fstream>
#include <sstream>
#include <vector>
#include "engine/TlsTrust.h"
#include "tests/engine/EngineTestServer.h"

using enginetest::EngineTestServer;
using enginetest::WindowsPathOf;

namespace {
std::string ReadCaFile(const char* name)
{
    std::ifstream in(WindowsPathOf(EngineTestServer::CaFolder() + "/" + name).c_str(), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

X509* ParsePem(const std::string& pem)
{
    BIO* text = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    X509* certificate = PEM_read_bio_X509(text, nullptr, nullptr, nullptr);
    BIO_free(text);
    return certificate;
}

// Whether a connection trusting these extra CAs would accept the server's certificate.
bool ServerVerifies(const std::string& caPem, X509* server)
{
    SSL_CTX* context = SSL_CTX_new(TLS_client_method());
    bool verified = false;
    if (context && UseTlsTrust(*TlsTrustFor(caPem), context)) {
        X509_STORE_CTX* check = X509_STORE_CTX_new();
        verified = X509_STORE_CTX_init(check, SSL_CTX_get_cert_store(context), server, nullptr) == 1 &&
                   X509_verify_cert(check) == 1;
        X509_STORE_CTX_free(check);
    }
    SSL_CTX_free(context);
    return verified;
}

// Windows' roots that are valid now (under Wine: the host's roots).
std::vector<X509*> WindowsRoots()
{
    std::vector<X509*> roots;
    HCERTSTORE store = ::CertOpenSystemStoreW(0, L"ROOT");
    PCCERT_CONTEXT certificate = nullptr;
    while (store && (certificate = ::CertEnumCertificatesInStore(store, certificate)) != nullptr) {
        if (::CertVerifyTimeValidity(nullptr, certificate->pCertInfo) != 0)
            continue;
        const unsigned char* bytes = certificate->pbCertEncoded;
        if (X509* root = d2i_X509(nullptr, &bytes, static_cast<long>(certificate->cbCertEncoded)))
            roots.push_back(root);
    }
    if (store)
        ::CertCloseStore(store, 0);
    return roots;
}

class TlsTrustTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        caPem = ReadCaFile("ca.pem");
        if (caPem.empty())
            GTEST_SKIP() << "no test CA at " << EngineTestServer::CaFolder() << " (scripts/setup makes it)";
        server = ParsePem(ReadCaFile("server.pem"));
        untrusted = ParsePem(ReadCaFile("untrusted.pem"));
        ASSERT_NE(nullptr, server);
        ASSERT_NE(nullptr, untrusted);
    }
    void TearDown() override
    {
        X509_free(server);
        X509_free(untrusted);
    }

    std::string caPem;
    X509* server = nullptr;
    X509* untrusted = nullptr;   // signed by itself, in no store
};
}  // namespace

TEST_F(TlsTrustTest, TheGivenCaVouchesAndWithoutItNothingDoes)
{
    EXPECT_TRUE(ServerVerifies(caPem, server));
    EXPECT_FALSE(ServerVerifies(std::string(), server));
    // Asking again gives the same answers: each set of CAs keeps a store of its own.
    EXPECT_TRUE(ServerVerifies(caPem, server));
    EXPECT_FALSE(ServerVerifies(std::string(), server));
}

TEST_F(TlsTrustTest, AnIssuerMissingFromTheGivenCasIsLookedUpInWindowsRootStore)
{
    // A root stands for a chain that ends in Windows' store: its issuer is itself, which only
    // that store can supply. (A few roots may be refused for their usages.)
    const std::vector<X509*> roots = WindowsRoots();
    ASSERT_FALSE(roots.empty());
    size_t trusted = 0;
    for (X509* root : roots) {
        trusted += ServerVerifies(caPem, root) ? 1 : 0;
        X509_free(root);
    }
    EXPECT_GT(trusted, roots.size() / 2) << trusted << " of " << roots.size();
    EXPECT_FALSE(ServerVerifies(caPem, untrusted));
}
