#include "engine/TlsReadBuffer.h"
#include <mutex>
#include <new>

namespace {
const int kTlsReadBuffer = 1024 * 1024;
const int kLargeTlsReadBuffer = 4 * 1024 * 1024;

// The rounds of this thread; 0 on a thread that doesn't count them.
thread_local unsigned g_readRound = 0;

// A buffer that runs dry in the middle of a record would be refilled at once, and again for
// the next record, each time with the few bytes that came meanwhile: a fast stream then costs a
// receive call for every few records. So a connection refills once a round: after that it
// reports "try again", its round ends, and the next round's refill takes all that came since.
// (The rest of that record can only come from the socket, which wakes the next round.)
struct FilterState {
    unsigned refilledInRound = 0;
};

int FilterRead(BIO* filter, char* out, int length)
{
    BIO_clear_retry_flags(filter);
    BIO* buffer = BIO_next(filter);
    FilterState* state = static_cast<FilterState*>(BIO_get_data(filter));
    if (g_readRound != 0 && BIO_ctrl(buffer, BIO_CTRL_PENDING, 0, nullptr) < length) {
        if (state->refilledInRound == g_readRound) {
            BIO_set_retry_read(filter);
            return -1;
        }
        state->refilledInRound = g_readRound;
    }
    const int got = BIO_read(buffer, out, length);
    BIO_copy_next_retry(filter);
    return got;
}

int FilterWrite(BIO* filter, const char* in, int length)
{
    BIO_clear_retry_flags(filter);
    const int put = BIO_write(BIO_next(filter), in, length);
    BIO_copy_next_retry(filter);
    return put;
}

long FilterControl(BIO* filter, int command, long number, void* pointer)
{
    BIO* next = BIO_next(filter);
    return next ? BIO_ctrl(next, command, number, pointer) : 0;
}

int FilterCreate(BIO* filter)
{
    FilterState* state = new (std::nothrow) FilterState();
    if (!state)
        return 0;
    BIO_set_data(filter, state);
    BIO_set_init(filter, 1);
    return 1;
}

int FilterDestroy(BIO* filter)
{
    delete static_cast<FilterState*>(BIO_get_data(filter));
    BIO_set_data(filter, nullptr);
    return 1;
}

struct FilterMethod {
    BIO_METHOD* method;
    int type;
};

FilterMethod OneRefillARoundFilter()
{
    static BIO_METHOD* method = nullptr;
    static int type = 0;
    static std::once_flag made;
    std::call_once(made, [] {
        type = BIO_get_new_index() | BIO_TYPE_FILTER;
        method = BIO_meth_new(type, "one refill a round");
        if (method && !(BIO_meth_set_read(method, FilterRead) && BIO_meth_set_write(method, FilterWrite) &&
                        BIO_meth_set_ctrl(method, FilterControl) && BIO_meth_set_create(method, FilterCreate) &&
                        BIO_meth_set_destroy(method, FilterDestroy))) {
            BIO_meth_free(method);
            method = nullptr;
        }
    });
    return FilterMethod{method, type};
}

void PutBufferUnder(const SSL* constSsl, int where, int size)
{
    if (!(where & SSL_CB_HANDSHAKE_START))
        return;
    const FilterMethod filterMethod = OneRefillARoundFilter();
    SSL* ssl = const_cast<SSL*>(constSsl);
    BIO* socket = SSL_get_rbio(ssl);
    // A later handshake on the same connection (a key update) finds the buffer in place.
    if (!socket || !filterMethod.method || BIO_method_type(socket) == filterMethod.type)
        return;
    BIO* buffer = BIO_new(BIO_f_buffer());
    BIO* filter = BIO_new(filterMethod.method);
    if (!buffer || !filter || BIO_set_read_buffer_size(buffer, size) != 1 || !BIO_up_ref(socket)) {
        BIO_free(buffer);
        BIO_free(filter);
        return;
    }
    SSL_set0_rbio(ssl, BIO_push(filter, BIO_push(buffer, socket)));
}
}  // namespace

void BufferTlsReads(const SSL* ssl, int where, int)
{
    PutBufferUnder(ssl, where, kTlsReadBuffer);
}

void BufferLargeTlsReads(const SSL* ssl, int where, int)
{
    PutBufferUnder(ssl, where, kLargeTlsReadBuffer);
}

void StartTlsReadRound()
{
    // Never 0 again after the first round, even when the count wraps.
    if (++g_readRound == 0)
        g_readRound = 1;
}
