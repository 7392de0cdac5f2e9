// The request worker: the body of a request thread. It takes one request record out of its
// hand-off stream, carries out one HTTP GET or POST, and writes the response record back.
#pragma once

#include <cstddef>
#include <string>

#include "web/request_record.h"

namespace vantorel {

struct WorkerSettings {
  // What a hostile server can make one exchange cost. Beyond a limit the exchange fails.
  std::size_t maxBodyBytes = std::size_t{64} << 20;
  // What the header lines of one hop (every response it gets, interim ones included) may come
  // to: 1000 lines and 256 KiB. Real answers carry a few dozen lines and a few KiB; the limits
  // are the program's own, below the HTTP library's (libcurl 8 refuses more than 5000 lines, and
  // 300 KiB in all since 7.88's security update), so that an answer beyond them fails the same
  // way whichever release of the library runs.
  std::size_t maxHeaderLines = 1000;
  std::size_t maxHeaderBytes = std::size_t{256} << 10;
  int maxRedirects = 20;
  // The certificates that https servers are verified against, in PEM form; empty for the
  // system's. Verification itself is never switched off.
  std::string trustedCertificates;
};

// Reads the record at the start of `stream` (an array of any length is worked on as its first
// seven slots), performs the request and writes the seven-slot response record over it from the
// start. Writes nothing when no array can be read. A request that fails, from an address that
// does not parse to a connection reset mid-body or a limit passed, gives an empty body, no
// response headers and no received cookies. A method other than "GET" and "POST" sends nothing
// and gives the same. Ends early, as a failure, when KillThread asks its thread to stop.
void RequestWorker(HandOffStream& stream, const WorkerSettings& settings = {});

}  // namespace vantorel
