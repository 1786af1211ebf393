#pragma once
// What a TLS connection reads from its socket goes through a large buffer: under Wine every
// receive call costs round trips to its server, and OpenSSL alone would make two calls for every
// 16 KB record.
#include <openssl/ssl.h>

// OpenSSL's info callbacks: put the buffer under the connection as its handshake starts. The
// large one is for a connection that may stream a whole file as fast as this machine reads.
void BufferTlsReads(const SSL* ssl, int where, int ret);
void BufferLargeTlsReads(const SSL* ssl, int where, int ret);

// Called by a thread that runs the connections in rounds, before each round: within a round
// each connection refills its buffer from the socket at most once. (On other threads there is
// no such limit.)
void StartTlsReadRound();
