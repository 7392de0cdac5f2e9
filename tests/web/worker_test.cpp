// The request worker on records written by hand, and against servers that misbehave.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <gtest/gtest.h>

#include "process_probe.h"
#include "raw_server.h"
#include "test_server.h"
#ifdef VANTOREL_TEST_TLS
#include "tls_server.h"
#endif
#include "web/request_worker.h"
#include "web/web_request.h"
#include "web_test_support.h"

namespace vantorel {
namespace {

using namespace std::chrono_literals;
using testing::Captured;
using testing::RawServer;
using testing::TestServer;

RequestRecord Record(std::initializer_list<std::string> slots) {
  RequestRecord record;
  for (const std::string& slot : slots)
    record.emplace_back(slot);
  return record;
}

// Runs the worker on `request` and returns the record it wrote back.
RequestRecord Work(const RequestRecord& request, const WorkerSettings& settings = {}) {
  HandOffStream stream;
  EXPECT_TRUE(stream.WriteArray(request));
  RequestWorker(stream, settings);
  EXPECT_EQ(stream.WriteCount(), 2);
  RequestRecord answer;
  stream.Rewind();
  EXPECT_TRUE(stream.ReadArray(answer));
  return answer;
}

const std::string kTrue = ToText(true).str();

class Worker : public ::testing::Test {
 protected:
  void SetUp() override {
    server_.server().Get("/page", [this](const httplib::Request& req, httplib::Response& res) {
      ++hits_;
      lastHeaders_.Set(req.get_header_value("X-Extra") + "|" + req.get_header_value("Cookie"));
      res.set_header("Set-Cookie", "workerPage=1; path=/");
      res.set_content("page body", "text/plain");
    });
    server_.server().Get("/moved", [this](const httplib::Request&, httplib::Response& res) {
      ++hits_;
      res.set_redirect("/page");
      res.set_content("moved body", "text/plain");
    });
    server_.server().Get("/loop", [](const httplib::Request&, httplib::Response& res) {
      res.set_redirect("/loop");
    });
    server_.Start();
  }

  std::string Url(const char* path) const { return server_.Url(path); }

  TestServer server_;
  std::atomic<int> hits_{0};
  Captured<std::string> lastHeaders_;
};

TEST_F(Worker, AnswersWithBodyCookiesAndHeadersInSevenSlots) {
  const RequestRecord answer =
      Work(Record({Url("/page"), "GET", "", "X-Extra: 1\r\n", "form", "", kTrue}));
  ASSERT_EQ(answer.size(), kRecordSlots);
  EXPECT_EQ(answer[kSlotAddressOrBody].view(), "page body");
  EXPECT_EQ(answer[kSlotMethodOrCookies].view(), "workerPage=1;");
  EXPECT_EQ(answer[kSlotProxy].view(), "");
  EXPECT_EQ(answer[kSlotExtraHeaders].view(), "X-Extra: 1\r\n");
  EXPECT_EQ(answer[kSlotFormData].view(), "form");
  EXPECT_EQ(answer[kSlotCookiesOrHeaders].view().substr(0, 17), "HTTP/1.1 200 OK\r\n");
  EXPECT_EQ(answer[kSlotFollowRedirects].view(), kTrue);
  EXPECT_EQ(lastHeaders_.Get().substr(0, 2), "1|");
}

TEST_F(Worker, ThreeSlotsMeanNoExtrasAndNoRedirects) {
  const RequestRecord answer = Work(Record({Url("/moved"), "GET", ""}));
  ASSERT_EQ(answer.size(), kRecordSlots);
  EXPECT_EQ(answer[kSlotAddressOrBody].view(), "moved body");
  EXPECT_EQ(answer[kSlotCookiesOrHeaders].view().substr(0, 20), "HTTP/1.1 302 Found\r\n");
  EXPECT_EQ(answer[kSlotFollowRedirects].view(), "");
}

TEST_F(Worker, NineSlotsAreWorkedOnAsTheirFirstSeven) {
  const RequestRecord answer = Work(Record(
      {Url("/moved"), "GET", "", "X-Extra: 9\r\n", "", "workerOwn=1", kTrue, "eighth", "ninth"}));
  ASSERT_EQ(answer.size(), kRecordSlots);
  EXPECT_EQ(answer[kSlotAddressOrBody].view(), "page body");
  EXPECT_EQ(lastHeaders_.Get(), "9|workerOwn=1");
}

TEST_F(Worker, FailureRecordCarriesNoResponseValues) {
  for (const std::string& address : {std::string("http://srv:abc/"), std::string("ftp://x/"),
                                     std::string("http://127.0.0.1:1/")}) {
    const RequestRecord answer =
        Work(Record({address, "GET", "proxy:1", "X: 1\r\n", "data", "sent=1", kTrue}));
    ASSERT_EQ(answer.size(), kRecordSlots) << address;
    EXPECT_EQ(answer, Record({"", "", "proxy:1", "X: 1\r\n", "data", "", kTrue})) << address;
  }
}

TEST_F(Worker, AnAddressWithALineBreakIsRefusedBeforeAnythingIsSent) {
  // The address also goes into the Referer line, where a line break would start a header.
  const RequestRecord answer =
      Work(Record({Url("/page") + "\r\nX-Injected: 1", "GET", "", "", "", "", kTrue}));
  EXPECT_EQ(answer[kSlotAddressOrBody].view(), "");
  EXPECT_EQ(hits_, 0);
}

TEST_F(Worker, OtherMethodsSendNothing) {
  for (const char* method : {"PUT", "get", ""}) {
    const RequestRecord answer = Work(Record({Url("/page"), method, "", "", "", "", kTrue}));
    EXPECT_EQ(answer[kSlotAddressOrBody].view(), "") << method;
    EXPECT_EQ(answer[kSlotCookiesOrHeaders].view(), "") << method;
  }
  EXPECT_EQ(hits_, 0);
}

TEST_F(Worker, AnUnreadableStreamIsLeftAsItWas) {
  HandOffStream stream(std::string("\x07\0\0", 3));
  RequestWorker(stream);
  EXPECT_EQ(stream.WriteCount(), 0);
  EXPECT_EQ(stream.Size(), 3u);
  EXPECT_EQ(hits_, 0);
}

// ---- Hostile servers -----------------------------------------------------------------------

// After each misbehaving server, the process still serves an ordinary request.
class HostileServer : public Worker {
 protected:
  void TearDown() override {
    const RequestRecord answer = Work(Record({Url("/page"), "GET", "", "", "", "", kTrue}));
    EXPECT_EQ(answer[kSlotAddressOrBody].view(), "page body");
  }
};

TEST_F(HostileServer, ARedirectLoopFails) {
  const RequestRecord answer = Work(Record({Url("/loop"), "GET", "", "", "", "", kTrue}));
  EXPECT_EQ(answer[kSlotAddressOrBody].view(), "");
  EXPECT_EQ(answer[kSlotCookiesOrHeaders].view(), "");
}

TEST_F(HostileServer, RedirectsUpToTheLimitAreFollowed) {
  TestServer chain;
  chain.server().Get(R"(/hop/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
    const int left = std::stoi(req.matches[1]);
    if (left == 0) {
      res.set_content("end of chain", "text/plain");
    } else {
      res.set_redirect("/hop/" + std::to_string(left - 1));
    }
  });
  chain.Start();
  WorkerSettings settings;
  settings.maxRedirects = 3;
  EXPECT_EQ(Work(Record({chain.Url("/hop/3"), "GET", "", "", "", "", kTrue}),
                 settings)[kSlotAddressOrBody]
                .view(),
            "end of chain");
  EXPECT_EQ(Work(Record({chain.Url("/hop/4"), "GET", "", "", "", "", kTrue}),
                 settings)[kSlotAddressOrBody]
                .view(),
            "");
}

TEST_F(HostileServer, ABodyOfTheLimitArrivesAndOneByteMoreFails) {
  constexpr std::size_t kLimit = 4096;
  // A length announced, chunks without one, and a body that ends when the connection does.
  TestServer sized;
  sized.server().Get(R"(/bytes/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
    res.set_content(std::string(std::stoul(req.matches[1]), 'b'), "application/octet-stream");
  });
  sized.server().Get(R"(/chunked/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
    const std::size_t size = std::stoul(req.matches[1]);
    res.set_chunked_content_provider(
        "application/octet-stream", [size](size_t offset, httplib::DataSink& sink) {
          if (offset == size) {
            sink.done();
            return true;
          }
          const std::string chunk(std::min<std::size_t>(1000, size - offset), 'c');
          return sink.write(chunk.data(), chunk.size());
        });
  });
  sized.Start();
  RawServer closing([](RawServer& s, int connection, const std::string& request) {
    const std::size_t size = std::stoul(request.substr(request.find('/') + 1));
    s.Send(connection, "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + std::string(size, 'u'));
  });
  const struct {
    std::string address;
    std::size_t body;
  } cases[] = {
      {sized.Url("/bytes/4096"), kLimit},
      {sized.Url("/bytes/4097"), 0},
      {sized.Url("/chunked/4096"), kLimit},
      {sized.Url("/chunked/4097"), 0},
      {sized.Url("/chunked/100000"), 0},
      {closing.Url("/4096"), kLimit},
      {closing.Url("/4097"), 0},
  };
  WorkerSettings settings;
  settings.maxBodyBytes = kLimit;
  for (const auto& c : cases) {
    const RequestRecord answer = Work(Record({c.address, "GET", "", "", "", "", kTrue}), settings);
    EXPECT_EQ(answer[kSlotAddressOrBody].size(), c.body) << c.address;
    EXPECT_EQ(answer[kSlotCookiesOrHeaders].empty(), c.body == 0) << c.address;
  }
}

TEST_F(HostileServer, AnEndlessBodyFailsAtTheDefaultLimit) {
  TestServer endless;
  endless.server().Get("/", [](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider("application/octet-stream",
                                     [](size_t, httplib::DataSink& sink) {
                                       static const std::string chunk(1 << 16, 'e');
                                       return sink.write(chunk.data(), chunk.size());
                                     });
  });
  endless.Start();
  Text address(endless.Url("/"));
  Text headers("kept");
  EXPECT_EQ(WebRequest(address, 0, Text(), Text(), Bytes(), Text(), 60, &headers), Bytes());
  EXPECT_EQ(headers, Text());
}

TEST_F(HostileServer, ABodyWithoutALengthCostsNoMoreThanItsLimitOnTheWay) {
  if (testing::Sanitizer() == "thread") {
    GTEST_SKIP() << "the race detector's shadow memory grows with every byte written";
  }
  constexpr std::size_t kLimit = std::size_t{16} << 20;
  // Chunks sent from one buffer, so that the server allocates nothing as it sends.
  RawServer endless([](RawServer& s, int connection, const std::string&) {
    static const std::string chunk = "10000\r\n" + std::string(0x10000, 'e') + "\r\n";
    if (!s.Send(connection, "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n")) return;
    while (s.Send(connection, chunk)) {
    }
  });
  WorkerSettings settings;
  settings.maxBodyBytes = kLimit;
  testing::MapLargeBlocksAlone();
  testing::ReleaseFreeMemory();
  const long before = testing::ResidentKiB();
  ASSERT_TRUE(testing::ResetPeakResident());
  const RequestRecord answer =
      Work(Record({endless.Url("/"), "GET", "", "", "", "", kTrue}), settings);
  const long grown = testing::PeakResidentKiB() - before;
  EXPECT_EQ(answer[kSlotAddressOrBody].view(), "");
  // The limit and three quarters as much again for buffers on the way and the address sanitizer's
  // shadow memory (under Wine on a busy machine 1.54 times the limit has been seen); a body that
  // doubled as it grew held twice the limit.
  EXPECT_LT(grown, static_cast<long>(kLimit / 1024) * 7 / 4);
}

// The bytes the process's allocator has handed out and not had back, in KiB; -1 where the
// platform does not tell.
long HeapKiB() {
  if (!testing::Sanitizer().empty()) return testing::HeapInUseKiB();
#if defined(__GLIBC__)
  const struct mallinfo2 info = mallinfo2();
  return static_cast<long>((info.uordblks + info.hblkhd) / 1024);
#else
  return -1;
#endif
}

// Requests at once to a server that announces a body just under the limit, sends one byte and
// then nothing: memory goes to bytes that came, not to a length announced. (A block reserved and
// never written is not resident, so the heap in use is what shows it.)
TEST_F(HostileServer, AnAnnouncedLengthWithNoBodyBehindItCostsLittle) {
  if (HeapKiB() < 0) GTEST_SKIP() << "no measure of the heap in use here";
  constexpr int kRequests = 6;
  const std::size_t limit = WorkerSettings().maxBodyBytes;
  std::atomic<int> started{0};
  std::atomic<bool> release{false};
  TestServer liar;
  liar.server().Get("/", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content_provider(limit - 1, "application/octet-stream",
                             [&](size_t offset, size_t, httplib::DataSink& sink) {
                               if (offset == 0) {
                                 if (!sink.write("x", 1)) return false;
                                 ++started;
                                 return true;
                               }
                               while (!release)
                                 std::this_thread::sleep_for(10ms);
                               return false;
                             });
  });
  liar.Start();
  const long before = HeapKiB();
  std::vector<std::thread> requests;
  for (int i = 0; i < kRequests; ++i) {
    requests.emplace_back([&liar] {
      Text address(liar.Url("/"));
      EXPECT_EQ(WebRequest(address), Bytes());
    });
  }
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (started < kRequests && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(10ms);
  // The byte sent last reaches its request thread a moment later.
  long most = 0;
  for (int i = 0; i < 50; ++i) {
    most = std::max(most, HeapKiB() - before);
    std::this_thread::sleep_for(10ms);
  }
  release = true;
  for (std::thread& request : requests)
    request.join();
  EXPECT_EQ(started.load(), kRequests);
  // Far below one announced length: what each request holds is a small first block.
  EXPECT_LT(most, static_cast<long>(limit / 1024) / 2) << most << " KiB";
}

TEST_F(HostileServer, ALargeBodyWithoutALengthArrivesWhole) {
  // Longer than the pieces the body is gathered in, and no multiple of them.
  std::string expected(std::size_t{5} << 19, '\0');
  for (std::size_t i = 0; i < expected.size(); ++i)
    expected[i] = static_cast<char>(i * 7 + i / 4096);
  TestServer chunked;
  chunked.server().Get("/", [&expected](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider(
        "application/octet-stream", [&expected](size_t offset, httplib::DataSink& sink) {
          if (offset == expected.size()) {
            sink.done();
            return true;
          }
          const std::size_t size = std::min<std::size_t>(40000, expected.size() - offset);
          return sink.write(expected.data() + offset, size);
        });
  });
  chunked.Start();
  const RequestRecord answer = Work(Record({chunked.Url("/"), "GET", "", "", "", "", kTrue}));
  EXPECT_TRUE(answer[kSlotAddressOrBody].view() == expected);
}

TEST_F(HostileServer, AConnectionResetFails) {
  RawServer reset([](RawServer& s, int connection, const std::string&) {
    s.Send(connection, "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\npartial");
    RawServer::Reset(connection);
  });
  const RequestRecord answer = Work(Record({reset.Url("/"), "GET", "", "", "", "", kTrue}));
  EXPECT_EQ(answer[kSlotAddressOrBody].view(), "");
  EXPECT_EQ(answer[kSlotCookiesOrHeaders].view(), "");
}

TEST_F(HostileServer, EndlessHeadersFail) {
  RawServer endless([](RawServer& s, int connection, const std::string&) {
    if (!s.Send(connection, "HTTP/1.1 200 OK\r\n")) return;
    while (s.Send(connection, "X-Filler: 0123456789012345678901234567890123456789\r\n")) {
    }
  });
  const RequestRecord answer = Work(Record({endless.Url("/"), "GET", "", "", "", "", kTrue}));
  EXPECT_EQ(answer[kSlotAddressOrBody].view(), "");
  EXPECT_EQ(answer[kSlotCookiesOrHeaders].view(), "");
}

// Response heads of a chosen size, written as given: the order of the lines is the server's.
std::string Head(const std::vector<std::string>& lines) {
  std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 8\r\n";
  for (const std::string& line : lines)
    head += line + "\r\n";
  return head + "\r\n";
}

// `count` header lines in all, the Content-Length line included.
std::vector<std::string> SetCookieLines(int count) {
  std::vector<std::string> lines;
  for (int i = 0; i + 1 < count; ++i)
    lines.push_back("Set-Cookie: many" + std::to_string(i) + "=" + std::to_string(i) + "; path=/");
  return lines;
}

// A head of exactly `bytes` bytes, status line and the empty line that ends it included, in
// lines of at most 60 KiB.
std::string HeadOfSize(std::size_t bytes) {
  constexpr std::size_t kLine = 60 << 10;
  std::size_t left = bytes - Head({}).size();
  std::vector<std::string> lines;
  while (left > 0) {
    std::size_t line = std::min(left, kLine);
    if (left - line > 0 && left - line < 16) line -= 16;
    lines.push_back("X-Fill: " + std::string(line - 10, 'f'));
    left -= line;
  }
  return Head(lines);
}

// What an answer may bring in header lines is the program's own rule, the same whichever release
// of the HTTP library runs: up to the limits, the whole block.
TEST_F(HostileServer, LargeHeaderBlocksArriveWhole) {
  const WorkerSettings defaults;
  std::vector<std::string> lines = SetCookieLines(static_cast<int>(defaults.maxHeaderLines) - 1);
  lines.push_back("X-Large: " + std::string(20 * 1024, 'h'));
  const std::string heads[] = {Head(lines), HeadOfSize(defaults.maxHeaderBytes)};
  for (const std::string& head : heads) {
    RawServer large([&head](RawServer& s, int connection, const std::string&) {
      s.Send(connection, head + "survived");
    });
    Text address(large.Url("/"));
    Text headers;
    Text received;
    EXPECT_EQ(WebRequest(address, 0, Text(), Text(), Bytes(), Text(), 60, &headers, 0, &received),
              Bytes(std::string_view("survived")));
    EXPECT_TRUE(headers.view() == head) << headers.size() << " bytes for " << head.size();
    if (head == heads[0]) {
      EXPECT_EQ(received.view().substr(0, 16), "many0=0;many1=1;");
      EXPECT_EQ(received.view().substr(received.size() - 12), "many997=997;");
    }
  }
}

// Beyond a limit the exchange fails, as a connection that breaks off does, and the next request
// goes on as usual (the fixture's TearDown). The library would have taken the first two.
TEST_F(HostileServer, HeaderBlocksBeyondTheLimitsFail) {
  const WorkerSettings defaults;
  const std::pair<const char*, std::string> cases[] = {
      {"a line more", Head(SetCookieLines(static_cast<int>(defaults.maxHeaderLines) + 1))},
      {"a byte more", HeadOfSize(defaults.maxHeaderBytes + 1)},
      {"5000 cookies", Head(SetCookieLines(5001))},
      {"interim answers",
       [&defaults] {
         // The lines of every answer of the exchange count, interim ones included.
         std::string head;
         for (int i = 0; i < 3; ++i) {
           head += "HTTP/1.1 103 Early Hints\r\n";
           for (std::size_t j = 0; j < defaults.maxHeaderLines / 3; ++j)
             head += "Link: </style.css>; rel=preload\r\n";
           head += "\r\n";
         }
         return head + Head({"X-Last: 1"});
       }()},
  };
  for (const auto& [name, head] : cases) {
    RawServer large([&head](RawServer& s, int connection, const std::string&) {
      s.Send(connection, head + "survived");
    });
    Text address(large.Url("/"));
    Text headers("kept");
    Text received("kept");
    EXPECT_EQ(WebRequest(address, 0, Text(), Text(), Bytes(), Text(), 60, &headers, 0, &received),
              Bytes())
        << name;
    EXPECT_EQ(headers, Text()) << name;
    EXPECT_EQ(received, Text()) << name;
  }
}

// ---- https --------------------------------------------------------------------------------

// Not on Windows: its build has no TLS server (OpenSSL), and under Wine Schannel accepts
// certificates that Windows refuses, so only a real Windows can show what follows.
#ifdef VANTOREL_TEST_TLS

using testing::TlsServer;

// Only TLS is added: the redirect choice and the cookie rules are those of http, and the
// server's certificate is verified.
class Https : public ::testing::Test {
 protected:
  void SetUp() override {
    server_.server().Get("/page", [this](const httplib::Request& req, httplib::Response& res) {
      cookies_.Set(req.get_header_value("Cookie"));
      res.set_header("Set-Cookie", "tlsPage=1; path=/");
      res.set_content("secure body", "text/plain");
    });
    server_.server().Get("/moved", [](const httplib::Request&, httplib::Response& res) {
      res.set_redirect("/page");
      res.set_content("moved body", "text/plain");
    });
    server_.server().Get("/bring", [](const httplib::Request&, httplib::Response& res) {
      res.set_header("Set-Cookie", "tlsBrought=2; path=/");
      res.set_content("brought", "text/plain");
    });
    server_.server().Get("/away", [](const httplib::Request& req, httplib::Response& res) {
      res.set_redirect(req.get_param_value("to"));
    });
    server_.server().Get("/referer", [this](const httplib::Request& req, httplib::Response& res) {
      referer_.Set(req.has_header("Referer") ? req.get_header_value("Referer") : "none");
      res.set_content("referer", "text/plain");
    });
    server_.Start();
    trusting_.trustedCertificates = server_.CertificatePem();
  }

  RequestRecord Get(const char* path, const std::string& follow, const std::string& cookies = "",
                    const WorkerSettings* settings = nullptr) {
    return Work(Record({server_.Url(path), "GET", "", "", "", cookies, follow}),
                settings ? *settings : trusting_);
  }

  TlsServer server_;
  WorkerSettings trusting_;
  Captured<std::string> cookies_;
  Captured<std::string> referer_;
};

TEST_F(Https, RedirectsAreFollowedOnlyWhenAllowed) {
  EXPECT_EQ(Get("/moved", kTrue)[kSlotAddressOrBody].view(), "secure body");
  const RequestRecord forbidden = Get("/moved", ToText(false).str());
  EXPECT_EQ(forbidden[kSlotAddressOrBody].view(), "moved body");
  EXPECT_EQ(forbidden[kSlotCookiesOrHeaders].view().substr(0, 20), "HTTP/1.1 302 Found\r\n");
}

TEST_F(Https, CookiesFollowTheSameRulesAsHttp) {
  Get("/page", kTrue);
  Get("/page", kTrue);
  EXPECT_NE(cookies_.Get().find("tlsPage=1"), std::string::npos) << cookies_.Get();
  // Cookies of its own replace the stored ones, and what the answer brings is still stored.
  EXPECT_EQ(Get("/bring", kTrue, "tlsOwn=0")[kSlotMethodOrCookies].view(), "tlsBrought=2;");
  Get("/page", kTrue, "tlsOwn=0");
  EXPECT_EQ(cookies_.Get(), "tlsOwn=0");
  Get("/page", kTrue);
  EXPECT_NE(cookies_.Get().find("tlsBrought=2"), std::string::npos) << cookies_.Get();
}

TEST_F(Https, NoRefererGoesFromHttpsToHttp) {
  Captured<std::string> plainReferer;
  TestServer plain;
  plain.server().Get("/", [&plainReferer](const httplib::Request& req, httplib::Response& res) {
    plainReferer.Set(req.has_header("Referer") ? req.get_header_value("Referer") : "none");
    res.set_content("plain", "text/plain");
  });
  plain.server().Get("/to-https", [this](const httplib::Request&, httplib::Response& res) {
    res.set_redirect(server_.Url("/referer"));
  });
  plain.Start();
  const std::string away = server_.Url("/away?pwd=secret&to=") + plain.Url("/");
  EXPECT_EQ(
      Work(Record({away, "GET", "", "", "", "", kTrue}), trusting_)[kSlotAddressOrBody].view(),
      "plain");
  EXPECT_EQ(plainReferer.Get(), "none");
  // The other way round, another origin as any: its origin alone.
  EXPECT_EQ(Work(Record({plain.Url("/to-https?pwd=secret"), "GET", "", "", "", "", kTrue}),
                 trusting_)[kSlotAddressOrBody]
                .view(),
            "referer");
  EXPECT_EQ(referer_.Get(), plain.Url("/"));
}

TEST_F(Https, AnExpiredCertificateFailsEvenWhenTrusted) {
  TlsServer expired(TlsServer::Validity::kExpired);
  expired.server().Get("/page", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("secure body", "text/plain");
  });
  expired.Start();
  WorkerSettings trusting;
  trusting.trustedCertificates = expired.CertificatePem();
  const RequestRecord answer =
      Work(Record({expired.Url("/page"), "GET", "", "", "", "", kTrue}), trusting);
  EXPECT_EQ(answer[kSlotAddressOrBody].view(), "");
  EXPECT_EQ(answer[kSlotCookiesOrHeaders].view(), "");
}

TEST_F(Https, AnUntrustedCertificateFails) {
  const WorkerSettings system;
  const RequestRecord answer = Get("/page", kTrue, "", &system);
  EXPECT_EQ(answer[kSlotAddressOrBody].view(), "");
  EXPECT_EQ(answer[kSlotCookiesOrHeaders].view(), "");
}

#endif  // VANTOREL_TEST_TLS

}  // namespace
}  // namespace vantorel
