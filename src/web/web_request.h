// The one routine through which the program speaks HTTP, and the request threads behind it.
//
// WebRequest hands its request to a new request thread and waits for it, up to a timeout. A
// request that outlives its timeout is abandoned, not killed: the call returns the timeout
// message at once, asks the thread to stop (which wakes its transfer), and the thread ends by
// itself soon after. Everything the two threads share is owned jointly, so an abandoned thread
// can reach neither the caller nor freed memory.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>

#include "text/text.h"
#include "web/request_record.h"
#include "web/threads.h"

namespace vantorel {

// What WebRequest makes of the body, the values of its `conversion` parameter.
enum Conversion : int {
  kRawBody = 0,              // the body bytes unchanged (also any value not listed here)
  kUtf8ToGbk = 1,            // UTF-8 text to GBK, ending at the body's first zero byte
  kBig5ToSimplifiedGbk = 2,  // Big5 text to GBK in simplified characters, likewise
};

// Fetches `address` with a GET (or a POST of `postData` when `method` is 1) and returns the body,
// converted as `conversion` asks; the empty byte set when the exchange fails or the address is
// blank; the timeout message (never converted) when no answer came within `超时返回` seconds,
// at once for 0 or less. An address that starts with neither "http://" nor "https://" (exact
// bytes) gains "http://" in the caller's variable. `proxy` serves http requests only; empty means
// a direct connection. `extraHeaders` are lines each ending with "\r\n"; `cookies` is the text
// after "Cookie: " and, when not blank, replaces the stored cookies for this request.
// responseHeaders / receivedCookies: nullptr means "not asked for". They are written only after
// an answer: the final response's status line and header lines, each ending with "\r\n", then an
// empty line; and "a=1;b=2;" for the cookies that response set.
// The caller's thread blocks; when it has an event pump, the wait runs the pump every 10 ms.
Bytes WebRequest(Text& address, int method = 0, const Text& proxy = Text(),
                 const Text& extraHeaders = Text(), const Bytes& postData = Bytes(),
                 const Text& cookies = Text(), int 超时返回 = 60, Text* responseHeaders = nullptr,
                 int conversion = 0, Text* receivedCookies = nullptr, bool followRedirects = true);

// WebRequest with the timeout in milliseconds, for waits that whole seconds cannot express.
Bytes WebRequestWithin(std::chrono::milliseconds timeout, Text& address, int method = 0,
                       const Text& proxy = Text(), const Text& extraHeaders = Text(),
                       const Bytes& postData = Bytes(), const Text& cookies = Text(),
                       Text* responseHeaders = nullptr, int conversion = 0,
                       Text* receivedCookies = nullptr, bool followRedirects = true);

// Puts "http://" in front of an address that starts with neither "http://" nor "https://" (exact
// bytes), as WebRequest does with its address; a blank address stays as it is. True when the
// address changed.
bool AddDefaultScheme(Text& address);

// The 94-byte GBK timeout message.
const Text& TimeoutMessage();

// Loads and initialises libcurl, once for the process, on the first call from any thread. Every
// routine here calls it, so nobody else needs to; the program leaves it to its first request, so
// that the window shows without waiting for the library.
void InitWeb();

// How often the process has loaded the HTTP library and how often it has initialised it: once
// each from the first request on, however many follow. For tests.
struct WebLibraryCounts {
  int loads = 0;
  int initialisations = 0;
};
WebLibraryCounts WebLibraryLoads();

// The request thread's routine: runs RequestWorker on the stream it shares with its caller.
void RequestThreadEntry(std::shared_ptr<HandOffStream> stream);

// Request threads that have not yet ended, abandoned ones included.
int RequestThreadsRunning();
// Waits until no request thread runs or `limit` has passed; true when none runs.
bool WaitForRequestThreads(std::chrono::milliseconds limit);

}  // namespace vantorel
