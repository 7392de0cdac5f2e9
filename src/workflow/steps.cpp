/*
 * Carries out the two steps the user drives. FetchCaptcha takes the typed share-page address,
 * fetches the page, shows its description or a failure message, then loads a new captcha picture.
 * FetchAddresses posts the file id, hash id and typed code, then fills the three address boxes.
 * The steps pass values to each other only through the shared RetrievalState, so FetchAddresses
 * uses the file id and hash id that the last FetchCaptcha stored.
 */
#include "workflow/steps.h"

#include "image/image.h"
#include "text/codepage.h"
#include "web/web_request.h"

namespace vantorel {

namespace {

enum class Exchange { kAnswered, kFailed, kTimedOut, kNotMade };

// A blank address makes no request; otherwise an empty body is how a failed exchange shows.
Exchange Outcome(const Text& address, const Bytes& body) {
  // Checked first: WebRequest returns the empty byte set for a blank address, which would
  // otherwise read as a failed exchange.
  if (TrimBoth(address).empty()) return Exchange::kNotMade;
  // Checked before emptiness, because the timeout message is a non-empty body.
  if (body.view() == TimeoutMessage().view()) return Exchange::kTimedOut;
  return body.empty() ? Exchange::kFailed : Exchange::kAnswered;
}

// What the label says about an exchange that brought no page, or nothing.
const Text* FailureMessage(Exchange outcome) {
  switch (outcome) {
    case Exchange::kFailed:
      return &ConnectionFailedMessage();
    case Exchange::kTimedOut:
      return &NoResponseMessage();
    // kNotMade and kAnswered bring no message, so the caller shows what it parsed from the page
    // instead.
    default:
      return nullptr;
  }
}

}  // namespace

const Text& WrongCodeMessage() {
  static const Text message = GbkLiteral(u8"\r\n验证码输入错误\r\n重新点击 获取验证码");
  return message;
}

const Text& ConnectionFailedMessage() {
  static const Text message =
      GbkLiteral(u8"\r\n无法连接网站，请检查网络\r\n然后重新点击 获取验证码");
  return message;
}

const Text& NoResponseMessage() {
  static const Text message = GbkLiteral(u8"\r\n网站没有响应（超时）\r\n请稍后重新点击 获取验证码");
  return message;
}

void RetrievalSteps::FetchCaptcha() const {
  state_.pageAddress.Set(TrimBoth(controls_.GetControlText(Control::编辑框_文件下载页面地址)));
  state_.fileId.Set(ExtractFileId(state_.pageAddress.Get()));

  Text address = state_.pageAddress.Get();
  if (AddDefaultScheme(address)) state_.pageAddress.Set(address);
  const Bytes body = WebRequestWithin(settings_.pageTimeout, address);

  state_.pageText.Set(Utf8BytesToGbk(body));
  const ShareInfo info = ParseSharePage(state_.pageText.Get());
  const Text* failure = FailureMessage(Outcome(address, body));
  controls_.SetControlText(Control::标签_文件信息显示, failure ? *failure : info.description);
  state_.hashId.Set(info.hashId);

  // The captcha is requested whatever the page's outcome, with the file id cut from the typed
  // address.
  const Text captchaAddress = CaptchaImageAddress(state_.fileId.Get(), settings_.host);
  Text responseHeaders;  // not needed: the picture is all the step shows
  const Bytes picture = DownloadImage(captchaAddress, Text(), responseHeaders, kImageJpeg,
                                      settings_.captchaTimeoutSeconds);
  controls_.SetControlPicture(Control::图片框1, picture);
}

void RetrievalSteps::FetchAddresses() const {
  state_.pageAddress.Set(LoginAddress(settings_.host));
  const Text code = controls_.GetControlText(Control::编辑框_验证码);
  state_.postBody.Set(LoginBody(state_.fileId.Get(), state_.hashId.Get(), code));

  Text address = state_.pageAddress.Get();
  // Method 1 makes this a POST of the stored form body.
  const Bytes body = WebRequestWithin(settings_.pageTimeout, address, 1, Text(), Text(),
                                      ToBytes(state_.postBody.Get()));

  state_.pageText.Set(Utf8BytesToGbk(body));
  const AddressSet set = ParseLoginResponse(state_.pageText.Get());
  state_.plainAddress.Set(set.plainAddress);
  // A failed or timed-out exchange is no wrong code: say what happened instead.
  if (const Text* failure = FailureMessage(Outcome(address, body))) {
    controls_.SetControlText(Control::标签_文件信息显示, *failure);
  } else if (set.codeRejected) {
    controls_.SetControlText(Control::标签_文件信息显示, WrongCodeMessage());
  }
  state_.thunderAddress.Set(set.thunderAddress);
  state_.flashgetAddress.Set(set.flashgetAddress);

  // The boxes are filled even after a failure or a rejected code, so they show whatever was
  // parsed, possibly nothing.
  controls_.SetControlText(Control::编辑框_普通下载地址, state_.plainAddress.Get());
  controls_.SetControlText(Control::编辑框_迅雷下载地址, state_.thunderAddress.Get());
  controls_.SetControlText(Control::编辑框_快车下载地址, state_.flashgetAddress.Get());
}

}  // namespace vantorel
