#include "workflow/steps.h"

#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "recording_controls.h"
#include "stand_in_service.h"
#include "text/codepage.h"
#include "web/web_request.h"

namespace vantorel {
namespace {

using testing::RecordingControls;
using testing::StandInService;
using testing::TextWrite;
using testing::Write;

// Shortens the expected values: each comparison below is against Text built from the same bytes.
Text T(std::string_view bytes) { return Text(bytes); }

// Checks only the leading bytes of a picture write, so an empty picture write gives false.
bool IsJpeg(const std::string& bytes) { return bytes.starts_with("\xFF\xD8\xFF"); }

class StepsTest : public ::testing::Test {
 protected:
  StepsTest() : steps_(state_, controls_, Settings(service_.Host())) {}

  // The program's own timeouts: a busy machine cannot make a request to the stand-in time out.
  static ServiceSettings Settings(const std::string& host) {
    ServiceSettings settings;
    settings.host = Text(host);
    return settings;
  }
  // A page and login timeout short enough to wait for, for the stand-in's answers that never
  // come in time (ten seconds late).
  static ServiceSettings ShortTimeout(const std::string& host) {
    // Only pageTimeout changes; the login step in TheLabelSaysWhenTheLoginTimesOut times out under
    // this same setting.
    ServiceSettings settings = Settings(host);
    settings.pageTimeout = std::chrono::milliseconds(500);
    return settings;
  }

  void TypeAddress(const std::string& address) {
    controls_.Type(Control::编辑框_文件下载页面地址, Text(address));
  }

  // The captcha step's label write and picture write.
  void ExpectCaptchaWrites(const Text& label, bool picture) {
    const std::vector<Write> writes = controls_.Writes();
    // The ASSERT stops the test before writes[1] is indexed on a shorter list.
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes[0], TextWrite(Control::标签_文件信息显示, label));
    EXPECT_EQ(writes[1].kind, Write::kPicture);
    EXPECT_EQ(writes[1].control, Control::图片框1);
    EXPECT_EQ(IsJpeg(writes[1].value), picture);
    // A missing picture must be written as an empty value, not as some other bytes.
    if (!picture) {
      EXPECT_EQ(writes[1].value, "");
    }
  }

  StandInService service_;
  RetrievalState state_;
  RecordingControls controls_;
  RetrievalSteps steps_;
};

TEST_F(StepsTest, AFullRetrievalFillsTheThreeBoxes) {
  const std::string share = service_.Url("/file/") + StandInService::kFileId;
  // Padding before and after the address must be trimmed: the stored pageAddress below equals
  // share exactly.
  TypeAddress("  " + share + " \xA1\xA1");
  steps_.FetchCaptcha();

  ExpectCaptchaWrites(StandInService::Description(), true);
  EXPECT_EQ(state_.pageAddress.Get(), T(share));
  EXPECT_EQ(state_.fileId.Get(), T(StandInService::kFileId));
  EXPECT_EQ(state_.hashId.Get(), T(StandInService::kHashId));
  EXPECT_THAT(state_.pageText.Get().str(), ::testing::HasSubstr("hash_id"));
  EXPECT_EQ(service_.CaptchasServed(), 1);

  // Clearing leaves only the address step's writes to be checked.
  controls_.Clear();
  // Spaces inside and around the code are dropped: " 12 34 " is sent as randcode=1234 in the login
  // body.
  controls_.Type(Control::编辑框_验证码, T(" 12 34 "));
  steps_.FetchAddresses();

  // The label keeps the description: only the three boxes change, in this order.
  EXPECT_THAT(controls_.Writes(),
              ::testing::ElementsAre(
                  TextWrite(Control::编辑框_普通下载地址, T(StandInService::kPlainAddress)),
                  TextWrite(Control::编辑框_迅雷下载地址, T(StandInService::kThunder)),
                  TextWrite(Control::编辑框_快车下载地址, T(StandInService::kFlashget))));
  EXPECT_THAT(service_.LoginBodies(),
              ::testing::ElementsAre("file_id=7&hash_id=9f3cc0de&randcode=1234"));
  // The address step overwrites pageAddress with the login address it posted to.
  EXPECT_EQ(state_.pageAddress.Get(), T("http://" + service_.Host() + "/guest_loginV2.php"));
  EXPECT_EQ(state_.postBody.Get(), T("file_id=7&hash_id=9f3cc0de&randcode=1234"));
  EXPECT_EQ(state_.plainAddress.Get(), T(StandInService::kPlainAddress));
  EXPECT_EQ(state_.thunderAddress.Get(), T(StandInService::kThunder));
  EXPECT_EQ(state_.flashgetAddress.Get(), T(StandInService::kFlashget));
  EXPECT_THAT(state_.pageText.Get().str(), ::testing::HasSubstr("local_free"));
  EXPECT_EQ(state_.fileId.Get(), T(StandInService::kFileId));  // kept for a further try
}

TEST_F(StepsTest, AWrongCodeSaysSoAndEmptiesTheBoxes) {
  TypeAddress(service_.Url("/file/7"));
  steps_.FetchCaptcha();
  controls_.Clear();
  // A value left from an earlier run must be emptied in the state as well as in the box.
  state_.thunderAddress.Set(T("thunder://left-over"));

  controls_.Type(Control::编辑框_验证码, T("9999"));
  steps_.FetchAddresses();
  EXPECT_THAT(controls_.Writes(),
              ::testing::ElementsAre(TextWrite(Control::标签_文件信息显示, WrongCodeMessage()),
                                     TextWrite(Control::编辑框_普通下载地址, Text()),
                                     TextWrite(Control::编辑框_迅雷下载地址, Text()),
                                     TextWrite(Control::编辑框_快车下载地址, Text())));
  EXPECT_EQ(WrongCodeMessage(), GbkLiteral(u8"\r\n验证码输入错误\r\n重新点击 获取验证码"));
  EXPECT_EQ(state_.thunderAddress.Get(), Text());
}

TEST_F(StepsTest, AnAddressStepWithoutACaptchaStepSendsEmptyIds) {
  // With no captcha step, the state holds no ids, so every field of the body is empty and the
  // service answers as it does for a wrong code.
  controls_.Type(Control::编辑框_验证码, Text());
  steps_.FetchAddresses();
  EXPECT_THAT(service_.LoginBodies(), ::testing::ElementsAre("file_id=&hash_id=&randcode="));
  EXPECT_EQ(controls_.Writes().front(), TextWrite(Control::标签_文件信息显示, WrongCodeMessage()));
}

TEST_F(StepsTest, APageWithoutMarkersEmptiesTheLabelAndStillFetchesACaptcha) {
  TypeAddress(service_.Url("/bare/file/7"));
  // A page without the markers clears a hashId from an earlier page, while fileId still comes from
  // the "7" in the address.
  state_.hashId.Set(T("from-an-earlier-page"));
  steps_.FetchCaptcha();
  ExpectCaptchaWrites(Text(), true);
  EXPECT_EQ(state_.hashId.Get(), Text());
  EXPECT_EQ(state_.fileId.Get(), T("7"));
}

TEST_F(StepsTest, AnAddressWithoutTheFileMarkerIsStillFetched) {
  // With no "/file/" in the address, the share page is still requested but fileId stays empty.
  TypeAddress(service_.Url("/share/7"));
  steps_.FetchCaptcha();
  EXPECT_EQ(service_.SharePagesServed(), 1);
  EXPECT_EQ(state_.fileId.Get(), Text());
  // The captcha is asked for with nothing between "fid=" and "&rand=", which the service refuses.
  ExpectCaptchaWrites(StandInService::Description(), false);
}

TEST_F(StepsTest, AnAddressWithoutSchemeGainsOne) {
  TypeAddress(service_.Host() + "/file/7");
  steps_.FetchCaptcha();
  EXPECT_EQ(state_.pageAddress.Get(), T("http://" + service_.Host() + "/file/7"));
  EXPECT_EQ(state_.fileId.Get(), T("7"));
  ExpectCaptchaWrites(StandInService::Description(), true);
}

TEST_F(StepsTest, ABlankAddressMakesNoRequest) {
  // An address of only spaces trims to empty: no request is made, and both the label and the
  // picture are written empty.
  TypeAddress("   ");
  steps_.FetchCaptcha();
  EXPECT_EQ(service_.SharePagesServed(), 0);
  EXPECT_EQ(state_.pageAddress.Get(), Text());
  ExpectCaptchaWrites(Text(), false);
}

TEST_F(StepsTest, AShareMessageSaysWhenThePageTimesOut) {
  TypeAddress(service_.Url("/slow/file/7"));
  // A second RetrievalSteps shares the fixture's state and controls but uses the short timeout.
  RetrievalSteps(state_, controls_, ShortTimeout(service_.Host())).FetchCaptcha();
  ExpectCaptchaWrites(NoResponseMessage(), false);
  EXPECT_EQ(NoResponseMessage(),
            GbkLiteral(u8"\r\n网站没有响应（超时）\r\n请稍后重新点击 获取验证码"));
  EXPECT_EQ(state_.hashId.Get(), Text());
  EXPECT_EQ(state_.fileId.Get(), T("7"));
}

TEST_F(StepsTest, TheLabelSaysWhenTheSiteCannotBeReached) {
  // Nothing listens on this port, so the connection fails instead of timing out.
  const std::string host = "127.0.0.1:" + std::to_string(testing::UnusedLoopbackPort());
  RetrievalSteps unreachable(state_, controls_, Settings(host));
  TypeAddress("http://" + host + "/file/7");
  unreachable.FetchCaptcha();
  ExpectCaptchaWrites(ConnectionFailedMessage(), false);
  EXPECT_EQ(ConnectionFailedMessage(),
            GbkLiteral(u8"\r\n无法连接网站，请检查网络\r\n然后重新点击 获取验证码"));

  controls_.Clear();
  // The address step, still pointed at the unreachable host, writes the same message and then
  // empties the three boxes.
  unreachable.FetchAddresses();
  EXPECT_THAT(
      controls_.Writes(),
      ::testing::ElementsAre(TextWrite(Control::标签_文件信息显示, ConnectionFailedMessage()),
                             TextWrite(Control::编辑框_普通下载地址, Text()),
                             TextWrite(Control::编辑框_迅雷下载地址, Text()),
                             TextWrite(Control::编辑框_快车下载地址, Text())));
}

TEST_F(StepsTest, TheLabelSaysWhenTheLoginTimesOut) {
  ServiceSettings slow = ShortTimeout(service_.Host() + "/slow");
  RetrievalSteps steps(state_, controls_, slow);
  steps.FetchAddresses();
  EXPECT_EQ(controls_.Writes().front(), TextWrite(Control::标签_文件信息显示, NoResponseMessage()));
  // Four writes: the message and the three emptied boxes.
  EXPECT_EQ(controls_.Writes().size(), 4u);
}

TEST_F(StepsTest, StepsRunningAtOnceLeaveWholeValues) {
  const std::string share = service_.Url("/file/7");
  TypeAddress(share);
  controls_.Type(Control::编辑框_验证码, T(StandInService::kCode));
  // The code is typed before any thread starts, so every address step reads the same code.
  steps_.FetchCaptcha();  // so that the address steps have ids to send

  std::vector<std::thread> threads;
  // Six threads in all: three captcha steps and three address steps, on the same state and
  // controls.
  for (int i = 0; i < 3; ++i) {
    threads.emplace_back([this] { steps_.FetchCaptcha(); });
    threads.emplace_back([this] { steps_.FetchAddresses(); });
  }
  for (auto& thread : threads)
    thread.join();

  // Each field holds one whole value that some step stored. A step reads the fields as they are
  // when it needs them, so a captcha step may take the login address that an address step has
  // just stored for its share page: it then keeps an empty file id and hash id, and an address
  // step after it gets no address. Empty or whole, never a mixture.
  using ::testing::AnyOf;
  using ::testing::Eq;
  // pageAddress ends as one of the two whole addresses a step stores, never parts of both.
  EXPECT_THAT(state_.pageAddress.Get(),
              AnyOf(Eq(T(share)), Eq(T("http://" + service_.Host() + "/guest_loginV2.php"))));
  EXPECT_THAT(state_.fileId.Get(), AnyOf(Eq(T("7")), Eq(Text())));
  EXPECT_THAT(state_.hashId.Get(), AnyOf(Eq(T(StandInService::kHashId)), Eq(Text())));
  EXPECT_THAT(state_.plainAddress.Get(), AnyOf(Eq(T(StandInService::kPlainAddress)), Eq(Text())));
  // Every picture write, from any thread, is either empty or a whole picture.
  for (const Write& write : controls_.Writes()) {
    if (write.kind == Write::kPicture) {
      EXPECT_TRUE(write.value.empty() || IsJpeg(write.value));
    }
  }
}

}  // namespace
}  // namespace vantorel
