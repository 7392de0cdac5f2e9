// The Win32 window in this process: its controls read back with Win32 calls, and a user's clicks,
// presses and keys sent to them as messages and run through the program's own message loop,
// against the service's stand-in. Run under Wine in a virtual X display.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <windows.h>
#include <commctrl.h>
#include <gtest/gtest.h>

#include "image/pixels.h"
#include "samples.h"
#include "stand_in_service.h"
#include "text/codepage.h"
#include "ui/form_layout.h"
#include "ui/win/main_window.h"
#include "ui/win/window_controls.h"
#include "web_test_support.h"
#include "window_test_support.h"
#include "workflow/steps.h"

namespace vantorel::ui {
namespace {

using namespace std::chrono_literals;
using testing::StandInService;

Text Gbk(std::u8string_view utf8) { return GbkLiteral(utf8); }

std::wstring WideOf(const Text& text) {
  const std::u16string wide = GbkToUtf16(text);
  return std::wstring(wide.begin(), wide.end());
}

std::wstring WindowText(HWND window) {
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
  text.resize(
      static_cast<std::size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
  return text;
}

Text GbkText(HWND window) {
  const std::wstring wide = WindowText(window);
  return Utf16ToGbk(std::u16string(wide.begin(), wide.end()));
}

std::wstring ClassOf(HWND window) {
  wchar_t name[64] = {};
  GetClassNameW(window, name, 64);
  return name;
}

// A window's rectangle in the client area of `window`.
RECT InClient(HWND control, HWND window) {
  RECT rect{};
  GetWindowRect(control, &rect);
  MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    service_ = std::make_unique<StandInService>();
    ServiceSettings settings;
    settings.host = Text(service_->Host());
    window_ = std::make_unique<MainWindow>(state_, settings);
    window_->Show();
    SetForegroundWindow(window_->handle());
    ASSERT_TRUE(RunUntil([&] { return GetFocus() != nullptr; }));
  }

  void TearDown() override {
    EXPECT_TRUE(RunUntil([&] { return window_->StepsRunning() == 0; }, 30s));
    window_.reset();
    RunUntil([] { return false; }, 0ms);
  }

  // Runs this thread's messages through the program's own loop until `done` holds or `limit`
  // has passed; false in that case.
  bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 15s) {
    return testing::RunMessagesUntil(*window_, done, limit);
  }

  HWND Box(Control control) const { return window_->Handle(control); }
  bool Enabled(Control control) const { return IsWindowEnabled(Box(control)) != FALSE; }

  // A message to a control, as the system posts a user's input, and then the loop run until it
  // has been handled.
  void Post(HWND to, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
    PostMessageW(to, message, wParam, lParam);
    RunUntil([] { return false; }, 0ms);
  }
  // The loop's TranslateMessage makes the key's character, as for a key the system posts.
  void PressKey(HWND to, UINT key) {
    Post(to, WM_KEYDOWN, key, 1);
    Post(to, WM_KEYUP, key, 0xC0000001);
  }
  // The presses of a double-click with the left or the right button. The right button's
  // releases are left out: an edit box opens its menu on them, and waits in it.
  void DoubleClick(HWND to, bool left = true) {
    const LPARAM at = MAKELPARAM(5, 5);
    Post(to, left ? WM_LBUTTONDOWN : WM_RBUTTONDOWN, left ? MK_LBUTTON : MK_RBUTTON, at);
    if (left) Post(to, WM_LBUTTONUP, 0, at);
    Post(to, left ? WM_LBUTTONDBLCLK : WM_RBUTTONDBLCLK, left ? MK_LBUTTON : MK_RBUTTON, at);
    if (left) Post(to, WM_LBUTTONUP, 0, at);
  }
  void Click(Control button) {
    SendMessageW(Box(button), BM_CLICK, 0, 0);
    RunUntil([] { return false; }, 0ms);
  }
  void SetBoxText(Control box, const Text& text) { window_->controls().SetControlText(box, text); }

  std::unique_ptr<StandInService> service_;
  RetrievalState state_;
  std::unique_ptr<MainWindow> window_;
};

// ---- The form ---------------------------------------------------------------------------------

struct ExpectedControl {
  const char16_t* name;
  const wchar_t* windowClass;
  int group;   // index of the holding group box, -1 for the window
  RECT place;  // left, top, right, bottom, from the holding control's top-left corner
  std::u8string_view text;
  DWORD style;     // bits that must be set beside WS_CHILD and WS_VISIBLE
  DWORD notStyle;  // bits that must be clear
  DWORD exStyle;   // extended bits that must be set
  bool enabled;
};

constexpr DWORD kEditBits = ES_LEFT | ES_AUTOHSCROLL | WS_TABSTOP;
constexpr DWORD kNotEdit = ES_MULTILINE | ES_READONLY | ES_PASSWORD | ES_CENTER | ES_RIGHT |
                           ES_NUMBER | ES_UPPERCASE | ES_LOWERCASE | WS_BORDER;
constexpr DWORD kButtonBits = BS_PUSHBUTTON | WS_TABSTOP;
constexpr DWORD kNotButton = BS_DEFPUSHBUTTON | BS_LEFT | BS_RIGHT | BS_MULTILINE;
constexpr DWORD kLabelBits = SS_LEFT | SS_CENTERIMAGE;
constexpr DWORD kNotLabel = WS_BORDER | WS_TABSTOP | SS_SUNKEN | SS_NOTIFY;
constexpr DWORD kNotGroup = WS_TABSTOP;

const std::u8string_view kInstructions =
    u8"\r\n 将原下载页面地址填到上面\r\n 然后点击[获取验证码] 单击或双击验证码图片可更换验证码"
    u8"\r\n 将验证码填好后 点击[获取地址]\r\n 获取到地址后 双击相应地址编辑框 自动复制到剪贴板";

const ExpectedControl kExpected[] = {
    {u"分组框2", L"Button", -1, {9, 4, 553, 180}, u8"", BS_GROUPBOX, kNotGroup, 0, true},
    {u"标签1",
     L"Static",
     0,
     {12, 15, 132, 39},
     u8"原Brumlet下载页面地址",
     kLabelBits,
     kNotLabel,
     0,
     true},
    {u"编辑框_文件下载页面地址",
     L"Edit",
     0,
     {137, 15, 528, 39},
     u8"",
     kEditBits,
     kNotEdit,
     WS_EX_CLIENTEDGE,
     true},
    {u"图片框1",
     L"Static",
     0,
     {11, 49, 171, 156},
     u8"验证码图片",
     SS_OWNERDRAW | SS_NOTIFY | WS_BORDER,
     WS_TABSTOP,
     0,
     true},
    {u"标签_文件信息显示",
     L"Static",
     0,
     {193, 49, 528, 129},
     kInstructions,
     SS_LEFT | SS_NOPREFIX | WS_BORDER,
     WS_TABSTOP | SS_CENTERIMAGE | SS_LEFTNOWORDWRAP,
     0,
     true},
    {u"按钮_获取验证码",
     L"Button",
     0,
     {191, 136, 271, 160},
     u8"获取验证码",
     kButtonBits,
     kNotButton,
     0,
     true},
    {u"标签3", L"Static", 0, {284, 136, 356, 160}, u8"输入验证码:", kLabelBits, kNotLabel, 0, true},
    {u"编辑框_验证码",
     L"Edit",
     0,
     {369, 136, 433, 160},
     u8"",
     kEditBits,
     kNotEdit,
     WS_EX_CLIENTEDGE,
     true},
    {u"按钮_获取地址",
     L"Button",
     0,
     {448, 136, 528, 160},
     u8"获取地址",
     kButtonBits,
     kNotButton,
     0,
     false},
    {u"分组框1",
     L"Button",
     -1,
     {9, 187, 553, 312},
     u8"文件下载地址",
     BS_GROUPBOX,
     kNotGroup,
     0,
     true},
    {u"标签4", L"Static", 9, {13, 20, 90, 44}, u8"普通下载地址", kLabelBits, kNotLabel, 0, true},
    {u"编辑框_普通下载地址",
     L"Edit",
     9,
     {98, 20, 535, 44},
     u8"",
     kEditBits,
     kNotEdit,
     WS_EX_CLIENTEDGE,
     true},
    {u"标签5", L"Static", 9, {13, 55, 90, 79}, u8"迅雷下载地址", kLabelBits, kNotLabel, 0, true},
    {u"编辑框_迅雷下载地址",
     L"Edit",
     9,
     {98, 55, 535, 79},
     u8"",
     kEditBits,
     kNotEdit,
     WS_EX_CLIENTEDGE,
     true},
    {u"标签2", L"Static", 9, {13, 89, 90, 113}, u8"快车下载地址", kLabelBits, kNotLabel, 0, true},
    {u"编辑框_快车下载地址",
     L"Edit",
     9,
     {98, 89, 535, 113},
     u8"",
     kEditBits,
     kNotEdit,
     WS_EX_CLIENTEDGE,
     true},
};

// The sixteen controls as one table, read back from the window: class, place and size at this
// DPI, style bits, text, and what is enabled; the window's children in this order, which is the
// order Tab walks and the order in which a screen reader finds each box's label before it.
TEST_F(WindowTest, TheSixteenControlsAreAsTheFormSays) {
  const HWND window = window_->handle();
  const int dpi = window_->dpi();
  HWND child = GetWindow(window, GW_CHILD);
  for (int i = 0; i < kControlCount; ++i, child = GetWindow(child, GW_HWNDNEXT)) {
    const ExpectedControl& expected = kExpected[i];
    SCOPED_TRACE(testing::Utf8Name(expected.name));
    const HWND control = window_->HandleAt(i);
    ASSERT_EQ(child, control) << "the window's children are not in the form's order";
    EXPECT_EQ(ClassOf(control), expected.windowClass);

    RECT place = expected.place;
    if (expected.group >= 0) {
      const RECT& group = kExpected[expected.group].place;
      OffsetRect(&place, group.left, group.top);
    }
    const RECT shown = InClient(control, window);
    EXPECT_EQ(shown.left, Scaled(place.left, dpi));
    EXPECT_EQ(shown.top, Scaled(place.top, dpi));
    EXPECT_EQ(shown.right - shown.left, Scaled(place.right - place.left, dpi));
    EXPECT_EQ(shown.bottom - shown.top, Scaled(place.bottom - place.top, dpi));
    if (dpi == 96 && expected.group >= 0) {
      // The form's own numbers: from the group box's corner.
      const RECT group = InClient(window_->HandleAt(expected.group), window);
      EXPECT_EQ(shown.left - group.left, expected.place.left);
      EXPECT_EQ(shown.top - group.top, expected.place.top);
    }

    const auto style = static_cast<DWORD>(GetWindowLongW(control, GWL_STYLE));
    const auto exStyle = static_cast<DWORD>(GetWindowLongW(control, GWL_EXSTYLE));
    EXPECT_EQ(style & (WS_CHILD | WS_VISIBLE | expected.style),
              WS_CHILD | WS_VISIBLE | expected.style);
    EXPECT_EQ(style & expected.notStyle, 0u);
    EXPECT_EQ(exStyle & expected.exStyle, expected.exStyle);
    EXPECT_TRUE(IsWindowVisible(control));
    EXPECT_EQ(IsWindowEnabled(control) != FALSE, expected.enabled);
    EXPECT_EQ(GbkText(control), Gbk(expected.text));
  }
  EXPECT_EQ(child, nullptr) << "more than sixteen controls";

  // No length limit beyond the largest a box holds: a text far beyond the default 32767
  // characters stays whole.
  const Text longAddress(std::string(100000, 'a'));
  SetBoxText(Control::编辑框_普通下载地址, longAddress);
  EXPECT_EQ(window_->controls().GetControlText(Control::编辑框_普通下载地址), longAddress);
}

TEST_F(WindowTest, TheWindow) {
  const HWND window = window_->handle();
  EXPECT_EQ(ClassOf(window), std::wstring(L"你我eirfgiowrtg"));
  const Text title = Gbk(u8"Vantorel1.0 (和广告说再见)        BY:Quessa");
  EXPECT_EQ(title.str().substr(title.size() - 18, 12), ")" + std::string(8, ' ') + "BY:");
  EXPECT_EQ(GbkText(window), title);

  // Outer size with frame and title bar, centred on the primary screen, each half truncated.
  const int dpi = window_->dpi();
  RECT outer{};
  GetWindowRect(window, &outer);
  const int width = Scaled(570, dpi);
  const int height = Scaled(356, dpi);
  EXPECT_EQ(outer.right - outer.left, width);
  EXPECT_EQ(outer.bottom - outer.top, height);
  EXPECT_EQ(outer.left, (GetSystemMetrics(SM_CXSCREEN) - width) / 2);
  EXPECT_EQ(outer.top, (GetSystemMetrics(SM_CYSCREEN) - height) / 2);
  if (GetSystemMetrics(SM_CXSCREEN) == 1024 && GetSystemMetrics(SM_CYSCREEN) == 768 && dpi == 96) {
    EXPECT_EQ(outer.left, 227);
    EXPECT_EQ(outer.top, 206);
  }

  // A fixed frame, title bar, system menu and minimise button; no maximise button, no menu, no
  // owner; not kept above other windows, not left off the taskbar.
  const auto style = static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE));
  const auto exStyle = static_cast<DWORD>(GetWindowLongW(window, GWL_EXSTYLE));
  EXPECT_EQ(style & (WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_VISIBLE),
            WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_VISIBLE);
  EXPECT_EQ(style & (WS_MAXIMIZEBOX | WS_THICKFRAME | WS_POPUP | WS_CHILD), 0u);
  EXPECT_EQ(exStyle & (WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_APPWINDOW), 0u);
  EXPECT_EQ(GetMenu(window), nullptr);
  EXPECT_EQ(GetWindow(window, GW_OWNER), nullptr);
  EXPECT_EQ(GetParent(window), nullptr);

  // A double-click on the title bar, which maximises a window that can be, leaves it as it was.
  SendMessageW(window, WM_NCLBUTTONDBLCLK, HTCAPTION, MAKELPARAM(outer.left + 100, outer.top + 5));
  RunUntil([] { return false; }, 0ms);
  RECT after{};
  GetWindowRect(window, &after);
  EXPECT_TRUE(EqualRect(&outer, &after));
  EXPECT_FALSE(IsZoomed(window));

  // The packaged icon, big and small, at the sizes the system asks for.
  for (const auto& [which, size] : {std::pair{ICON_BIG, SM_CXICON}, {ICON_SMALL, SM_CXSMICON}}) {
    const auto icon = reinterpret_cast<HICON>(SendMessageW(window, WM_GETICON, which, 0));
    ASSERT_NE(icon, nullptr);
    ICONINFO info{};
    ASSERT_TRUE(GetIconInfo(icon, &info));
    BITMAP bitmap{};
    GetObjectW(info.hbmColor, sizeof(bitmap), &bitmap);
    EXPECT_EQ(bitmap.bmWidth, GetSystemMetrics(size));
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
  }
  EXPECT_NE(GetClassLongPtrW(window, GCLP_HICON), 0u);

  // The process says it is aware of each monitor's DPI, so Windows does not stretch its pixels.
  EXPECT_TRUE(testing::ProcessIsPerMonitorAware());
}

// Each caption, and the instructions at start, drawn whole: the ink it adds to its control is
// the ink it adds to the same control given more room. A control whose caption does not fit in
// the default font has the largest font, one pixel at a time, in which it does; the others keep
// the default font.
void ExpectCaptionsWhole(const MainWindow& window) {
  const LOGFONTW normal = testing::DefaultFontAt(window.dpi());
  for (int i = 0; i < kControlCount; ++i) {
    const FormEntry& entry = kForm[static_cast<std::size_t>(i)];
    if (entry.kind == ControlKind::kEditBox || entry.kind == ControlKind::kPictureBox) continue;
    const HWND control = window.HandleAt(i);
    const std::wstring caption = WindowText(control);
    if (caption.empty()) continue;
    SCOPED_TRACE(testing::Utf8Name(entry.name));
    const SIZE more = entry.kind == ControlKind::kWrappingLabel ? SIZE{0, 300} : SIZE{300, 0};
    EXPECT_TRUE(testing::ShownWhole(control, caption, more));

    const LOGFONTW font = testing::FontOf(control);
    EXPECT_EQ(std::wstring(font.lfFaceName), std::wstring(normal.lfFaceName));
    if (std::abs(font.lfHeight) < std::abs(normal.lfHeight)) {
      // Fitted, to the largest size: one pixel more and a label's caption is cut; a button's
      // would reach past the room inside its frame, though its glyphs' ink might still fit.
      const LONG bigger = font.lfHeight < 0 ? font.lfHeight - 1 : font.lfHeight + 1;
      testing::InFont(control, bigger, [&] {
        if (entry.kind == ControlKind::kButton) {
          const RECT room = testing::ButtonTextRoom(control);
          const SIZE text = testing::TextSize(control, caption);
          EXPECT_TRUE(text.cx > room.right - room.left || text.cy > room.bottom - room.top);
        } else {
          EXPECT_FALSE(testing::ShownWhole(control, caption, more));
        }
      });
    } else {
      EXPECT_EQ(font.lfHeight, normal.lfHeight);
    }
    std::printf("%s: %ld px of %ld\n", testing::Utf8Name(entry.name).c_str(),
                std::abs(font.lfHeight), std::abs(normal.lfHeight));
  }
}

TEST_F(WindowTest, EveryCaptionIsWholeInTheDefaultFont) { ExpectCaptionsWhole(*window_); }

// A system whose message-box font is larger, 12 points: nearly every caption needs a smaller
// size.
TEST_F(WindowTest, EveryCaptionIsWholeInALargerSystemFont) {
  const testing::MessageFontHeight larger(-16);
  ServiceSettings settings;
  settings.host = Text(service_->Host());
  MainWindow window(state_, settings);
  window.Show();
  RunUntil([] { return false; }, 0ms);
  EXPECT_EQ(testing::DefaultFontAt(window.dpi()).lfHeight, Scaled(-16, window.dpi()));
  ExpectCaptionsWhole(window);
}

// Tab walks the boxes and buttons from the top-left to the bottom-right, through the program's
// own message loop, passing over the disabled button; the address box has the focus at start.
TEST_F(WindowTest, TabWalksTheBoxesAndButtons) {
  EXPECT_EQ(GetFocus(), Box(Control::编辑框_文件下载页面地址));
  const Control order[] = {Control::编辑框_文件下载页面地址, Control::按钮_获取验证码,
                           Control::编辑框_验证码,           Control::编辑框_普通下载地址,
                           Control::编辑框_迅雷下载地址,     Control::编辑框_快车下载地址,
                           Control::编辑框_文件下载页面地址};
  for (std::size_t i = 1; i < std::size(order); ++i) {
    PressKey(GetFocus(), VK_TAB);
    EXPECT_EQ(GetFocus(), Box(order[i])) << "after Tab number " << i;
  }
  // With both buttons enabled, both take their turn.
  window_->controls().SetControlDisabled(Control::按钮_获取地址, false);
  SetFocus(Box(Control::编辑框_验证码));
  PressKey(GetFocus(), VK_TAB);
  EXPECT_EQ(GetFocus(), Box(Control::按钮_获取地址));
}

// ---- The handlers -----------------------------------------------------------------------------

TEST_F(WindowTest, TheButtonsStartStepsAndSwitch) {
  EXPECT_TRUE(Enabled(Control::按钮_获取验证码));
  EXPECT_FALSE(Enabled(Control::按钮_获取地址));
  Click(Control::按钮_获取验证码);
  EXPECT_EQ(window_->StepsStarted(), 1);
  EXPECT_FALSE(Enabled(Control::按钮_获取验证码));
  EXPECT_TRUE(Enabled(Control::按钮_获取地址));
  Click(Control::按钮_获取地址);
  EXPECT_EQ(window_->StepsStarted(), 2);
  EXPECT_TRUE(Enabled(Control::按钮_获取验证码));
  EXPECT_FALSE(Enabled(Control::按钮_获取地址));
}

// Enter in the code box starts an address step whatever the buttons say, and the key reaches the
// box: the dialog manager does not take it for a default button.
TEST_F(WindowTest, EnterInTheCodeBoxStartsAnAddressStepAndReachesTheBox) {
  const HWND codeBox = Box(Control::编辑框_验证码);
  testing::MessageRecorder reached(codeBox);
  SetFocus(codeBox);
  PressKey(codeBox, VK_RETURN);
  EXPECT_EQ(window_->StepsStarted(), 1);
  EXPECT_TRUE(reached.Saw(WM_KEYDOWN, VK_RETURN));
  // After the address step the buttons are as after StartAddressStep, as they were at start.
  EXPECT_TRUE(Enabled(Control::按钮_获取验证码));
  EXPECT_FALSE(Enabled(Control::按钮_获取地址));
  EXPECT_EQ(GetFocus(), codeBox);

  // Every other key goes to the box and starts nothing.
  PressKey(codeBox, 'A');
  PressKey(codeBox, '7');
  EXPECT_EQ(window_->StepsStarted(), 1);
  EXPECT_EQ(GbkText(codeBox), Text("a7"));

  // Enter elsewhere starts nothing.
  for (const Control other : {Control::编辑框_文件下载页面地址, Control::编辑框_普通下载地址}) {
    SetFocus(Box(other));
    PressKey(Box(other), VK_RETURN);
  }
  EXPECT_EQ(window_->StepsStarted(), 1);
}

// A left or a right press on the picture starts a captcha step, also while the captcha button is
// disabled; a double-click starts two, its second press arriving as a double-click.
TEST_F(WindowTest, PressesOnThePictureStartCaptchaSteps) {
  const HWND picture = Box(Control::图片框1);
  struct Case {
    const char* name;
    std::function<void()> press;
    int steps;
  };
  const Case cases[] = {
      {"left", [&] { Post(picture, WM_LBUTTONDOWN, MK_LBUTTON); }, 1},
      {"right", [&] { Post(picture, WM_RBUTTONDOWN, MK_RBUTTON); }, 1},
      {"left double-click", [&] { DoubleClick(picture); }, 2},
      {"right double-click", [&] { DoubleClick(picture, false); }, 2},
      {"middle", [&] { Post(picture, WM_MBUTTONDOWN, MK_MBUTTON); }, 0},
  };
  // The captcha button is disabled after the first step: the picture works all the same.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int before = window_->StepsStarted();
    c.press();
    EXPECT_EQ(window_->StepsStarted(), before + c.steps);
    if (before + c.steps > 0) {
      EXPECT_FALSE(Enabled(Control::按钮_获取验证码));
      EXPECT_TRUE(Enabled(Control::按钮_获取地址));
    }
  }
  // The handle kept is the last started thread's.
  const ThreadHandle before = state_.workerThread.Get();
  DoubleClick(picture);
  EXPECT_NE(state_.workerThread.Get(), before);
}

// A real double-click, as the system makes it from two presses at one place: the picture's class
// takes double-clicks and the mouse reaches it (SS_NOTIFY), so it asks twice.
TEST_F(WindowTest, ASystemDoubleClickOnThePictureStartsTwoSteps) {
  const HWND picture = Box(Control::图片框1);
  RECT box{};
  GetWindowRect(picture, &box);
  ASSERT_TRUE(testing::ClickAt((box.left + box.right) / 2, (box.top + box.bottom) / 2, 2));
  EXPECT_TRUE(RunUntil([&] { return window_->StepsStarted() == 2; }, 5s));
  RunUntil([] { return false; }, 200ms);
  EXPECT_EQ(window_->StepsStarted(), 2);
}

// ---- The copies -------------------------------------------------------------------------------

struct CopyCase {
  Control box;
  SharedValue<Text> RetrievalState::* field;
  std::u8string_view message;
};

const CopyCase kCopies[] = {
    {Control::编辑框_普通下载地址, &RetrievalState::plainAddress, u8"已经成功复制普通地址\r\n"},
    {Control::编辑框_迅雷下载地址, &RetrievalState::thunderAddress, u8"已经成功复制迅雷地址\r\n"},
    {Control::编辑框_快车下载地址, &RetrievalState::flashgetAddress, u8"已经成功复制快车地址\r\n"},
};

// The field the last address step left, never what the box shows, goes on the clipboard in one
// transaction as CF_UNICODETEXT and as CF_TEXT in GBK, and the label says so.
TEST_F(WindowTest, ADoubleClickCopiesTheFieldInBothForms) {
  const Text address = Gbk(u8"http://下载.example/文件/报告 2024.zip");
  for (const CopyCase& copy : kCopies) {
    SCOPED_TRACE(testing::Utf8Name(kForm[static_cast<std::size_t>(IndexOf(copy.box))].name));
    (state_.*copy.field).Set(address);
    SetBoxText(copy.box, Text("typed by the user"));
    DoubleClick(Box(copy.box));
    const testing::ClipboardTexts clipboard = testing::ReadClipboard();
    EXPECT_EQ(clipboard.gbk, address.str());
    EXPECT_EQ(clipboard.unicode, WideOf(address));
    EXPECT_EQ(GbkText(Box(Control::标签_文件信息显示)), ConcatText(Gbk(copy.message), address));
    (state_.*copy.field).Set(Text());
  }
}

TEST_F(WindowTest, ACopyBeforeAnyStepPutsTheEmptyText) {
  testing::PutOnClipboardForTest(window_->handle(), L"something else");
  DoubleClick(Box(Control::编辑框_普通下载地址));
  const testing::ClipboardTexts clipboard = testing::ReadClipboard();
  EXPECT_TRUE(clipboard.hasGbk);
  EXPECT_TRUE(clipboard.hasUnicode);
  EXPECT_EQ(clipboard.gbk, "");
  EXPECT_EQ(clipboard.unicode, L"");
  EXPECT_EQ(GbkText(Box(Control::标签_文件信息显示)), Gbk(u8"已经成功复制普通地址\r\n"));
}

// Only the left button's double-click copies; on the other boxes it copies nothing.
TEST_F(WindowTest, OnlyTheLeftDoubleClickOnAnAddressBoxCopies) {
  state_.plainAddress.Set(Text("http://dl.example/a"));
  testing::PutOnClipboardForTest(window_->handle(), L"left alone");
  DoubleClick(Box(Control::编辑框_普通下载地址), false);
  DoubleClick(Box(Control::编辑框_文件下载页面地址));
  DoubleClick(Box(Control::编辑框_验证码));
  EXPECT_EQ(testing::ReadClipboard().unicode, L"left alone");
  EXPECT_EQ(GbkText(Box(Control::标签_文件信息显示)), GbkLiteral(kInstructions));
}

// Another program holds the clipboard open throughout: the copy is given up after a short while,
// the clipboard keeps what it held, and the label says that the copy failed.
TEST_F(WindowTest, ACopyWhileAnotherHoldsTheClipboardSaysItFailed) {
  state_.plainAddress.Set(Text("http://dl.example/a"));
  testing::PutOnClipboardForTest(window_->handle(), L"left alone");
  std::atomic<int> held{0};  // 1 open, -1 could not open
  std::atomic<bool> release{false};
  std::thread holder([&] {
    if (!OpenClipboard(nullptr)) {
      held = -1;
      return;
    }
    held = 1;
    while (!release)
      std::this_thread::sleep_for(5ms);
    CloseClipboard();
  });
  ASSERT_TRUE(RunUntil([&] { return held != 0; }));
  ASSERT_EQ(held, 1);
  DoubleClick(Box(Control::编辑框_普通下载地址));
  const Text label = GbkText(Box(Control::标签_文件信息显示));
  release = true;
  holder.join();
  EXPECT_EQ(label, Gbk(u8"复制失败 剪贴板正被其他程序占用\r\n"));
  EXPECT_EQ(testing::ReadClipboard().unicode, L"left alone");

  // Once it is free again, a copy is made as ever.
  DoubleClick(Box(Control::编辑框_普通下载地址));
  EXPECT_EQ(testing::ReadClipboard().unicode, L"http://dl.example/a");
  EXPECT_EQ(GbkText(Box(Control::标签_文件信息显示)),
            ConcatText(Gbk(u8"已经成功复制普通地址\r\n"), Text("http://dl.example/a")));
}

// ---- The control operations ---------------------------------------------------------------------

// Called on another thread, each operation is carried out on the window's thread and returns only
// once the control has its new state: while the window's thread is busy, the caller waits.
TEST_F(WindowTest, ControlOperationsFromAnotherThreadReturnWhenDone) {
  std::atomic<bool> windowBusy{true};
  std::atomic<bool> returnedWhileBusy{false};
  Text read;
  std::wstring labelAfter;
  bool disabledAfter = false;
  std::thread step([&] {
    ControlOperations& controls = window_->controls();
    controls.SetControlText(Control::标签_文件信息显示, Gbk(u8"来自另一个线程"));
    returnedWhileBusy = returnedWhileBusy || windowBusy;
    labelAfter = WindowText(Box(Control::标签_文件信息显示));
    controls.SetControlText(Control::编辑框_验证码, Text("5678"));
    read = controls.GetControlText(Control::编辑框_验证码);
    controls.SetControlDisabled(Control::按钮_获取验证码, true);
    disabledAfter = !IsWindowEnabled(Box(Control::按钮_获取验证码));
  });
  std::this_thread::sleep_for(200ms);  // the window's thread is busy: no message runs
  windowBusy = false;
  std::atomic<bool> done{false};
  std::thread watcher([&] {
    step.join();
    done = true;
  });
  EXPECT_TRUE(RunUntil([&] { return done.load(); }));
  watcher.join();
  EXPECT_FALSE(returnedWhileBusy);
  EXPECT_EQ(labelAfter, WideOf(Gbk(u8"来自另一个线程")));
  EXPECT_EQ(read, Text("5678"));
  EXPECT_TRUE(disabledAfter);
}

// Any program may send or post any message to the window. The message that carries the control
// operations, and WM_APP + 1, the private number programs use most, with an lParam of 0 or of a
// random value, posted, sent from the window's thread and sent from another: none runs anything,
// the window lives on, and the control operations from another thread work as before.
TEST_F(WindowTest, StrayCarryOutMessagesAreIgnored) {
  const HWND window = window_->handle();
  std::random_device seed;
  const auto random = static_cast<LPARAM>((std::uint64_t{seed()} << 32) | seed());
  for (const UINT message : {WindowControls::CarryOutMessage(), UINT{WM_APP + 1}}) {
    for (const LPARAM lParam : {LPARAM{0}, random}) {
      SCOPED_TRACE(::testing::Message() << "message " << message << ", lParam " << lParam);
      PostMessageW(window, message, 0, lParam);
      RunUntil([] { return false; }, 0ms);
      SendMessageW(window, message, 0, lParam);
      std::atomic<bool> sent{false};
      std::thread stranger([&] {
        SendMessageW(window, message, 0, lParam);
        sent = true;
      });
      EXPECT_TRUE(RunUntil([&] { return sent.load(); }));
      stranger.join();
      ASSERT_TRUE(IsWindow(window));
    }
  }

  std::atomic<bool> done{false};
  Text read;
  std::thread step([&] {
    window_->controls().SetControlText(Control::编辑框_验证码, Text("2468"));
    read = window_->controls().GetControlText(Control::编辑框_验证码);
    window_->controls().SetControlDisabled(Control::按钮_获取验证码, true);
    done = true;
  });
  EXPECT_TRUE(RunUntil([&] { return done.load(); }));
  step.join();
  EXPECT_EQ(read, Text("2468"));
  EXPECT_EQ(GbkText(Box(Control::编辑框_验证码)), Text("2468"));
  EXPECT_FALSE(Enabled(Control::按钮_获取验证码));
}

// The picture at its own size from the box's top-left corner, cut at the box's edges; the face
// colour where it does not reach, and everywhere once it is cleared or given bytes that are no
// picture.
TEST_F(WindowTest, ThePictureShowsAtItsOwnSizeFromTheCorner) {
  const HWND box = Box(Control::图片框1);
  Pixels large = testing::MakeFilled(300, 200, 200, 30, 30);
  testing::SetPixel(large, 0, 0, 10, 200, 10);
  testing::SetPixel(large, 157, 104, 10, 10, 220);
  window_->controls().SetControlPicture(Control::图片框1, testing::EncodeSample(large, "png"));
  EXPECT_EQ(window_->PictureWidth(), 300);
  // Inside the one-pixel border.
  EXPECT_EQ(testing::ClientPixel(box, 0, 0), RGB(10, 200, 10));
  EXPECT_EQ(testing::ClientPixel(box, 157, 104), RGB(10, 10, 220));
  EXPECT_EQ(testing::ClientPixel(box, 80, 50), RGB(200, 30, 30));

  const COLORREF face = GetSysColor(COLOR_BTNFACE);
  const Pixels small = testing::MakeFilled(20, 10, 30, 30, 200);
  window_->controls().SetControlPicture(Control::图片框1, testing::EncodeSample(small, "bmp"));
  EXPECT_EQ(testing::ClientPixel(box, 19, 9), RGB(30, 30, 200));
  EXPECT_EQ(testing::ClientPixel(box, 20, 9), face);
  EXPECT_EQ(testing::ClientPixel(box, 19, 10), face);

  for (const Bytes& none : {Bytes(), Bytes("<html>no picture</html>")}) {
    window_->controls().SetControlPicture(Control::图片框1, testing::EncodeSample(small, "png"));
    EXPECT_EQ(window_->PictureWidth(), 20);
    window_->controls().SetControlPicture(Control::图片框1, none);
    EXPECT_EQ(window_->PictureWidth(), 0);
    EXPECT_EQ(testing::ClientPixel(box, 5, 5), face);
  }
}

// Text from a web page is shown as it is: an "&" in the information label is a character, not
// the mark of a mnemonic that would hide it and underline the next one.
TEST_F(WindowTest, TheLabelShowsAnAmpersandAsItIs) {
  const HWND label = Box(Control::标签_文件信息显示);
  const testing::Snapshot blank = testing::Snap(label, L"");
  const int withAmpersands = testing::InkBetween(testing::Snap(label, L"W&&&&W"), blank).Width();
  const int without = testing::InkBetween(testing::Snap(label, L"WW"), blank).Width();
  EXPECT_GT(withAmpersands, without);
}

// ---- DPI ----------------------------------------------------------------------------------------

// Moved to a monitor of 144 DPI, the window lays itself out again for it: every place and size
// half as large again, the font with it, at the place Windows suggests; and back.
TEST_F(WindowTest, ADpiChangeLaysTheWindowOutAgain) {
  const HWND window = window_->handle();
  const auto fontHeight = [&] {
    return std::abs(testing::FontOf(Box(Control::编辑框_验证码)).lfHeight);
  };
  const long normalHeight = fontHeight();
  for (const int dpi : {144, 96}) {
    SCOPED_TRACE(dpi);
    RECT suggested{100, 50, 100 + Scaled(570, dpi), 50 + Scaled(356, dpi)};
    SendMessageW(window, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&suggested));
    EXPECT_EQ(window_->dpi(), dpi);
    RECT outer{};
    GetWindowRect(window, &outer);
    EXPECT_EQ(outer.left, 100);
    EXPECT_EQ(outer.top, 50);
    EXPECT_EQ(outer.right - outer.left, Scaled(570, dpi));
    EXPECT_EQ(outer.bottom - outer.top, Scaled(356, dpi));
    for (int i = 0; i < kControlCount; ++i) {
      const Place place = ClientPlace(i);
      const RECT shown = InClient(window_->HandleAt(i), window);
      EXPECT_EQ(shown.left, Scaled(place.left, dpi)) << i;
      EXPECT_EQ(shown.top, Scaled(place.top, dpi)) << i;
      EXPECT_EQ(shown.right - shown.left, Scaled(place.width, dpi)) << i;
      EXPECT_EQ(shown.bottom - shown.top, Scaled(place.height, dpi)) << i;
    }
    if (dpi == 144) {
      EXPECT_GE(fontHeight(), normalHeight * 14 / 10);
    } else {
      EXPECT_EQ(fontHeight(), normalHeight);
    }
  }
}

// ---- A whole retrieval --------------------------------------------------------------------------

TEST_F(WindowTest, AWholeRetrievalAndAWrongCode) {
  SetBoxText(Control::编辑框_文件下载页面地址, Text(service_->Url("/file/7")));
  Click(Control::按钮_获取验证码);
  ASSERT_TRUE(RunUntil([&] { return window_->PictureWidth() > 0; }));
  EXPECT_EQ(GbkText(Box(Control::标签_文件信息显示)), StandInService::Description());

  SetBoxText(Control::编辑框_验证码, Text(StandInService::kCode));
  SetFocus(Box(Control::编辑框_验证码));
  PressKey(Box(Control::编辑框_验证码), VK_RETURN);
  const HWND plain = Box(Control::编辑框_普通下载地址);
  ASSERT_TRUE(RunUntil([&] { return window_->StepsRunning() == 0; }));
  EXPECT_EQ(GbkText(plain), Text(StandInService::kPlainAddress));
  EXPECT_EQ(GbkText(Box(Control::编辑框_迅雷下载地址)), Text(StandInService::kThunder));
  EXPECT_EQ(GbkText(Box(Control::编辑框_快车下载地址)), Text(StandInService::kFlashget));
  ASSERT_TRUE(RunUntil([&] { return window_->StepsRunning() == 0; }));

  DoubleClick(Box(Control::编辑框_迅雷下载地址));
  EXPECT_EQ(testing::ReadClipboard().gbk, StandInService::kThunder);

  // A wrong code: the message, and the three boxes emptied.
  SetBoxText(Control::编辑框_验证码, Text("9999"));
  PressKey(Box(Control::编辑框_验证码), VK_RETURN);
  ASSERT_TRUE(RunUntil([&] { return GbkText(plain).empty(); }));
  EXPECT_TRUE(RunUntil([&] { return window_->StepsRunning() == 0; }));
  EXPECT_EQ(GbkText(Box(Control::标签_文件信息显示)), WrongCodeMessage());
  EXPECT_TRUE(GbkText(Box(Control::编辑框_迅雷下载地址)).empty());
}

// ---- A start that fails ------------------------------------------------------------------------

// A hook that refuses the window's creation, or its controls': the window says what it could
// not make, and leaves nothing half made on the screen.
LRESULT CALLBACK RefuseTopLevel(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HCBT_CREATEWND) return 1;
  return CallNextHookEx(nullptr, code, wParam, lParam);
}
LRESULT CALLBACK RefuseChildren(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HCBT_CREATEWND &&
      reinterpret_cast<const CBT_CREATEWNDW*>(lParam)->lpcs->hwndParent != nullptr) {
    return 1;
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

TEST(WindowStart, AWindowThatCannotBeMadeSaysWhat) {
  const struct {
    HOOKPROC refuse;
    std::u8string_view what;
  } cases[] = {{RefuseTopLevel, u8"无法创建窗口"}, {RefuseChildren, u8"无法创建窗口中的控件"}};
  for (const auto& c : cases) {
    const HHOOK hook = SetWindowsHookExW(WH_CBT, c.refuse, nullptr, GetCurrentThreadId());
    ASSERT_NE(hook, nullptr);
    RetrievalState state;
    const MainWindow window(state);
    UnhookWindowsHookEx(hook);
    const std::u16string said = window.StartFailure();
    const std::u16string what = GbkToUtf16(GbkLiteral(c.what));
    EXPECT_EQ(said.substr(0, said.find(u" (")), what) << testing::Utf8Name(said);
  }
  RetrievalState state;
  const MainWindow made(state);
  EXPECT_EQ(made.StartFailure(), u"");
}

}  // namespace
}  // namespace vantorel::ui
