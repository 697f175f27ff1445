// What the transport tests' loopback servers (TlsServer, DripServer) share:
// their listening socket, their TLS context and their serving thread's
// signal mask.
#pragma once

#include <openssl/ssl.h>

#include "tests/support/tls_server.h"

namespace kv::test {

// A socket listening on 127.0.0.1 at a free port, and that port; -1 when it
// could not be made (the socket is closed then).
int ListenOnLoopback(int& port);

// A TLS server context with the server certificate of certs, the TLS
// library started through the sdk first, as every user of the library in a
// process with the sdk does; nullptr when it could not be made.
SSL_CTX* ServerContext(const TestCertificates& certs);

// Holds SIGPIPE on the calling thread: a write to a client that went away
// fails with EPIPE instead of raising the signal, which would end the test
// program (the signal a socket's write raises goes to the writing thread).
void HoldPipeSignal();

}  // namespace kv::test
