#include "form_window.h"

#include "resource_ids.h"
#include "runtime/window_place.h"
#include "wide.h"

#include <algorithm>
#include <cstdint>
#include <system_error>

namespace tolvenar::win32 {

namespace {

constexpr wchar_t kClassName[] = L"TolvenarForm";

// The buttons draw themselves: the standard push button puts its focus rectangle three
// pixels in, moves its caption when held, and draws small text faintly where the system
// smooths it, which leaves a narrow button's letters too small and too pale to read.
constexpr DWORD kButtonStyle = WS_CHILD | WS_TABSTOP | BS_OWNERDRAW;
// Where a button draws its dotted focus ring: two pixels in from each side, inside its bevel
// (a default button's black frame and a one-pixel bevel, or the two-pixel bevel of the
// others). Held, its caption stays where it is.
constexpr FocusRing kFocusRing{
    .left_inset_pixels = 2, .right_inset_pixels = 2, .pressed_shift_pixels = 0};
// Above the dialog manager's own identifiers (IDOK, IDCANCEL...) that Return and Escape
// send, so that those are never taken for a button.
constexpr int kFirstButtonId = 100;

[[noreturn]] void fail(const char* what) {
  throw std::system_error(static_cast<int>(GetLastError()), std::system_category(), what);
}

RECT to_rect(const PixelRect& r) { return {r.x, r.y, r.x + r.width, r.y + r.height}; }
PixelRect to_pixel_rect(const RECT& r) {
  return {r.left, r.top, r.right - r.left, r.bottom - r.top};
}

// What Windows 10 (1607) and later know of each monitor's dpi, looked up at run time so that
// the program still starts where they are missing: there the screen's dpi is the only one.
struct MonitorDpiFunctions {
  UINT(WINAPI* dpi_for_window)(HWND) = nullptr;
  BOOL(WINAPI* adjust_window_rect_for_dpi)(RECT*, DWORD, BOOL, DWORD, UINT) = nullptr;
};

template <typename Function>
Function user32_function(const char* name) {
  HMODULE user32 = GetModuleHandleW(L"user32.dll");
  // Through void (*)(), the one function type any other converts to and from unwarned.
  const auto found =
      reinterpret_cast<void (*)()>(user32 != nullptr ? GetProcAddress(user32, name) : nullptr);
  return reinterpret_cast<Function>(found);
}

const MonitorDpiFunctions& monitor_dpi_functions() {
  static const MonitorDpiFunctions functions{
      .dpi_for_window = user32_function<UINT(WINAPI*)(HWND)>("GetDpiForWindow"),
      .adjust_window_rect_for_dpi = user32_function<BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT)>(
          "AdjustWindowRectExForDpi")};
  return functions;
}

// The window around a client area of `client`, at `dots_per_inch`: the title bar and borders
// follow the monitor's dpi where the system can say so.
RECT outer_rect(PixelSize client, DWORD style, int dots_per_inch) {
  RECT outer{0, 0, client.width, client.height};
  if (const auto adjust = monitor_dpi_functions().adjust_window_rect_for_dpi) {
    adjust(&outer, style, FALSE, 0, static_cast<UINT>(dots_per_inch));
  } else {
    AdjustWindowRectEx(&outer, style, FALSE, 0);
  }
  return outer;
}

// Every message loop of the thread takes its posted messages through here: ours, and the
// system's own, which run while the window menu is open, the title bar is dragged or a message
// box waits. The system sends WM_DPICHANGED, never posts it: a posted one is another
// program's, its lParam no pointer of ours, and it goes on as a message that does nothing.
LRESULT CALLBACK drop_posted_dpi_change(int code, WPARAM wparam, LPARAM lparam) {
  if (code == HC_ACTION) {
    auto* message = reinterpret_cast<MSG*>(lparam);
    if (message->message == WM_DPICHANGED) {
      message->message = WM_NULL;
      message->wParam = 0;
      message->lParam = 0;
    }
  }
  return CallNextHookEx(nullptr, code, wparam, lparam);
}

// The work area of the monitor nearest `nearby`, checked against that monitor as the start
// checks the screen's.
PixelRect monitor_work_area(const RECT& nearby) {
  MONITORINFO monitor{};
  monitor.cbSize = sizeof(monitor);
  if (GetMonitorInfoW(MonitorFromRect(&nearby, MONITOR_DEFAULTTONEAREST), &monitor) == 0) {
    return {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  }
  const PixelRect screen = to_pixel_rect(monitor.rcMonitor);
  const PixelRect claimed = to_pixel_rect(monitor.rcWork);
  const PixelRect work =
      checked_work_area({claimed.x - screen.x, claimed.y - screen.y, claimed.width, claimed.height},
                        {screen.width, screen.height});
  return {work.x + screen.x, work.y + screen.y, work.width, work.height};
}

HICON load_icon(HINSTANCE instance, int size_metric) {
  const int size = GetSystemMetrics(size_metric);
  // Shared: the system owns it, and the class keeps it for the window's whole life.
  return static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(TOLVENAR_ICON_ID), IMAGE_ICON,
                                       size, size, LR_DEFAULTCOLOR | LR_SHARED));
}

// The picture as a top-down 32-bit DIB section (blue, green, red, unused), which BitBlt
// copies one to one.
Bitmap make_dib_section(const RgbaImage& picture) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = picture.width;
  info.bmiHeader.biHeight = -picture.height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  Bitmap bitmap(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
  if (!bitmap) {
    fail("CreateDIBSection");
  }
  auto* out = static_cast<std::uint8_t*>(bits);
  for (std::size_t i = 0; i < picture.rgba.size(); i += 4) {
    out[i] = picture.rgba[i + 2];
    out[i + 1] = picture.rgba[i + 1];
    out[i + 2] = picture.rgba[i];
    out[i + 3] = 0;
  }
  return bitmap;
}

// Underline and strike-through are the layout's rules, drawn alike on every platform.
Font make_font(const LabelAppearance& label, int dots_per_inch) {
  const FontSpec& described = label.font;
  // Negative: the size of the characters, not of the cell.
  Font font(CreateFontW(-label_font_pixels(label, dots_per_inch), 0, 0, 0, described.weight,
                        described.italic ? TRUE : FALSE, FALSE, FALSE,
                        static_cast<DWORD>(described.character_set), OUT_DEFAULT_PRECIS,
                        CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE,
                        widen(described.face).c_str()));
  if (!font) {
    fail("CreateFont");
  }
  return font;
}

std::vector<FormWindow::LabelFont> make_label_fonts(const Form& form) {
  std::vector<FormWindow::LabelFont> fonts;
  for (const Element& element : form.elements()) {
    if (const auto* label = std::get_if<LabelAppearance>(&element.record().appearance)) {
      fonts.push_back({&element, make_font(*label, form.dots_per_inch())});
    }
  }
  return fonts;
}

FontMetrics metrics_of(HFONT font) {
  const WindowDc screen(nullptr);
  const ScopedSelect select(screen.get(), font);
  TEXTMETRICW metrics{};
  GetTextMetricsW(screen.get(), &metrics);
  return {.ascent_pixels = metrics.tmAscent,
          .descent_pixels = metrics.tmDescent,
          .width_pixels = [font](std::string_view text) {
            const WindowDc dc(nullptr);
            const ScopedSelect select_font(dc.get(), font);
            const std::wstring wide = widen(text);
            SIZE size{};
            GetTextExtentPoint32W(dc.get(), wide.c_str(), static_cast<int>(wide.size()), &size);
            return static_cast<int>(size.cx);
          }};
}

Font make_caption_font(const CaptionFont& caption) {
  // Negative: the size of the characters, not of the cell. Unsmoothed: at a caption's few
  // pixels, smoothing leaves the strokes grey, too pale against the face to read.
  return Font(CreateFontW(-caption.pixels, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                          OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, NONANTIALIASED_QUALITY,
                          DEFAULT_PITCH | FF_DONTCARE, widen(caption.face).c_str()));
}

// The ink of `letter` in the font selected into `dc`: a glyph's black box where the font has
// one, else its advance.
LetterInk letter_ink(HDC dc, std::string_view letter) {
  const std::wstring wide = widen(letter);
  ABC abc{};
  if (wide.size() == 1 && GetCharABCWidthsW(dc, wide[0], wide[0], &abc) != 0) {
    return {.left_pixels = abc.abcA, .width_pixels = static_cast<int>(abc.abcB)};
  }
  SIZE size{};
  GetTextExtentPoint32W(dc, wide.c_str(), static_cast<int>(wide.size()), &size);
  return {.left_pixels = 0, .width_pixels = static_cast<int>(size.cx)};
}

// Measures the ink of letters in the caption font. The fit asks for every letter at one size before
// it tries another, and settles on the size it asked for last, so the font of that size is kept and
// handed on to the buttons.
class CaptionMeasure {
 public:
  int ink_width(std::string_view letter, const CaptionFont& caption) {
    if (!font_ || pixels_ != caption.pixels) {
      font_ = make_caption_font(caption);
      pixels_ = caption.pixels;
      if (!font_) {
        fail("CreateFont");
      }
    }
    const WindowDc screen(nullptr);
    const ScopedSelect select(screen.get(), font_.get());
    return letter_ink(screen.get(), letter).width_pixels;
  }

  // The font of `caption`'s size: the one last measured with, when it is that size.
  Font take_font(const CaptionFont& caption) {
    if (font_ && pixels_ == caption.pixels) {
      return std::move(font_);
    }
    return make_caption_font(caption);
  }

 private:
  Font font_;
  int pixels_ = 0;
};

}  // namespace

DWORD window_style(const FormRecord& form) {
  // Neither border style sizes: no WS_THICKFRAME. The surface never paints over the buttons.
  DWORD style = WS_CLIPCHILDREN;
  style |= form.border == BorderStyle::none ? WS_POPUP : WS_OVERLAPPED | WS_CAPTION;
  if (form.control_box) {
    style |= WS_SYSMENU;
  }
  if (form.minimise_box) {
    style |= WS_MINIMIZEBOX;
  }
  if (form.maximise_box) {
    style |= WS_MAXIMIZEBOX;
  }
  return style;
}

FormWindow::FormWindow(const Project& project, Form& form, RuntimeHost& host, HINSTANCE instance)
    : project_(&project),
      form_(&form),
      host_(&host),
      posted_dpi_filter_(WH_GETMESSAGE, drop_posted_dpi_change),
      label_fonts_(make_label_fonts(form)),
      layout_(form, [this](const Element& label) { return metrics_of(font_of(label)); }),
      chart_(make_dib_section(form.picture())),
      tree_(form) {
  if (!posted_dpi_filter_) {
    fail("SetWindowsHookEx");
  }
  button_font_ = fitted_caption_font();
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof(window_class);
  window_class.lpfnWndProc = window_procedure;
  window_class.hInstance = instance;
  window_class.lpszClassName = kClassName;
  window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  window_class.hIcon = load_icon(instance, SM_CXICON);
  window_class.hIconSm = load_icon(instance, SM_CXSMICON);
  if (RegisterClassExW(&window_class) == 0) {
    fail("RegisterClassEx");
  }

  // The client area is the described one; the window around it is what gets centred.
  const DWORD style = window_style(form.record());
  const PixelSize client = form.client_size();
  const RECT outer = outer_rect(client, style, form.dots_per_inch());
  const FrameInsets frame{-outer.left, -outer.top, outer.right - client.width,
                          outer.bottom - client.height};
  // A work area the system cannot name, or one with no room in it, is the whole screen.
  RECT claimed{};
  if (SystemParametersInfoW(SPI_GETWORKAREA, 0, &claimed, 0) == 0) {
    claimed = {};
  }
  const PixelRect work = checked_work_area(
      {claimed.left, claimed.top, claimed.right - claimed.left, claimed.bottom - claimed.top},
      {GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)});
  const PixelPoint origin = centred_client_origin(work, client, frame);

  CreateWindowExW(0, kClassName, widen(form.record().caption).c_str(), style, origin.x - frame.left,
                  origin.y - frame.top, outer.right - outer.left, outer.bottom - outer.top, nullptr,
                  nullptr, instance, this);
  if (window_ == nullptr) {
    fail("CreateWindowEx");
  }
  accessibility_.emplace(window_, tree_);
  create_buttons(instance);
  // The monitor the window opened on may have a dpi of its own; laid out again for it before
  // it shows, about the same centre. Either way the client area is checked now that the
  // window exists: the frame drawn may not be the one computed, and where it is, the window
  // keeps the place the start gave it.
  const auto dpi_for_window = monitor_dpi_functions().dpi_for_window;
  if (dpi_for_window == nullptr ||
      !change_dpi(static_cast<int>(dpi_for_window(window_)), nullptr)) {
    RECT now{};
    GetClientRect(window_, &now);
    if (now.right != client.width || now.bottom != client.height) {
      RECT created{};
      GetWindowRect(window_, &created);
      take_client_size(created);
    }
  }
}

Font FormWindow::fitted_caption_font() {
  CaptionMeasure measure;
  layout_.fit_captions(kFocusRing, [&measure](std::string_view letter, const CaptionFont& caption) {
    return measure.ink_width(letter, caption);
  });
  if (layout_.buttons().empty()) {
    return {};
  }
  return measure.take_font(layout_.buttons().front().font);
}

// The window's part of a dpi change, in the order the core takes it: the fonts made again at
// the new dpi, the buttons moved with their captions in the font the layout fitted, and the
// window given the client size of the new dpi about the centre of `suggested` when the system
// suggests a place, else about its own.
class FormWindow::DpiSteps final : public DpiChangeSteps {
 public:
  DpiSteps(FormWindow& window, const RECT* suggested) : window_(&window), suggested_(suggested) {}

  void size_label_fonts() override { window_->label_fonts_ = make_label_fonts(*window_->form_); }

  int caption_ink_width(std::string_view letter, const CaptionFont& font) override {
    return measure_.ink_width(letter, font);
  }

  void move_buttons(const std::vector<ButtonLayout>& buttons) override {
    Font caption_font = buttons.empty() ? Font{} : measure_.take_font(buttons.front().font);
    for (std::size_t at = 0; at < window_->buttons_.size() && at < buttons.size(); ++at) {
      const PixelRect& r = buttons[at].rect;
      HWND control = window_->buttons_[at].control;
      SetWindowPos(control, nullptr, r.x, r.y, r.width, r.height, SWP_NOZORDER | SWP_NOACTIVATE);
      SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(caption_font.get()), FALSE);
    }
    // Only now that no button holds the old font any more.
    window_->button_font_ = std::move(caption_font);
  }

  void place_window(PixelSize /*client*/) override {
    RECT from{};
    if (suggested_ != nullptr) {
      from = *suggested_;
    } else {
      GetWindowRect(window_->window_, &from);
    }
    window_->take_client_size(from);
  }

  void repaint_all(const PixelRect& client, unsigned /*generation*/) override {
    const RECT redraw = to_rect(client);
    RedrawWindow(window_->window_, &redraw, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN);
    window_->publish_accessibility();
  }

 private:
  FormWindow* window_;
  const RECT* suggested_;
  CaptionMeasure measure_;
};

bool FormWindow::change_dpi(int dots_per_inch, const RECT* suggested) {
  DpiSteps steps(*this, suggested);
  return change_dots_per_inch(*form_, layout_, dots_per_inch, kFocusRing, steps);
}

void FormWindow::take_client_size(const RECT& from) {
  const PixelSize wanted = form_->client_size();
  const RECT outer = outer_rect(wanted, window_style(form_->record()), form_->dots_per_inch());
  PixelSize size{outer.right - outer.left, outer.bottom - outer.top};
  place(from, size);
  // Where the title bar and borders keep the system's dpi whatever the window's (Wine), the
  // frame computed for the new dpi is not the one drawn: the client area is made right, and
  // the window placed again about the same centre, so that a change and its reverse bring it
  // back where it was.
  RECT client{};
  GetClientRect(window_, &client);
  if (client.right != wanted.width || client.bottom != wanted.height) {
    size.width += wanted.width - client.right;
    size.height += wanted.height - client.bottom;
    place(from, size);
  }
}

// At `from`'s centre, then moved the least that keeps it inside the work area of the monitor
// it is on: whoever named `from`, the title bar stays in reach.
void FormWindow::place(const RECT& from, PixelSize size) {
  const PixelPoint corner = recentred_origin(to_pixel_rect(from), size, monitor_work_area(from));
  SetWindowPos(window_, nullptr, corner.x, corner.y, size.width, size.height,
               SWP_NOZORDER | SWP_NOACTIVATE);
}

// The system sends it with the rectangle it suggests in lParam, from the window's own thread;
// a posted one never gets here (see drop_posted_dpi_change), and one another thread or program
// sent brings no rectangle that means anything here.
void FormWindow::OnDpiChanged(WPARAM wparam, LPARAM lparam) {
  const bool own = (InSendMessageEx(nullptr) & ISMEX_SEND) == 0;
  const auto* suggested = own ? reinterpret_cast<const RECT*>(lparam) : nullptr;
  change_dpi(HIWORD(wparam), suggested);
}

// The client area is the window less the frame the program sizes it by, at the window's dpi.
// Wine can draw its own title bar at the dpi the desktop was set to after its session started
// while it sizes the window at the session's: the default client area then leaves a strip of
// that title bar inside the client area. Also while a change another program sent is taken:
// the system copies the rectangle of one sent from elsewhere and refuses to post one. False
// where it is left to the default: without the window's dpi, and for a minimised window.
bool FormWindow::OnNcCalcSize(WPARAM wparam, LPARAM lparam) const {
  const MonitorDpiFunctions& functions = monitor_dpi_functions();
  if (functions.dpi_for_window == nullptr || functions.adjust_window_rect_for_dpi == nullptr ||
      lparam == 0 || IsIconic(window_) != 0) {
    return false;
  }
  // Asked with the new window rectangle first, to be turned into the client rectangle.
  RECT& area = wparam != FALSE ? reinterpret_cast<NCCALCSIZE_PARAMS*>(lparam)->rgrc[0]
                               : *reinterpret_cast<RECT*>(lparam);
  RECT frame{0, 0, 0, 0};
  functions.adjust_window_rect_for_dpi(&frame, window_style(form_->record()), FALSE, 0,
                                       functions.dpi_for_window(window_));
  area.left = std::min(area.left - frame.left, area.right);
  area.top = std::min(area.top - frame.top, area.bottom);
  area.right = std::max(area.right - frame.right, area.left);
  area.bottom = std::max(area.bottom - frame.bottom, area.top);
  return true;
}

FormWindow::~FormWindow() {
  if (window_ != nullptr) {
    DestroyWindow(window_);
  }
}

void FormWindow::create_buttons(HINSTANCE instance) {
  // Created in focus order: Tab walks the children in the order they were made.
  for (const ButtonLayout& button : layout_.buttons()) {
    const Element* element = button.element;
    const PixelRect& r = button.rect;
    const int id = kFirstButtonId + static_cast<int>(buttons_.size());
    const std::wstring caption = widen(button.caption);
    const DWORD style = kButtonStyle | (element->visible() ? WS_VISIBLE : 0U);
    HWND control =
        CreateWindowExW(0, L"BUTTON", caption.c_str(), style, r.x, r.y, r.width, r.height, window_,
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, nullptr);
    if (control == nullptr) {
      fail("CreateWindowEx BUTTON");
    }
    if (button_font_) {
      SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(button_font_.get()), FALSE);
    }
    buttons_.push_back({element, control, id});
    accessibility_->set_control(tree_.index_of(*element), control);
    SetWindowLongPtrW(control, GWLP_WNDPROC,
                      reinterpret_cast<LONG_PTR>(&FormWindow::button_procedure));
  }
  if (!buttons_.empty()) {
    focus_ = buttons_.front().control;
  }
}

void FormWindow::show() {
  ShowWindow(window_, SW_SHOWNORMAL);
  OnWindowPosChanged();
  UpdateWindow(window_);
  if (focus_ != nullptr) {
    SetFocus(focus_);
  }
}

LRESULT CALLBACK FormWindow::window_procedure(HWND window, UINT message, WPARAM wparam,
                                              LPARAM lparam) {
  if (message == WM_NCCREATE) {
    auto* created = reinterpret_cast<CREATESTRUCTW*>(lparam);
    auto* self = static_cast<FormWindow*>(created->lpCreateParams);
    self->window_ = window;
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  auto* self = reinterpret_cast<FormWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (self != nullptr) {
    switch (message) {
      case WM_PAINT:
        self->OnPaint();
        return 0;
      case WM_ERASEBKGND:
        return 1;  // WM_PAINT covers every pixel; erasing first would only flicker
      case WM_COMMAND:
        self->OnCommand(LOWORD(wparam), HIWORD(wparam));
        return 0;
      case WM_ACTIVATE:
        self->OnActivate(LOWORD(wparam), HIWORD(wparam) != 0);
        return 0;
      case WM_SETFOCUS:
        self->OnSetFocus();
        return 0;
      case WM_NEXTDLGCTL:
        self->OnNextDlgCtl(wparam, lparam);
        return 0;
      case DM_GETDEFID:
        return self->OnGetDefId();
      case WM_DESTROY:
        self->OnDestroy();
        return 0;
      case WM_GETOBJECT:
        if (const LRESULT object = self->OnGetObject(wparam, lparam, nullptr); object != 0) {
          return object;
        }
        break;
      case WM_WINDOWPOSCHANGED:
        // The default turns it into WM_SIZE and WM_MOVE, which the window still wants.
        self->OnWindowPosChanged();
        break;
      case WM_DPICHANGED:
        self->OnDpiChanged(wparam, lparam);
        return 0;
      case WM_NCCALCSIZE:
        if (self->OnNcCalcSize(wparam, lparam)) {
          return 0;  // the client area keeps its top-left corner, as the default does
        }
        break;
      case WM_DRAWITEM:
        // Only a button's own, sent from this thread: another program's brings a device
        // context and a rectangle that mean nothing here.
        if ((InSendMessageEx(nullptr) & ISMEX_SEND) == 0 && lparam != 0) {
          self->OnDrawItem(*reinterpret_cast<const DRAWITEMSTRUCT*>(lparam));
        }
        return TRUE;
      case kDefaultActionMessage:
        self->OnDefaultAction(static_cast<std::size_t>(wparam));
        return 0;
      default:
        break;
    }
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

LRESULT CALLBACK FormWindow::button_procedure(HWND control, UINT message, WPARAM wparam,
                                              LPARAM lparam) {
  // The class's own procedure, the standard button's: there whatever state the form is in,
  // down to the control's own destruction after the form's.
  const auto standard = reinterpret_cast<WNDPROC>(GetClassLongPtrW(control, GCLP_WNDPROC));
  auto* self = reinterpret_cast<FormWindow*>(GetWindowLongPtrW(GetParent(control), GWLP_USERDATA));
  const Button* button = self != nullptr ? self->button_of(control) : nullptr;
  if (button != nullptr && message == WM_GETOBJECT) {
    if (const LRESULT object = self->OnGetObject(wparam, lparam, button); object != 0) {
      return object;
    }
  }
  // A button that draws itself takes a second click soon after the first for a double click,
  // which it only reports; a push button's second click is a click like the first.
  const UINT taken = button != nullptr && message == WM_LBUTTONDBLCLK ? WM_LBUTTONDOWN : message;
  const LRESULT result = CallWindowProcW(standard, control, taken, wparam, lparam);
  if (button != nullptr && (message == WM_SETFOCUS || message == WM_KILLFOCUS)) {
    self->OnButtonFocus(*button, message == WM_SETFOCUS);
  }
  return result;
}

void FormWindow::OnPaint() {
  PaintDc paint(window_);
  const RECT& area = paint.area();
  const int width = area.right - area.left;
  const int height = area.bottom - area.top;
  if (width <= 0 || height <= 0) {
    return;
  }
  // Drawn off screen and copied in one go, so no half-drawn state ever shows. The buffer
  // covers only the area to paint; its origin makes the drawing use client coordinates.
  MemoryDc buffer(paint.get());
  const Bitmap surface(CreateCompatibleBitmap(paint.get(), width, height));
  const ScopedSelect select_surface(buffer.get(), surface.get());
  SetWindowOrgEx(buffer.get(), area.left, area.top, nullptr);
  for (const DrawStep& step : layout_.steps()) {
    std::visit([&](const auto& s) { draw_step(buffer.get(), s); }, step);
  }
  BitBlt(paint.get(), area.left, area.top, width, height, buffer.get(), area.left, area.top,
         SRCCOPY);
}

// A button as a classic push button looks, drawn off screen and copied in one go: the face;
// for the default button a black frame and a one-pixel bevel, for the others a two-pixel
// bevel, and held a flat shadow line; the caption's letters black where the layout puts
// them; the dotted focus ring.
void FormWindow::OnDrawItem(const DRAWITEMSTRUCT& item) const {
  const Button* button = button_of(item.hwndItem);
  if (item.CtlType != ODT_BUTTON || button == nullptr) {
    return;
  }
  const std::size_t index = static_cast<std::size_t>(button - buttons_.data());
  if (index >= layout_.buttons().size()) {
    return;
  }
  const RECT& area = item.rcItem;
  const int width = area.right - area.left;
  const int height = area.bottom - area.top;
  if (width <= 0 || height <= 0) {
    return;
  }
  MemoryDc buffer(item.hDC);
  const Bitmap surface(CreateCompatibleBitmap(item.hDC, width, height));
  const ScopedSelect select_surface(buffer.get(), surface.get());
  const HDC dc = buffer.get();
  RECT edge{0, 0, width, height};
  FillRect(dc, &edge, GetSysColorBrush(COLOR_BTNFACE));
  const bool is_default = item.hwndItem == default_button_;
  if (is_default) {
    FrameRect(dc, &edge, GetSysColorBrush(COLOR_WINDOWFRAME));
    InflateRect(&edge, -1, -1);
  }
  if ((item.itemState & ODS_SELECTED) != 0) {
    FrameRect(dc, &edge, GetSysColorBrush(COLOR_BTNSHADOW));
  } else {
    DrawEdge(dc, &edge, is_default ? BDR_RAISEDINNER : EDGE_RAISED, BF_RECT);
  }

  // The font the control was given, which follows the dpi.
  auto* font = reinterpret_cast<HFONT>(SendMessageW(item.hwndItem, WM_GETFONT, 0, 0));
  if (font == nullptr) {
    font = button_font_.get();
  }
  if (font != nullptr) {
    const ScopedSelect select_font(dc, font);
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    ButtonLayout placed = layout_.buttons()[index];
    placed.rect = {0, 0, width, height};
    SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
    SetBkMode(dc, TRANSPARENT);
    SetTextAlign(dc, TA_LEFT | TA_BASELINE | TA_NOUPDATECP);
    for (const CaptionLetter& letter :
         caption_letters(placed, metrics.tmAscent, metrics.tmDescent,
                         [dc](std::string_view text) { return letter_ink(dc, text); })) {
      const std::wstring wide = widen(letter.letter);
      TextOutW(dc, letter.x, letter.baseline_y, wide.c_str(), static_cast<int>(wide.size()));
    }
  }
  if ((item.itemState & ODS_FOCUS) != 0 && (item.itemState & ODS_NOFOCUSRECT) == 0) {
    const RECT ring = to_rect(focus_ring_rect({0, 0, width, height}, kFocusRing));
    DrawFocusRect(dc, &ring);
  }
  BitBlt(item.hDC, area.left, area.top, width, height, dc, 0, 0, SRCCOPY);
}

void FormWindow::draw_step(HDC dc, const FillStep& fill) const {
  const RECT rect = to_rect(fill.rect);
  if (fill.colour) {
    const Brush brush(CreateSolidBrush(static_cast<COLORREF>(*fill.colour)));  // both red-lowest
    FillRect(dc, &rect, brush.get());
  } else {
    FillRect(dc, &rect, GetSysColorBrush(COLOR_BTNFACE));
  }
}

void FormWindow::draw_step(HDC dc, const PictureStep& picture) const {
  const PixelRect& to = picture.target;
  MemoryDc source(dc);
  const ScopedSelect select_chart(source.get(), chart_.get());
  BitBlt(dc, to.x, to.y, to.width, to.height, source.get(), picture.source_x, picture.source_y,
         SRCCOPY);
}

void FormWindow::draw_step(HDC dc, const TextStep& text) const {
  const int saved = SaveDC(dc);
  IntersectClipRect(dc, text.clip.x, text.clip.y, text.clip.x + text.clip.width,
                    text.clip.y + text.clip.height);
  SelectObject(dc, font_of(*text.label));
  SetTextColor(dc, static_cast<COLORREF>(text.colour));
  SetBkMode(dc, TRANSPARENT);
  SetTextAlign(dc, TA_LEFT | TA_BASELINE | TA_NOUPDATECP);
  const std::wstring wide = widen(text.text);
  TextOutW(dc, text.x, text.baseline_y, wide.c_str(), static_cast<int>(wide.size()));
  RestoreDC(dc, saved);
}

HFONT FormWindow::font_of(const Element& label) const {
  for (const LabelFont& entry : label_fonts_) {
    if (entry.element == &label) {
      return entry.font.get();
    }
  }
  return nullptr;
}

void FormWindow::OnCommand(int id, int notification) {
  if (notification != BN_CLICKED) {
    return;
  }
  for (const Button& button : buttons_) {
    if (button.id == id) {
      click(*button.element);
      return;
    }
  }
}

void FormWindow::click(const Element& button) {
  dispatch_event(*project_, *form_, button.name(), Event::click, *host_);
  repaint(form_->take_damage());
  publish_accessibility();
}

// The client area is the frame's object, a button's control that button's: the names are
// the description's, never the stacked window texts.
LRESULT FormWindow::OnGetObject(WPARAM wparam, LPARAM lparam, const Button* button) {
  if (static_cast<LONG>(static_cast<DWORD>(lparam)) != OBJID_CLIENT || !accessibility_) {
    return 0;
  }
  const std::size_t node =
      button != nullptr ? tree_.index_of(*button->element) : AccessibleTree::kFrame;
  return accessibility_->get_object(wparam, node);
}

void FormWindow::OnButtonFocus(const Button& button, bool gained) {
  if (gained) {
    make_default(button);
    tree_.set_focus(button.element);
  } else if (tree_.node(tree_.index_of(*button.element)).state.focused) {
    tree_.set_focus(nullptr);
  }
  publish_accessibility();
}

void FormWindow::OnWindowPosChanged() {
  if (window_ == nullptr) {
    return;
  }
  tree_.set_window_showing(IsWindowVisible(window_) != 0 && IsIconic(window_) == 0);
  publish_accessibility();
}

// A button's default action, asked for by a screen reader: what a click does.
void FormWindow::OnDefaultAction(std::size_t node) {
  if (node >= tree_.size()) {
    return;
  }
  const AccessibleNode target = tree_.node(node);
  if (target.role == AccessibleRole::push_button && target.element != nullptr &&
      target.state.visible) {
    click(*target.element);
  }
}

void FormWindow::publish_accessibility() {
  if (accessibility_) {
    accessibility_->publish(tree_.take_changes());
  }
}

// The button with the focus is the one drawn as default, whatever moved the focus there, and
// stays it while the window is inactive, so that Return's button is the one that looks it
// and no two buttons look selected.
void FormWindow::make_default(const Button& focused) {
  if (default_button_ == focused.control) {
    return;
  }
  if (default_button_ != nullptr) {
    InvalidateRect(default_button_, nullptr, FALSE);
  }
  default_button_ = focused.control;
  InvalidateRect(default_button_, nullptr, FALSE);
}

const FormWindow::Button* FormWindow::button_of(HWND control) const {
  for (const Button& button : buttons_) {
    if (button.control == control) {
      return &button;
    }
  }
  return nullptr;
}

// The window keeps the focus on a button across deactivation, minimising and restoring, as
// a dialog does; the default would put it on the window itself, where keys do nothing.
void FormWindow::OnActivate(int state, bool minimised) {
  if (state == WA_INACTIVE) {
    HWND focus = GetFocus();
    if (focus != nullptr && IsChild(window_, focus) != 0) {
      focus_ = focus;
    }
  } else if (!minimised) {
    OnSetFocus();
  }
}

void FormWindow::OnSetFocus() {
  if (focus_ != nullptr) {
    SetFocus(focus_);
  }
}

// Tab and Shift+Tab, as the dialog-message handling asks for them: wparam names the next
// control itself when lparam says so, else the direction.
void FormWindow::OnNextDlgCtl(WPARAM wparam, LPARAM lparam) {
  HWND next = LOWORD(lparam) != 0 ? reinterpret_cast<HWND>(wparam)
                                  : GetNextDlgTabItem(window_, GetFocus(), wparam != 0);
  if (next != nullptr) {
    SetFocus(next);
  }
}

// Return presses the button that has the focus, which is the one drawn as default.
LRESULT FormWindow::OnGetDefId() const {
  const Button* focused = button_with_focus();
  if (focused == nullptr || focused->control != default_button_) {
    return 0;
  }
  return MAKELRESULT(focused->id, DC_HASDEFID);
}

void FormWindow::OnDestroy() {
  if (accessibility_) {
    accessibility_->detach();
  }
  SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
  window_ = nullptr;
  PostQuitMessage(0);
}

void FormWindow::repaint(const std::vector<PixelRect>& changed) {
  for (const PixelRect& r : changed) {
    const RECT area = to_rect(r);
    InvalidateRect(window_, &area, FALSE);
  }
}

const FormWindow::Button* FormWindow::button_with_focus() const {
  HWND focus = GetFocus();
  for (const Button& button : buttons_) {
    if (button.control == focus) {
      return &button;
    }
  }
  return nullptr;
}

}  // namespace tolvenar::win32
