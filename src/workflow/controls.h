// The window as the steps see it: four operations on named controls. The window carries each
// call out on its own thread and returns when the control shows the change.
#pragma once

#include "text/text.h"

namespace vantorel {

enum class Control {
  编辑框_文件下载页面地址,  // the share-page address, as typed
  标签_文件信息显示,        // the file's description and the messages
  图片框1,                  // the captcha picture
  编辑框_验证码,            // the captcha code, as typed
  编辑框_普通下载地址,
  编辑框_迅雷下载地址,
  编辑框_快车下载地址,
  按钮_获取验证码,
  按钮_获取地址,
};

class ControlOperations {
 public:
  virtual ~ControlOperations() = default;

  // An edit box's content.
  virtual Text GetControlText(Control control) = 0;
  // An edit box's content or a label's caption; the empty text clears it.
  virtual void SetControlText(Control control, const Text& text) = 0;
  // An encoded image for a picture box; empty or undecodable bytes leave it without a picture.
  virtual void SetControlPicture(Control control, const Bytes& picture) = 0;
  virtual void SetControlDisabled(Control control, bool disabled) = 0;
};

}  // namespace vantorel
