/*
 * Each text is built once, on first call, from a UTF-8 literal through GbkLiteral, then kept and
 * returned by reference for the rest of the process.
 */
#include "ui/window_texts.h"

#include "text/codepage.h"

namespace vantorel::ui {

const Text& WindowTitle() {
  static const Text text = GbkLiteral(u8"Vantorel1.0 (和广告说再见)        BY:Quessa");
  return text;
}

const Text& Instructions() {
  static const Text text = GbkLiteral(
      u8"\r\n 将原下载页面地址填到上面\r\n 然后点击[获取验证码] 单击或双击验证码图片可更换验证码"
      u8"\r\n 将验证码填好后 点击[获取地址]\r\n 获取到地址后 双击相应地址编辑框 自动复制到剪贴板");
  return text;
}

const Text& CopyFailed() {
  static const Text text = GbkLiteral(u8"复制失败 剪贴板正被其他程序占用\r\n");
  return text;
}

}  // namespace vantorel::ui
