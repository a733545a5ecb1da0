#include "form_window.h"

#include "resource_ids.h"
#include "runtime/text_layout.h"
#include "wide.h"

#include <cmath>
#include <cstdint>
#include <system_error>

namespace tolvenar::win32 {

namespace {

constexpr wchar_t kClassName[] = L"TolvenarForm";

// A fixed single border, title bar, system menu and minimise box; no sizing, no maximise.
// The surface never paints over the buttons.
constexpr DWORD kWindowStyle =
    WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
constexpr DWORD kButtonStyle =
    WS_CHILD | WS_TABSTOP | BS_PUSHBUTTON | BS_MULTILINE | BS_CENTER | BS_VCENTER;
// Above the dialog manager's own identifiers (IDOK, IDCANCEL...) that Return and Escape
// send, so that those are never taken for a button.
constexpr int kFirstButtonId = 100;
constexpr double kPointsPerInch = 72.0;

[[noreturn]] void fail(const char* what) {
  throw std::system_error(static_cast<int>(GetLastError()), std::system_category(), what);
}

RECT to_rect(const PixelRect& r) { return {r.x, r.y, r.x + r.width, r.y + r.height}; }

// Fills the part of `r` inside `clip`; a frame far off the window is never handed to GDI.
void fill(HDC dc, const RECT& r, const RECT& clip, HBRUSH brush) {
  RECT visible;
  if (IntersectRect(&visible, &r, &clip) != 0) {
    FillRect(dc, &visible, brush);
  }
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

Font make_font(const FontSpec& described, int dots_per_inch) {
  // Negative: the size of the characters, not of the cell.
  const int height = -static_cast<int>(
      std::lround(static_cast<double>(described.size_points) * dots_per_inch / kPointsPerInch));
  Font font(CreateFontW(height, 0, 0, 0, described.weight, described.italic ? TRUE : FALSE,
                        described.underline ? TRUE : FALSE, described.strikethrough ? TRUE : FALSE,
                        static_cast<DWORD>(described.character_set), OUT_DEFAULT_PRECIS,
                        CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE,
                        widen(described.face).c_str()));
  if (!font) {
    fail("CreateFont");
  }
  return font;
}

// The system's message font, the one standard push buttons use in dialogs.
Font make_button_font() {
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof(metrics);
  if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0) == 0) {
    return Font(nullptr);  // the button keeps the system font
  }
  return Font(CreateFontIndirectW(&metrics.lfMessageFont));
}

UINT text_format(const LabelAppearance& appearance) {
  UINT format = DT_NOPREFIX;  // an '&' is just a character
  switch (appearance.alignment) {
    case Alignment::left:
      format |= DT_LEFT;
      break;
    case Alignment::right:
      format |= DT_RIGHT;
      break;
    case Alignment::centre:
      format |= DT_CENTER;
      break;
  }
  if (appearance.word_wrap) {
    format |= DT_WORDBREAK;
  }
  return format;
}

}  // namespace

FormWindow::FormWindow(const Project& project, Form& form, RuntimeHost& host, HINSTANCE instance)
    : project_(&project),
      form_(&form),
      host_(&host),
      button_font_(make_button_font()),
      chart_(make_dib_section(form.picture())) {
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

  // The client area is the described one; the window round it is what gets centred.
  const PixelSize client = form.client_size();
  RECT outer{0, 0, client.width, client.height};
  AdjustWindowRectEx(&outer, kWindowStyle, FALSE, 0);
  const int outer_width = outer.right - outer.left;
  const int outer_height = outer.bottom - outer.top;
  RECT work{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  const int x = work.left + (work.right - work.left - outer_width) / 2;
  const int y = work.top + (work.bottom - work.top - outer_height) / 2;

  CreateWindowExW(0, kClassName, widen(form.record().caption).c_str(), kWindowStyle, x, y,
                  outer_width, outer_height, nullptr, nullptr, instance, this);
  if (window_ == nullptr) {
    fail("CreateWindowEx");
  }
  create_buttons(instance);
  create_label_fonts();
}

FormWindow::~FormWindow() {
  if (window_ != nullptr) {
    DestroyWindow(window_);
  }
}

void FormWindow::create_buttons(HINSTANCE instance) {
  // Created in focus order: Tab walks the children in the order they were made.
  for (const Element* element : form_->focus_chain()) {
    const PixelRect r = form_->pixel_rect(*element);
    const int id = kFirstButtonId + static_cast<int>(buttons_.size());
    // Too narrow for the caption written across: one letter under another.
    const std::wstring caption = widen(stack_letters(element->record().caption));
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
  }
  if (!buttons_.empty()) {
    focus_ = buttons_.front().control;
  }
}

void FormWindow::create_label_fonts() {
  for (const Element& element : form_->elements()) {
    if (element.kind() == ElementKind::label) {
      const FontSpec& font = std::get<LabelAppearance>(element.record().appearance).font;
      label_fonts_.push_back({&element, make_font(font, form_->dots_per_inch())});
    }
  }
}

void FormWindow::show() {
  ShowWindow(window_, SW_SHOWNORMAL);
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
      default:
        break;
    }
  }
  return DefWindowProcW(window, message, wparam, lparam);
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
  draw_surface(buffer.get(), area);
  BitBlt(paint.get(), area.left, area.top, width, height, buffer.get(), area.left, area.top,
         SRCCOPY);
}

void FormWindow::draw_surface(HDC dc, const RECT& area) const {
  FillRect(dc, &area, GetSysColorBrush(COLOR_BTNFACE));
  for (const Element& element : form_->elements()) {
    if (element.visible() && element.kind() == ElementKind::image) {
      draw_image(dc, element);
    }
  }
  for (const Element& element : form_->elements()) {
    if (element.visible() && element.kind() == ElementKind::label) {
      draw_label(dc, element);
    }
  }
}

void FormWindow::draw_image(HDC dc, const Element& image) const {
  const RECT client = to_rect(client_rect());
  const PixelRect frame = form_->pixel_rect(image);
  int border = 0;
  if (std::get<ImageAppearance>(image.record().appearance).border != BorderStyle::none) {
    border = 1;
    const HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    const int right = frame.x + frame.width;
    const int bottom = frame.y + frame.height;
    fill(dc, {frame.x, frame.y, right, frame.y + 1}, client, black);
    fill(dc, {frame.x, bottom - 1, right, bottom}, client, black);
    fill(dc, {frame.x, frame.y, frame.x + 1, bottom}, client, black);
    fill(dc, {right - 1, frame.y, right, bottom}, client, black);
  }
  const RgbaImage& picture = form_->picture();
  const RECT placed{frame.x + border, frame.y + border, frame.x + border + picture.width,
                    frame.y + border + picture.height};
  RECT visible;
  if (IntersectRect(&visible, &placed, &client) == 0) {
    return;
  }
  MemoryDc source(dc);
  const ScopedSelect select_chart(source.get(), chart_.get());
  BitBlt(dc, visible.left, visible.top, visible.right - visible.left, visible.bottom - visible.top,
         source.get(), visible.left - placed.left, visible.top - placed.top, SRCCOPY);
}

void FormWindow::draw_label(HDC dc, const Element& label) const {
  const auto& appearance = std::get<LabelAppearance>(label.record().appearance);
  HFONT font = nullptr;
  for (const LabelFont& entry : label_fonts_) {
    if (entry.element == &label) {
      font = entry.font.get();
    }
  }
  RECT rect = to_rect(form_->pixel_rect(label));
  const ScopedSelect select_font(dc, font);
  SetTextColor(dc, static_cast<COLORREF>(appearance.text_colour));  // both red-lowest
  SetBkMode(dc, appearance.transparent_background ? TRANSPARENT : OPAQUE);
  const std::wstring text = widen(label.record().caption);
  // Without DT_NOCLIP the text stays inside the label's rectangle.
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &rect, text_format(appearance));
}

void FormWindow::OnCommand(int id, int notification) {
  if (notification != BN_CLICKED) {
    return;
  }
  for (const Button& button : buttons_) {
    if (button.id == id) {
      dispatch_event(*project_, *form_, button.element->name(), Event::click, *host_);
      repaint(form_->take_damage());
      return;
    }
  }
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

// Return presses the button that has the focus.
LRESULT FormWindow::OnGetDefId() const {
  const Button* focused = button_with_focus();
  if (focused == nullptr) {
    return 0;
  }
  return MAKELRESULT(focused->id, DC_HASDEFID);
}

void FormWindow::OnDestroy() {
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

PixelRect FormWindow::client_rect() const {
  const PixelSize size = form_->client_size();
  return {0, 0, size.width, size.height};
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
