#include "fault_matrix.h"

#include <cstdio>

#include "process_probe.h"
#include "text/codepage.h"
#include "workflow/steps.h"

namespace vantorel::testing {

namespace {

using namespace std::chrono_literals;
using std::chrono::milliseconds;

// How a case ends for the step that meets the fault.
enum class Ending {
  kTimesOut,  // the request's deadline passes
  kFails,     // the request fails
  kAnswers,   // the answer is taken as the service's own
};

// The name starts with the row number and a space; CaseIdentifier cuts everything up to that first
// space off again.
std::string CaseName(int row, Target target, const std::string& what) {
  return std::to_string(row) + ". " + TargetName(target) + ": " + what;
}

// In the order CheckAddressStep compares with the three address edit boxes, boxes[0] to boxes[2].
std::array<Text, 3> Addresses() {
  return {Text(StandInService::kPlainAddress), Text(StandInService::kThunder),
          Text(StandInService::kFlashget)};
}

// The case of a fault that ends the same way wherever it happens.
FaultCase Case(int row, Target target, FaultPlan plan, Ending ending, std::string what = "") {
  FaultCase c;
  c.row = row;
  c.name = CaseName(row, target, what.empty() ? FaultName(plan.fault) : what);
  c.target = target;
  c.plan = std::move(plan);
  // Slow cases get a short timeout in SettingsFor, and Run checks that their wall time lands just
  // after that deadline.
  c.slow = ending == Ending::kTimesOut;
  switch (target) {
    case Target::kSharePage:
      // The captcha still comes: the session cookie of an earlier page is still held.
      c.picture = true;
      c.label = ending == Ending::kTimesOut ? Label::kNoResponse
                : ending == Ending::kFails  ? Label::kConnectionFailed
                                            : Label::kDescription;
      // Only an answered share page fixes a hash id; otherwise hashId stays unset and
      // CheckCaptchaStep skips that check.
      if (ending == Ending::kAnswers) c.hashId = Text(StandInService::kHashId);
      break;
    case Target::kCaptcha:
      // The share page before the captcha went well, so the description shows whatever the captcha
      // does; only an answered captcha gives a picture.
      c.label = Label::kDescription;
      c.picture = ending == Ending::kAnswers;
      break;
    case Target::kLogin:
      c.label = ending == Ending::kTimesOut ? Label::kNoResponse
                : ending == Ending::kFails  ? Label::kConnectionFailed
                                            : Label::kUntouched;
      // kUntouched makes ExpectedLabel give nothing, so CheckAddressStep expects no label write,
      // only the three boxes.
      if (ending == Ending::kAnswers) c.boxes = Addresses();
      break;
  }
  return c;
}

// Each everywhere call adds one case per entry here, so a single row call gives three cases in
// this order.
constexpr Target kTargets[] = {Target::kSharePage, Target::kCaptcha, Target::kLogin};

// The peer on another host got requests, none with the first host's session cookie.
std::string NoSessionOnTheOtherHost(const StandInService& service) {
  int seen = 0;
  for (const StandInService::Received& request : service.Journal()) {
    // Requests for the other host are told apart by a Host header beginning with "localhost:".
    if (!request.host.starts_with("localhost:")) continue;
    ++seen;
    if (request.cookie.find("vsession=") != std::string::npos) {
      return "the other host received the session cookie: " + request.cookie;
    }
  }
  // An empty string means the check passed; Run records any other string as a failure. Zero
  // requests seen fails too, since nothing was then checked.
  return seen > 0 ? "" : "the redirect to the other host was not followed";
}

}  // namespace

// Cases stay in row order, and several faults may share a row number; row 4, for example, gives
// six cases.
std::vector<FaultCase> FaultMatrix() {
  std::vector<FaultCase> cases;
  const auto everywhere = [&cases](int row, FaultPlan plan, Ending ending,
                                   const std::string& what = "") {
    for (const Target target : kTargets)
      cases.push_back(Case(row, target, plan, ending, what));
  };

  everywhere(1, {Fault::kNoAnswer}, Ending::kTimesOut);
  // A late answer is waited for, to show that it changes nothing: once for each step.
  for (const Target target : {Target::kSharePage, Target::kLogin})
    cases.push_back(Case(2, target, Fault::kLateAnswer, Ending::kTimesOut));
  everywhere(3, {Fault::kResetInHeaders}, Ending::kFails);
  everywhere(4, {Fault::kHugeBody}, Ending::kFails);
  everywhere(4, {Fault::kHugeChunkedBody}, Ending::kFails);
  everywhere(5, {Fault::kTrickle}, Ending::kTimesOut);

  // 6: the page converts with a replacement mark ("?" in GBK) for each ill-formed sequence, and
  // the markers around the values are still found. How many marks an ill-formed sequence gives
  // is the platform's: Windows gives two for the encoded surrogate where ICU gives three.
  {
    // The whole label is given because the replacement marks fall inside it; kText makes
    // ExpectedLabel return labelText.
    FaultCase page = Case(6, Target::kSharePage, {Fault::kInvalidUtf8}, Ending::kAnswers);
    page.label = Label::kText;
#ifdef _WIN32
    page.labelText = GbkLiteral(u8"文件?：年度??报告??.zip &amp; 说明（12.5MB）?");
#else
    page.labelText = GbkLiteral(u8"文件?：年度??报告???.zip &amp; 说明（12.5MB）?");
#endif
    cases.push_back(page);
    FaultCase login = Case(6, Target::kLogin, {Fault::kInvalidUtf8}, Ending::kAnswers);
    // Only the second box differs from Addresses(): it holds a "?" where the answer had an
    // ill-formed sequence.
    login.boxes[1] = Text("thunder://QUFodHRw?Oi8vZGwuZXhhbXBsZS9aWg==");
    cases.push_back(login);
  }

  everywhere(7, {Fault::kRedirectLoop}, Ending::kFails);
  everywhere(7, {Fault::kRedirectChain}, Ending::kFails);

  for (const Target target : kTargets) {
    // A redirect to another host is followed and answered normally; the extra check then reads the
    // service's journal.
    FaultCase other = Case(8, target, {Fault::kRedirectOtherHost}, Ending::kAnswers);
    other.check = NoSessionOnTheOtherHost;
    cases.push_back(other);
  }
  // These two locations must fail on every target.
  for (const char* location : {"file:///etc/passwd", "ftp://127.0.0.1:21/pub/file.zip"}) {
    everywhere(8, {Fault::kRedirectTo, location}, Ending::kFails,
               std::string("redirect to ") + location);
  }
  for (const char* location :
       {"FILE:///etc/passwd", "gopher://127.0.0.1:70/1", "dict://127.0.0.1:2628/d:word",
        "ldap://127.0.0.1/o=x", "telnet://127.0.0.1:23/", "smb://127.0.0.1/share/file",
        "tftp://127.0.0.1/file", "scp://127.0.0.1/file", "data:text/html,<p>x</p>",
        "javascript:alert(1)", "mailto:someone@example.com", "about:blank"}) {
    // The other schemes are tried on the share page alone, one case each, and each must make the
    // request fail.
    cases.push_back(Case(8, Target::kSharePage, {Fault::kRedirectTo, location}, Ending::kFails,
                         std::string("redirect to ") + location));
  }

  // 9: pictures that are none, and their like for the login.
  for (const Fault fault : {Fault::kHtmlPage, Fault::kEmptyBody, Fault::kTruncated})
    cases.push_back(Case(9, Target::kCaptcha, {fault}, Ending::kFails));
  cases.push_back(Case(9, Target::kLogin, {Fault::kEmptyBody}, Ending::kFails));
  {
    FaultCase truncated = Case(9, Target::kLogin, {Fault::kTruncated}, Ending::kFails);
    // Unlike an empty body, a cut-off login answer shows the wrong-code message instead of the
    // connection failure Case gives.
    truncated.label = Label::kWrongCode;
    cases.push_back(truncated);
  }

  // 10: pictures that claim more than any memory holds.
  for (const Fault fault : {Fault::kHugePng, Fault::kHugeGifCanvas})
    cases.push_back(Case(10, Target::kCaptcha, {fault}, Ending::kFails));
  {
    FaultCase picture = Case(10, Target::kLogin, {Fault::kHugePng}, Ending::kFails);
    // A huge picture answering the login also ends in the wrong-code message.
    picture.label = Label::kWrongCode;
    cases.push_back(picture);
  }

  // 11: the request worker takes up to 1000 header lines and 256 KiB of them, whichever release
  // of the HTTP library runs; beyond, the exchange fails.
  everywhere(11, {Fault::kManyCookies}, Ending::kFails);
  // Large headers within the request worker's limits are answered normally; too many cookies or
  // one oversized line fail.
  everywhere(11, {Fault::kLargeHeaders}, Ending::kAnswers);
  everywhere(11, {Fault::kHugeHeaderLine}, Ending::kFails);

  // 12: pages without markers give empty values; a login answer without them, a wrong code.
  for (const Fault fault : {Fault::kLargeWithoutMarkers, Fault::kHtmlPage}) {
    FaultCase page = Case(12, Target::kSharePage, {fault}, Ending::kAnswers);
    page.label = Label::kEmpty;
    // An empty Text, not nullopt, so the hash id is checked to be empty.
    page.hashId = Text();
    cases.push_back(page);
    FaultCase login = Case(12, Target::kLogin, {fault}, Ending::kAnswers);
    login.label = Label::kWrongCode;
    // All three boxes are expected to be written empty.
    login.boxes = {};
    cases.push_back(login);
  }

#ifdef VANTOREL_TEST_TLS
  // Not on Windows: the Windows build has no TLS server, and under Wine Schannel accepts
  // certificates that Windows refuses, so only a real Windows can show these.
  everywhere(13, {Fault::kSelfSignedHttps}, Ending::kFails);
  everywhere(13, {Fault::kExpiredHttps}, Ending::kFails);
#endif
  // Bodies shorter than announced, or with broken chunk framing, must fail on every target.
  everywhere(14, {Fault::kShortBody}, Ending::kFails);
  everywhere(14, {Fault::kMalformedChunks}, Ending::kFails);
  return cases;
}

FaultMatrixRunner::FaultMatrixRunner(StandInService& service, StepHarness harness,
                                     MatrixSettings settings)
    : service_(service), settings_(settings), driver_(std::move(harness)) {
  // Order matters: one clean retrieval sets up the window and session first, and its failures go
  // to setUpFailures_. Free memory is released before idleKiB_ is read, and Run subtracts that
  // baseline from each peak.
  MapLargeBlocksAlone();
  service_.ClearFaults();
  NormalRetrieval(driver_, service_.SharePageUrl(), service_.Host(), setUpFailures_);
  ReleaseFreeMemory();
  idleKiB_ = ResidentKiB();
}

ServiceSettings SettingsFor(const FaultCase& faultCase, const std::string& host,
                            const MatrixSettings& settings) {
  // Both timeouts start patient; a slow case shortens only the one its target waits on. With a
  // patient 30 s and a short page timeout of 2 s, a slow login case gets pageTimeout 2 s and
  // captcha 30 s.
  ServiceSettings steps = ProgramSettings(host);
  steps.pageTimeout = std::chrono::seconds(settings.patientTimeoutSeconds);
  steps.captchaTimeoutSeconds = settings.patientTimeoutSeconds;
  if (faultCase.slow) {
    if (faultCase.target == Target::kCaptcha) {
      steps.captchaTimeoutSeconds = settings.shortCaptchaTimeoutSeconds;
    } else {
      steps.pageTimeout = settings.shortPageTimeout;
    }
  }
  return steps;
}

milliseconds DeadlineOf(const FaultCase& faultCase, const ServiceSettings& settings) {
  // The timeout the faulted request runs into: the captcha timeout for the captcha target, the
  // page timeout for the share page and the login.
  return faultCase.target == Target::kCaptcha
             ? milliseconds(std::chrono::seconds(settings.captchaTimeoutSeconds))
             : settings.pageTimeout;
}

milliseconds StepLimit(const ServiceSettings& settings, const MatrixSettings& matrix) {
  // The bound for a whole step that never ends: both timeouts one after the other plus the margin.
  // For example, 2 s + 30 s + 5 s gives 37 s.
  return std::chrono::duration_cast<milliseconds>(
      settings.pageTimeout + std::chrono::seconds(settings.captchaTimeoutSeconds) + matrix.margin);
}

FaultPlan PlanFor(const FaultCase& faultCase, const ServiceSettings& settings,
                  const MatrixSettings& matrix) {
  FaultPlan plan = faultCase.plan;
  if (plan.fault == Fault::kLateAnswer)
    plan.delay = DeadlineOf(faultCase, settings) + matrix.lateBy;
  return plan;
}

std::string CaseIdentifier(const FaultCase& faultCase, std::size_t index) {
  std::string name = std::to_string(index) + "_Row" + std::to_string(faultCase.row) + "_";
  // With index 4, a name such as "3. page: reset in headers" becomes
  // "4_Row3_page_reset_in_headers". Each run of non-alphanumeric bytes, non-ASCII included,
  // becomes one underscore. name is never empty here, so back() is safe.
  for (const char c : faultCase.name.substr(faultCase.name.find(' ') + 1)) {
    const bool word = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (word) {
      name += c;
    } else if (name.back() != '_') {
      name += '_';
    }
  }
  return name;
}

std::optional<Text> ExpectedLabel(const FaultCase& faultCase) {
  switch (faultCase.label) {
    case Label::kUntouched:
      // Nothing expected: the address step then expects no label write, and the captcha check
      // counts this as a failure.
      return std::nullopt;
    case Label::kDescription:
      return StandInService::Description();
    case Label::kEmpty:
      return Text();
    case Label::kNoResponse:
      return NoResponseMessage();
    case Label::kConnectionFailed:
      return ConnectionFailedMessage();
    case Label::kWrongCode:
      return WrongCodeMessage();
    case Label::kText:
      return faultCase.labelText;
  }
  // Reached only for a value outside the enumerators.
  return std::nullopt;
}

namespace {

std::string Shown(const std::vector<Write>& writes) {
  std::string shown;
  for (const Write& write : writes) {
    shown += " [" + std::to_string(static_cast<int>(write.control)) + "] ";
    // Pictures show only their size; texts show their first 120 bytes.
    shown += write.kind == Write::kPicture ? std::to_string(write.value.size()) + " bytes"
                                           : write.value.substr(0, 120);
  }
  return shown;
}

struct StateCopy {
  // The eight retrieval values in a fixed order, compared whole to show the late answer changed
  // none of them.
  std::vector<Text> texts;
  friend bool operator==(const StateCopy&, const StateCopy&) = default;
};

StateCopy CopyOf(RetrievalState& state) {
  return {{state.pageAddress.Get(), state.fileId.Get(), state.pageText.Get(), state.hashId.Get(),
           state.postBody.Get(), state.plainAddress.Get(), state.thunderAddress.Get(),
           state.flashgetAddress.Get()}};
}

}  // namespace

void FaultMatrixRunner::CheckCaptchaStep(const FaultCase& faultCase,
                                         std::vector<std::string>& failures) {
  const std::vector<Write> writes = driver_.observed().Writes();
  const std::optional<Text> label = ExpectedLabel(faultCase);
  // The captcha step must make exactly two writes, in this order: the label, then the picture.
  const bool shaped = writes.size() == 2 && writes[0].kind == Write::kText &&
                      writes[0].control == Control::标签_文件信息显示 &&
                      writes[1].kind == Write::kPicture && writes[1].control == Control::图片框1;
  if (!shaped) {
    failures.push_back("the step should write the label, then the picture; it wrote" +
                       Shown(writes));
    return;
  }
  if (!label || writes[0].value != label->str()) {
    failures.push_back("the label shows \"" + writes[0].value + "\" instead of \"" +
                       (label ? label->str() : std::string("(nothing)")) + "\"");
  }
  // An expected picture must be JPEG bytes; when none is expected the picture write must also be
  // empty.
  if (faultCase.picture != IsJpeg(writes[1].value) ||
      (!faultCase.picture && !writes[1].value.empty())) {
    failures.push_back(std::string("the picture box ") +
                       (faultCase.picture ? "shows no picture" : "shows something") + " (" +
                       std::to_string(writes[1].value.size()) + " bytes)");
  }
  if (faultCase.hashId && driver_.state().hashId.Get() != *faultCase.hashId) {
    failures.push_back("the hash id is \"" + driver_.state().hashId.Get().str() + "\"");
  }
}

void FaultMatrixRunner::CheckAddressStep(const FaultCase& faultCase,
                                         std::vector<std::string>& failures) {
  std::vector<Write> expected;
  if (const std::optional<Text> label = ExpectedLabel(faultCase)) {
    // The writes are compared as a whole vector, so order, missing writes and extra writes all
    // count.
    expected.push_back(TextWrite(Control::标签_文件信息显示, *label));
  }
  expected.push_back(TextWrite(Control::编辑框_普通下载地址, faultCase.boxes[0]));
  expected.push_back(TextWrite(Control::编辑框_迅雷下载地址, faultCase.boxes[1]));
  expected.push_back(TextWrite(Control::编辑框_快车下载地址, faultCase.boxes[2]));
  const std::vector<Write> writes = driver_.observed().Writes();
  if (writes != expected) {
    failures.push_back("the step wrote" + Shown(writes) + "; expected" + Shown(expected));
  }
}

CaseReport FaultMatrixRunner::Run(const FaultCase& faultCase) {
  CaseReport report;
  report.name = faultCase.name;
  report.step = faultCase.step();
  std::vector<std::string>& failures = report.failures;
  // Once a step has hung, the driver is unusable; every later case reports this without running.
  if (driver_.broken()) {
    failures.push_back("an earlier step never ended");
    return report;
  }
  const ServiceSettings settings = SettingsFor(faultCase, service_.Host(), settings_);
  const milliseconds deadline = DeadlineOf(faultCase, settings);
  const milliseconds limit = StepLimit(settings, settings_);
  const FaultPlan plan = PlanFor(faultCase, settings, settings_);
  // Counted before the step, so the wait below sees this case's late answer and no earlier one.
  const int lateAnswers = service_.LateAnswersSent();

  service_.ClearFaults();
  if (faultCase.step() == Step::kAddress) {
    // The address step sends the ids a captcha step that went well has kept.
    driver_.window().SetControlText(Control::编辑框_文件下载页面地址,
                                    Text(service_.SharePageUrl()));
    // The address step needs the ids from a captcha step run without faults and with the program's
    // normal settings; if that step goes wrong, the case stops.
    if (!driver_.Run(Step::kCaptcha, ProgramSettings(service_.Host()), limit) ||
        driver_.state().hashId.Get() != Text(StandInService::kHashId)) {
      failures.push_back("the captcha step before the fault went wrong");
      return report;
    }
  }

  ReleaseFreeMemory();
  // Memory is released and the peak reset right before the fault, so the peak belongs to this
  // step.
  if (!ResetPeakResident()) failures.push_back("the peak resident size cannot be reset");
  service_.SetFault(faultCase.target, plan);
  if (faultCase.step() == Step::kCaptcha) {
    driver_.window().SetControlText(Control::编辑框_文件下载页面地址,
                                    Text(service_.SharePageUrl()));
  } else {
    // The address step is given the service's code, so only the injected fault can make it fail.
    driver_.window().SetControlText(Control::编辑框_验证码, Text(StandInService::kCode));
  }
  // Cleared after the set-up steps, so the checks see only this step's writes; hookRuns is
  // likewise taken as a difference.
  driver_.observed().Clear();
  const long hookRunsBefore = driver_.hookRuns();
  const auto start = std::chrono::steady_clock::now();
  const bool ended = driver_.Run(faultCase.step(), settings, limit);
  report.wallTime =
      std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now() - start);
  report.hookRuns = driver_.hookRuns() - hookRunsBefore;
  if (!ended) {
    // No further checks: the window and state of a step that did not end mean nothing.
    failures.push_back("the step did not end within " + std::to_string(limit.count()) + " ms");
    return report;
  }

  if (faultCase.step() == Step::kCaptcha) {
    CheckCaptchaStep(faultCase, failures);
  } else {
    CheckAddressStep(faultCase, failures);
  }
  if (faultCase.slow &&
      (report.wallTime < deadline || report.wallTime > deadline + settings_.margin)) {
    failures.push_back("the step took " + std::to_string(report.wallTime.count()) +
                       " ms for a deadline of " + std::to_string(deadline.count()) + " ms");
  }
  if (faultCase.check) {
    if (std::string wrong = faultCase.check(service_); !wrong.empty()) {
      failures.push_back(std::move(wrong));
    }
  }

  // The late answer arrives when nobody waits for it any more, and must change nothing.
  std::size_t journalBefore = 0;
  if (plan.fault == Fault::kLateAnswer) {
    const StateCopy before = CopyOf(driver_.state());
    const std::size_t writesBefore = driver_.observed().WriteCount();
    // Waits for the service to send the held answer, for at most its delay plus the margin, then
    // compares writes and state with the copies taken before.
    if (!driver_.WaitFor([&] { return service_.LateAnswersSent() > lateAnswers; },
                         plan.delay + settings_.margin)) {
      failures.push_back("the late answer was never sent");
    }
    if (driver_.observed().WriteCount() != writesBefore || !(CopyOf(driver_.state()) == before)) {
      failures.push_back("the late answer changed the window or the retrieval state");
    }
    // Marks where the later clean retrieval's requests begin in the journal.
    journalBefore = service_.Journal().size();
  }

  service_.ClearFaults();
  // Every case ends with a clean retrieval to show the program recovered; its failures count
  // against this case.
  NormalRetrieval(driver_, service_.Url(std::string("/file/") + StandInService::kFileId),
                  service_.Host(), failures);
  if (plan.fault == Fault::kLateAnswer) {
    const std::vector<StandInService::Received> journal = service_.Journal();
    for (std::size_t i = journalBefore; i < journal.size(); ++i) {
      // A later request carrying the late answer's cookie means that cookie was stored.
      if (journal[i].cookie.find(StandInService::kLateCookie) != std::string::npos) {
        failures.push_back("the late answer's cookie was stored");
        break;
      }
    }
  }

  // Growth over the idle size measured at construction, in KiB.
  report.peakKiB = PeakResidentKiB() - idleKiB_;
  if (settings_.checkMemory && report.peakKiB > settings_.memoryAllowanceKiB) {
    failures.push_back("the process grew by " + std::to_string(report.peakKiB / 1024) +
                       " MiB beyond its idle size of " + std::to_string(idleKiB_ / 1024) + " MiB");
  }
  return report;
}

std::string FormatReports(const std::vector<CaseReport>& reports) {
  std::string table = "case | step | wall time (ms) | hook runs | peak over idle (MiB)\n";
  for (const CaseReport& report : reports) {
    char line[256];
    // Fixed-width columns; snprintf cuts a line longer than the 256-byte buffer.
    std::snprintf(
        line, sizeof line, "%-62s | %-12s | %6lld | %5ld | %6.1f%s\n", report.name.c_str(),
        StepName(report.step), static_cast<long long>(report.wallTime.count()), report.hookRuns,
        static_cast<double>(report.peakKiB) / 1024, report.failures.empty() ? "" : "  FAILED");
    table += line;
  }
  return table;
}

}  // namespace vantorel::testing
