#include "ui/win/main_window.h"

#include <array>
#include <optional>
#include <string>
#include <utility>

#include <windows.h>
#include <commctrl.h>

#include "image/pixels.h"
#include "text/codepage.h"
#include "ui/win/caption_fit.h"
#include "ui/win/clipboard.h"
#include "ui/win/dpi.h"
#include "ui/win/picture_box.h"
#include "ui/win/resource_ids.h"
#include "ui/win/window_controls.h"
#include "ui/window_handlers.h"
#include "ui/window_texts.h"

namespace vantorel::ui {

namespace {

// Control ids from here on, in the form's order; clear of IDOK and IDCANCEL, which the dialog
// manager sends for Enter and Esc.
constexpr int kFirstControlId = 100;
constexpr UINT_PTR kSubclassId = 1;

const wchar_t* Wide(const std::u16string& text) {
  return reinterpret_cast<const wchar_t*>(text.c_str());
}

// A caption written in UTF-8 source, shown as GBK holds it.
std::u16string Caption(std::u8string_view utf8) { return GbkToUtf16(GbkLiteral(utf8)); }

struct WindowClass {
  const wchar_t* name;
  DWORD style;
  DWORD exStyle;
};

WindowClass ClassFor(ControlKind kind) {
  switch (kind) {
    case ControlKind::kGroupBox:
      return {WC_BUTTONW, BS_GROUPBOX, 0};
    case ControlKind::kLabel:
      // SS_CENTERIMAGE centres a text's one line vertically.
      return {WC_STATICW, SS_LEFT | SS_CENTERIMAGE, 0};
    case ControlKind::kWrappingLabel:
      // It shows what a web page says: an "&" there is a character, not a mnemonic.
      return {WC_STATICW, SS_LEFT | SS_NOPREFIX | WS_BORDER, 0};
    case ControlKind::kEditBox:
      return {WC_EDITW, ES_LEFT | ES_AUTOHSCROLL | WS_TABSTOP, WS_EX_CLIENTEDGE};
    case ControlKind::kButton:
      return {WC_BUTTONW, BS_PUSHBUTTON | WS_TABSTOP, 0};
    case ControlKind::kPictureBox:
      // Drawn by the window; SS_NOTIFY lets the mouse reach it.
      return {WC_STATICW, SS_OWNERDRAW | SS_NOTIFY | WS_BORDER, 0};
  }
  return {WC_STATICW, 0, 0};
}

LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK PictureBoxProcedure(HWND box, UINT message, WPARAM wParam, LPARAM lParam,
                                     UINT_PTR id, DWORD_PTR state);
LRESULT CALLBACK EditBoxProcedure(HWND box, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                  DWORD_PTR state);

// The window class, registered once for the process.
const wchar_t* RegisteredClass() {
  static const ATOM atom = [] {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = WindowProcedure;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(VANTOREL_ICON));
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);  // the face colour
    // A string literal's view: its terminator follows it.
    windowClass.lpszClassName = reinterpret_cast<const wchar_t*>(kWindowClass.data());
    return RegisterClassW(&windowClass);
  }();
  return atom != 0 ? MAKEINTATOM(atom) : nullptr;
}

}  // namespace

struct MainWindow::State {
  State(MainWindow& owner, RetrievalState& state, ServiceSettings settings)
      : controls(owner), handlers(state, controls, std::move(settings), [this](const Text& text) {
          return PutOnClipboard(window, text);
        }) {}

  ~State() {
    FreeFonts();
    FreeIcons();
  }

  LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
  // False, with `failure` said, when a control cannot be made.
  bool CreateControls(HINSTANCE instance);
  // Notes what could not be made, with the system's code for why, unless something already has.
  void Fail(std::u8string_view what);
  // Places, sizes, fonts and icons for `dpi`.
  void LayOut(int newDpi);
  void Centre();
  void FreeFonts();
  void FreeIcons();

  HWND Box(Control control) const {
    const int index = IndexOf(control);
    return index >= 0 ? boxes[static_cast<std::size_t>(index)] : nullptr;
  }
  std::optional<Control> ControlOf(HWND box) const {
    for (std::size_t i = 0; i < boxes.size(); ++i) {
      if (boxes[i] == box) return kForm[i].control;
    }
    return std::nullopt;
  }

  HWND window = nullptr;
  std::array<HWND, kControlCount> boxes{};
  int dpi = kBaseDpi;
  HFONT font = nullptr;                         // the default font at this DPI
  std::array<HFONT, kControlCount> ownFonts{};  // smaller, where a caption needs it
  HICON bigIcon = nullptr;
  HICON smallIcon = nullptr;
  // The control that had the focus when the window was last deactivated: it gets it back.
  HWND focus = nullptr;
  PictureBox picture;
  WindowControls controls;
  WindowHandlers handlers;
  std::function<void()> shutdown;
  std::u16string failure;
};

namespace {

using State = MainWindow::State;

LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* state = static_cast<State*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
    state->window = window;
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(state));
  }
  auto* state = reinterpret_cast<State*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (state == nullptr) return DefWindowProcW(window, message, wParam, lParam);
  if (message == WM_NCDESTROY) {
    SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    state->window = nullptr;
    state->boxes = {};
    return DefWindowProcW(window, message, wParam, lParam);
  }
  return state->Handle(message, wParam, lParam);
}

// Observes the presses on the picture and passes them on: a left or a right press, and the
// second press of a double-click, each ask for a captcha, so one double-click asks twice.
LRESULT CALLBACK PictureBoxProcedure(HWND box, UINT message, WPARAM wParam, LPARAM lParam,
                                     UINT_PTR /*id*/, DWORD_PTR state) {
  switch (message) {
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDBLCLK:
      reinterpret_cast<State*>(state)->handlers.StartCaptchaStep();
      break;
    case WM_NCDESTROY:
      RemoveWindowSubclass(box, PictureBoxProcedure, kSubclassId);
      break;
    default:
      break;
  }
  return DefSubclassProc(box, message, wParam, lParam);
}

bool IsEnterDown(const MSG* message) {
  return message != nullptr && message->message == WM_KEYDOWN && message->wParam == VK_RETURN;
}

// Observes the code box's keys and the address boxes' double-clicks, and passes them on: the box
// still gets every key, Enter included, and its double-click.
LRESULT CALLBACK EditBoxProcedure(HWND box, UINT message, WPARAM wParam, LPARAM lParam,
                                  UINT_PTR /*id*/, DWORD_PTR state) {
  auto& window = *reinterpret_cast<State*>(state);
  const bool codeBox = box == window.Box(Control::编辑框_验证码);
  switch (message) {
    case WM_GETDLGCODE:
      // Enter goes to the box rather than to the dialog manager, which would take it for the
      // window's default button.
      if (codeBox && IsEnterDown(reinterpret_cast<const MSG*>(lParam))) {
        return DefSubclassProc(box, message, wParam, lParam) | DLGC_WANTMESSAGE;
      }
      break;
    case WM_KEYDOWN:
      if (codeBox && wParam == VK_RETURN) window.handlers.StartAddressStep();
      break;
    case WM_CHAR:
      // The carriage return Enter types has no place in a one-line box, which answers it with
      // the system's error sound on Windows; the key itself has reached the box above.
      if (codeBox && wParam == L'\r') return 0;
      break;
    case WM_LBUTTONDBLCLK:
      if (const std::optional<Control> control = window.ControlOf(box)) {
        window.handlers.CopyAddress(*control);
      }
      break;
    case WM_NCDESTROY:
      RemoveWindowSubclass(box, EditBoxProcedure, kSubclassId);
      break;
    default:
      break;
  }
  return DefSubclassProc(box, message, wParam, lParam);
}

}  // namespace

LRESULT MainWindow::State::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message != 0 && message == WindowControls::CarryOutMessage()) {
    controls.CarryOut(lParam);
    return 0;
  }
  switch (message) {
    case WM_COMMAND:
      if (HIWORD(wParam) == BN_CLICKED && lParam != 0) {
        const auto from = reinterpret_cast<HWND>(lParam);
        if (from == Box(Control::按钮_获取验证码)) handlers.StartCaptchaStep();
        if (from == Box(Control::按钮_获取地址)) handlers.StartAddressStep();
      }
      return 0;
    case WM_DRAWITEM: {
      const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
      if (item->hwndItem != Box(Control::图片框1)) break;
      picture.Draw(item->hDC, item->rcItem, dpi);
      return TRUE;
    }
    case WM_CTLCOLOREDIT: {
      // Black on white, whatever the system's colours.
      const auto dc = reinterpret_cast<HDC>(wParam);
      SetTextColor(dc, RGB(0, 0, 0));
      SetBkColor(dc, RGB(255, 255, 255));
      return reinterpret_cast<LRESULT>(GetStockObject(WHITE_BRUSH));
    }
    case WM_ACTIVATE:
      // As a dialog does: the focus comes back to the control that had it, or to the first box.
      if (LOWORD(wParam) == WA_INACTIVE) {
        const HWND focused = GetFocus();
        if (focused != nullptr && IsChild(window, focused)) focus = focused;
      } else if (!HIWORD(wParam)) {
        SetFocus(focus != nullptr ? focus : Box(Control::编辑框_文件下载页面地址));
      }
      return 0;
    case WM_DPICHANGED: {
      // Moved to a monitor of another DPI: where Windows suggests, at the size for that DPI.
      const auto* suggested = reinterpret_cast<const RECT*>(lParam);
      LayOut(HIWORD(wParam));
      SetWindowPos(window, nullptr, suggested->left, suggested->top, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    case WM_ENDSESSION:
      // The session is ending and the process with it: the same end as a close.
      if (wParam && shutdown) shutdown();
      return 0;
    case WM_DESTROY:
      if (shutdown) shutdown();
      return 0;
    default:
      break;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

void MainWindow::State::Fail(std::u8string_view what) {
  if (!failure.empty()) return;
  const DWORD code = GetLastError();
  const std::string number = std::to_string(code);
  failure = Caption(what) + u" (" + std::u16string(number.begin(), number.end()) + u")";
}

bool MainWindow::State::CreateControls(HINSTANCE instance) {
  for (std::size_t i = 0; i < kForm.size(); ++i) {
    const FormEntry& entry = kForm[i];
    const WindowClass kind = ClassFor(entry.kind);
    const std::u16string caption = Caption(entry.caption);
    // Placed for 96 dots per inch here, and for the window's own DPI by LayOut.
    const Place place = ClientPlace(static_cast<int>(i));
    boxes[i] = CreateWindowExW(
        kind.exStyle, kind.name, Wide(caption), WS_CHILD | WS_VISIBLE | kind.style, place.left,
        place.top, place.width, place.height, window,
        reinterpret_cast<HMENU>(kFirstControlId + static_cast<INT_PTR>(i)), instance, nullptr);
    if (boxes[i] == nullptr) {
      Fail(u8"无法创建窗口中的控件");
      return false;
    }
    if (entry.kind == ControlKind::kEditBox) {
      // No length limit beyond the largest the box can hold: addresses can be long.
      SendMessageW(boxes[i], EM_SETLIMITTEXT, 0, 0);
    }
  }
  const auto self = reinterpret_cast<DWORD_PTR>(this);
  SetWindowSubclass(Box(Control::图片框1), PictureBoxProcedure, kSubclassId, self);
  for (const Control box : {Control::编辑框_验证码, Control::编辑框_普通下载地址,
                            Control::编辑框_迅雷下载地址, Control::编辑框_快车下载地址}) {
    SetWindowSubclass(Box(box), EditBoxProcedure, kSubclassId, self);
  }
  return true;
}

void MainWindow::State::LayOut(int newDpi) {
  dpi = newDpi;
  SetWindowPos(window, nullptr, 0, 0, Scaled(kOuterWidth, dpi), Scaled(kOuterHeight, dpi),
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);

  LOGFONTW description{};
  DefaultFont(dpi, description);
  const HFONT oldFont = font;
  const std::array<HFONT, kControlCount> oldOwnFonts = ownFonts;
  font = CreateFontIndirectW(&description);
  ownFonts = {};
  for (std::size_t i = 0; i < kForm.size(); ++i) {
    const Place place = ClientPlace(static_cast<int>(i));
    SetWindowPos(boxes[i], nullptr, Scaled(place.left, dpi), Scaled(place.top, dpi),
                 Scaled(place.width, dpi), Scaled(place.height, dpi),
                 SWP_NOZORDER | SWP_NOACTIVATE);
    // Each caption whole as the form gives it; the information label fitted to the instructions,
    // which it shows at start.
    const FormEntry& entry = kForm[i];
    const std::u16string caption =
        entry.kind == ControlKind::kWrappingLabel ? GbkToUtf16(Instructions())
        : entry.kind == ControlKind::kPictureBox  ? std::u16string()
                                                  : Caption(entry.caption);
    ownFonts[i] = FittingFont(boxes[i], entry.kind, std::wstring(caption.begin(), caption.end()),
                              font, description);
    SendMessageW(boxes[i], WM_SETFONT,
                 reinterpret_cast<WPARAM>(ownFonts[i] != nullptr ? ownFonts[i] : font), TRUE);
  }
  if (oldFont != nullptr) DeleteObject(oldFont);
  for (const HFONT old : oldOwnFonts) {
    if (old != nullptr) DeleteObject(old);
  }

  // The icons at the sizes this DPI asks for, big (Alt+Tab) and small (the title bar).
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  FreeIcons();
  const auto load = [&](int width, int height) {
    return static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(VANTOREL_ICON), IMAGE_ICON,
                                         SystemMetric(width, dpi), SystemMetric(height, dpi), 0));
  };
  bigIcon = load(SM_CXICON, SM_CYICON);
  smallIcon = load(SM_CXSMICON, SM_CYSMICON);
  SendMessageW(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(bigIcon));
  SendMessageW(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(smallIcon));
  InvalidateRect(window, nullptr, TRUE);
}

void MainWindow::State::Centre() {
  // On the primary screen, each half truncated toward zero, also for a screen smaller than the
  // window.
  const int width = Scaled(kOuterWidth, dpi);
  const int height = Scaled(kOuterHeight, dpi);
  SetWindowPos(window, nullptr, (GetSystemMetrics(SM_CXSCREEN) - width) / 2,
               (GetSystemMetrics(SM_CYSCREEN) - height) / 2, 0, 0,
               SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void MainWindow::State::FreeFonts() {
  for (HFONT& own : ownFonts) {
    if (own != nullptr) DeleteObject(own);
    own = nullptr;
  }
  if (font != nullptr) DeleteObject(font);
  font = nullptr;
}

void MainWindow::State::FreeIcons() {
  for (HICON* icon : {&bigIcon, &smallIcon}) {
    if (*icon != nullptr) DestroyIcon(*icon);
    *icon = nullptr;
  }
}

MainWindow::MainWindow(RetrievalState& state, ServiceSettings settings)
    : state_(std::make_unique<State>(*this, state, std::move(settings))) {
  const INITCOMMONCONTROLSEX classes{sizeof(INITCOMMONCONTROLSEX), ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&classes);
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  const std::u16string title = GbkToUtf16(WindowTitle());
  if (WindowControls::CarryOutMessage() == 0) {
    state_->Fail(u8"无法注册窗口消息");
    return;
  }
  const wchar_t* const windowClass = RegisteredClass();
  if (windowClass == nullptr) {
    state_->Fail(u8"无法注册窗口类");
    return;
  }
  // A top-level window without an owner: a taskbar button of its own, not kept above others.
  // Without WS_THICKFRAME and WS_MAXIMIZEBOX it can be neither resized nor maximised.
  CreateWindowExW(0, windowClass, Wide(title),
                  WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, CW_USEDEFAULT,
                  CW_USEDEFAULT, kOuterWidth, kOuterHeight, nullptr, nullptr, instance,
                  state_.get());
  if (state_->window == nullptr) {
    state_->Fail(u8"无法创建窗口");
    return;
  }
  if (!state_->CreateControls(instance)) return;
  state_->LayOut(WindowDpi(state_->window));
  state_->Centre();
  ShowStartState(state_->controls);
}

MainWindow::~MainWindow() {
  state_->shutdown = nullptr;
  if (state_->window != nullptr) DestroyWindow(state_->window);
}

void MainWindow::Show() {
  ShowWindow(state_->window, SW_SHOW);
  UpdateWindow(state_->window);
}

const std::u16string& MainWindow::StartFailure() const { return state_->failure; }

HWND MainWindow::handle() const { return state_->window; }

HWND MainWindow::HandleAt(int index) const {
  return index >= 0 && index < kControlCount ? state_->boxes[static_cast<std::size_t>(index)]
                                             : nullptr;
}

HWND MainWindow::Handle(Control control) const { return state_->Box(control); }

ControlKind MainWindow::KindOf(Control control) const {
  return kForm[static_cast<std::size_t>(IndexOf(control))].kind;
}

int MainWindow::dpi() const { return state_->dpi; }

ControlOperations& MainWindow::controls() { return state_->controls; }

void MainWindow::StartCaptchaStep() { state_->handlers.StartCaptchaStep(); }

void MainWindow::StartAddressStep() { state_->handlers.StartAddressStep(); }

int MainWindow::StepsStarted() const { return state_->handlers.StepsStarted(); }

int MainWindow::StepsRunning() const { return state_->handlers.StepsRunning(); }

void MainWindow::SetShutdown(std::function<void()> shutdown) {
  state_->shutdown = std::move(shutdown);
}

bool MainWindow::TakeDialogMessage(MSG& message) {
  return state_->window != nullptr && IsDialogMessageW(state_->window, &message);
}

void MainWindow::ShowPicture(Control control, const Pixels& picture) {
  const HWND box = state_->Box(control);
  if (box == nullptr || KindOf(control) != ControlKind::kPictureBox) return;
  state_->picture.Show(picture);
  InvalidateRect(box, nullptr, FALSE);
  UpdateWindow(box);
}

int MainWindow::PictureWidth() const { return state_->picture.PictureWidth(); }

int MainWindow::PictureHeight() const { return state_->picture.PictureHeight(); }

}  // namespace vantorel::ui
