#include "accessible.h"

#include "wide.h"

#include <optional>
#include <string>
#include <type_traits>

namespace tolvenar::win32 {

namespace {

constexpr wchar_t kPressAction[] = L"Press";

// The accessibility and COM functions, from DLLs loaded when a client first asks: a session
// without a screen reader maps none of them, and starts as fast as it did without them. One
// row each, from which both the table's members and the loader's list are made.
#define TOLVENAR_OLE_FUNCTIONS(X)       \
  X(oleacc, LresultFromObject)          \
  X(oleacc, AccessibleObjectFromWindow) \
  X(ole32, CoInitializeEx)              \
  X(ole32, CoUninitialize)              \
  X(ole32, CoDisconnectObject)          \
  X(oleaut32, SysAllocString)

struct OleFunctions {
// A declarator cannot be parenthesised. NOLINTNEXTLINE(bugprone-macro-parentheses)
#define TOLVENAR_OLE_MEMBER(dll, name) decltype(&::name) name = nullptr;
  TOLVENAR_OLE_FUNCTIONS(TOLVENAR_OLE_MEMBER)
#undef TOLVENAR_OLE_MEMBER
};

// Loaded once and kept: objects handed out may be called as long as the process lives.
// Only from the system folder, never from beside the program.
const OleFunctions* ole_functions() {
  static const OleFunctions* const loaded = []() -> const OleFunctions* {
    static OleFunctions functions;
    const auto load = [](const wchar_t* name) {
      return LoadLibraryExW(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    };
    const HMODULE oleacc = load(L"oleacc.dll");
    const HMODULE ole32 = load(L"ole32.dll");
    const HMODULE oleaut32 = load(L"oleaut32.dll");
    bool complete = true;
    const auto find = [&complete](HMODULE dll, const char* name, auto& slot) {
      const FARPROC found = dll != nullptr ? GetProcAddress(dll, name) : nullptr;
      // Through the one function type that converts to any other.
      slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(
          reinterpret_cast<void (*)()>(found));
      complete = complete && found != nullptr;
    };
#define TOLVENAR_OLE_FIND(dll, name) find(dll, #name, functions.name);
    TOLVENAR_OLE_FUNCTIONS(TOLVENAR_OLE_FIND)
#undef TOLVENAR_OLE_FIND
    return complete ? &functions : nullptr;
  }();
  return loaded;
}

// What VariantInit does, without oleaut32.
void clear(VARIANT* v) { v->vt = VT_EMPTY; }

LONG role_of(AccessibleRole role) {
  switch (role) {
    case AccessibleRole::frame:
      return ROLE_SYSTEM_CLIENT;
    case AccessibleRole::push_button:
      return ROLE_SYSTEM_PUSHBUTTON;
    case AccessibleRole::label:
      return ROLE_SYSTEM_STATICTEXT;
    case AccessibleRole::image:
      return ROLE_SYSTEM_GRAPHIC;
  }
  return ROLE_SYSTEM_CLIENT;
}

// Hidden is invisible; shown but outside the client area (the chart slid out of view), or in
// a window that is not on screen, is off screen.
LONG state_of(const AccessibleNode& node) {
  LONG state = 0;
  if (!node.state.visible) {
    state |= STATE_SYSTEM_INVISIBLE;
  } else if (!node.state.showing) {
    state |= STATE_SYSTEM_OFFSCREEN;
  }
  if (node.state.focusable) {
    state |= STATE_SYSTEM_FOCUSABLE;
  }
  if (node.state.focused) {
    state |= STATE_SYSTEM_FOCUSED;
  }
  if (node.role == AccessibleRole::label) {
    state |= STATE_SYSTEM_READONLY;
  }
  return state;
}

// Windows text breaks its lines with CR LF.
// A text of the core's as Windows writes text: each line break as CR LF.
std::wstring windows_text(std::string_view text) {
  const std::wstring wide = widen(text);
  std::wstring out;
  out.reserve(wide.size());
  for (const wchar_t c : wide) {
    if (c == L'\n') {
      out += L'\r';
    }
    out += c;
  }
  return out;
}

std::wstring name_of(const AccessibleNode& node) { return windows_text(node.name); }

void set_child(VARIANT* out, LONG child) {
  clear(out);
  out->vt = VT_I4;
  out->lVal = child;
}

void set_object(VARIANT* out, IDispatch* object) {
  clear(out);
  out->vt = VT_DISPATCH;
  out->pdispVal = object;
}

// A string the client frees; S_FALSE with none for a property the object lacks. Only called
// once a client has the object, so once the functions are loaded.
HRESULT give_string(const wchar_t* text, BSTR* out) {
  if (out == nullptr) {
    return E_POINTER;
  }
  *out = nullptr;
  if (text == nullptr) {
    return S_FALSE;
  }
  *out = ole_functions()->SysAllocString(text);
  return *out != nullptr ? S_OK : E_OUTOFMEMORY;
}

}  // namespace

// One node of the tree as an IAccessible. The frame's object also answers for its children
// by their child ids, which are the nodes' indices (from 1: the frame is 0, CHILDID_SELF);
// each child is an object too.
// Calls arrive on the window's thread, between its messages.
class AccessibleObject final : public IAccessible {
 public:
  AccessibleObject(const WindowAccessibility& owner, std::size_t node)
      : owner_(&owner), node_(node) {}
  AccessibleObject(const AccessibleObject&) = delete;
  AccessibleObject& operator=(const AccessibleObject&) = delete;

  void detach() { owner_ = nullptr; }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
    if (object == nullptr) {
      return E_POINTER;
    }
    if (IsEqualIID(riid, __uuidof(IUnknown)) || IsEqualIID(riid, __uuidof(IDispatch)) ||
        IsEqualIID(riid, __uuidof(IAccessible))) {
      *object = static_cast<IAccessible*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override {
    return static_cast<ULONG>(InterlockedIncrement(&references_));
  }
  ULONG STDMETHODCALLTYPE Release() override {
    const LONG left = InterlockedDecrement(&references_);
    if (left == 0) {
      delete this;
    }
    return static_cast<ULONG>(left);
  }

  // No type information: clients call IAccessible itself, never through Invoke.
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    if (count == nullptr) {
      return E_POINTER;
    }
    *count = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT /*index*/, LCID /*locale*/,
                                        ITypeInfo** info) override {
    if (info != nullptr) {
      *info = nullptr;
    }
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID /*riid*/, LPOLESTR* /*names*/, UINT /*count*/,
                                          LCID /*locale*/, DISPID* /*ids*/) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID /*member*/, REFIID /*riid*/, LCID /*locale*/,
                                   WORD /*flags*/, DISPPARAMS* /*parameters*/, VARIANT* /*result*/,
                                   EXCEPINFO* /*exception*/, UINT* /*argument_error*/) override {
    return E_NOTIMPL;
  }

  HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** parent) override {
    if (parent == nullptr) {
      return E_POINTER;
    }
    *parent = nullptr;
    if (owner_ == nullptr) {
      return RPC_E_DISCONNECTED;
    }
    if (node_ != AccessibleTree::kFrame) {
      *parent = owner_->object(AccessibleTree::kFrame);
      return S_OK;
    }
    // The window's own object, which the system makes, holds the client area.
    return ole_functions()->AccessibleObjectFromWindow(
        owner_->window(), static_cast<DWORD>(OBJID_WINDOW), __uuidof(IDispatch),
        reinterpret_cast<void**>(parent));
  }

  HRESULT STDMETHODCALLTYPE get_accChildCount(LONG* count) override {
    if (count == nullptr) {
      return E_POINTER;
    }
    *count = 0;
    if (owner_ == nullptr) {
      return RPC_E_DISCONNECTED;
    }
    if (node_ == AccessibleTree::kFrame) {
      *count = static_cast<LONG>(owner_->tree().size() - 1);
    }
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE get_accChild(VARIANT child, IDispatch** object) override {
    if (object == nullptr) {
      return E_POINTER;
    }
    *object = nullptr;
    if (owner_ == nullptr) {
      return RPC_E_DISCONNECTED;
    }
    const std::optional<std::size_t> node = resolve(child);
    if (!node || *node == node_) {
      return E_INVALIDARG;
    }
    *object = owner_->object(*node);
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR* name) override {
    return answer_into(name, child, [](const AccessibleNode& node, BSTR* out) {
      return give_string(name_of(node).c_str(), out);
    });
  }

  HRESULT STDMETHODCALLTYPE get_accValue(VARIANT child, BSTR* value) override {
    return no_text(child, value);
  }

  // What the core says of the node beyond its name: the chart's legend and the part of it in
  // view, the focused button's news of what a click changed.
  HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT child, BSTR* description) override {
    return answer_into(description, child, [this](const AccessibleNode& node, BSTR* out) {
      const AccessibleTree& tree = owner_->tree();
      const std::size_t index =
          node.element == nullptr ? AccessibleTree::kFrame : tree.index_of(*node.element);
      const std::string text = tree.description(index);
      return text.empty() ? S_FALSE : give_string(windows_text(text).c_str(), out);
    });
  }

  HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT* role) override {
    return answer_into(role, child, [](const AccessibleNode& node, VARIANT* out) {
      set_child(out, role_of(node.role));
      return S_OK;
    });
  }

  HRESULT STDMETHODCALLTYPE get_accState(VARIANT child, VARIANT* state) override {
    return answer_into(state, child, [](const AccessibleNode& node, VARIANT* out) {
      set_child(out, state_of(node));
      return S_OK;
    });
  }

  HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT child, BSTR* help) override {
    return no_text(child, help);
  }

  HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR* file, VARIANT child, LONG* topic) override {
    if (topic == nullptr) {
      return E_POINTER;
    }
    *topic = 0;
    return no_text(child, file);
  }

  HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT child, BSTR* shortcut) override {
    return no_text(child, shortcut);
  }

  // The frame reports the child with the focus; a child, itself when it has it.
  HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* focus) override {
    if (focus == nullptr) {
      return E_POINTER;
    }
    clear(focus);
    if (owner_ == nullptr) {
      return RPC_E_DISCONNECTED;
    }
    const AccessibleTree& tree = owner_->tree();
    if (node_ != AccessibleTree::kFrame) {
      if (!tree.node(node_).state.focused) {
        return S_FALSE;
      }
      set_child(focus, CHILDID_SELF);
      return S_OK;
    }
    for (std::size_t i = 1; i < tree.size(); ++i) {
      if (tree.node(i).state.focused) {
        set_object(focus, owner_->object(i));
        return S_OK;
      }
    }
    if (GetFocus() == owner_->window()) {
      set_child(focus, CHILDID_SELF);
      return S_OK;
    }
    return S_FALSE;
  }

  HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* selection) override {
    if (selection == nullptr) {
      return E_POINTER;
    }
    clear(selection);
    return owner_ == nullptr ? RPC_E_DISCONNECTED : S_FALSE;
  }

  HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT child, BSTR* action) override {
    return answer_into(action, child, [](const AccessibleNode& node, BSTR* out) {
      return give_string(node.role == AccessibleRole::push_button ? kPressAction : nullptr, out);
    });
  }

  // Nothing here is selectable; a button can take the focus, as Tab gives it.
  HRESULT STDMETHODCALLTYPE accSelect(LONG flags, VARIANT child) override {
    return with_node_index(child, [&](std::size_t index) {
      const AccessibleNode node = owner_->tree().node(index);
      HWND control = owner_->control(index);
      if (flags != SELFLAG_TAKEFOCUS || !node.state.focusable || control == nullptr) {
        return DISP_E_MEMBERNOTFOUND;
      }
      if (!node.state.visible) {
        return E_FAIL;
      }
      SetFocus(control);
      return S_OK;
    });
  }

  // Screen pixels, not clipped to the window: the chart reaches below it.
  HRESULT STDMETHODCALLTYPE accLocation(LONG* left, LONG* top, LONG* width, LONG* height,
                                        VARIANT child) override {
    if (left == nullptr || top == nullptr || width == nullptr || height == nullptr) {
      return E_POINTER;
    }
    *left = *top = *width = *height = 0;
    return with_node(child, [&](const AccessibleNode& node) {
      POINT origin{node.rect.x, node.rect.y};
      ClientToScreen(owner_->window(), &origin);
      *left = origin.x;
      *top = origin.y;
      *width = node.rect.width;
      *height = node.rect.height;
      return S_OK;
    });
  }

  // Among the frame's children, in the tree's order; no spatial navigation.
  HRESULT STDMETHODCALLTYPE accNavigate(LONG direction, VARIANT start, VARIANT* end) override {
    if (end == nullptr) {
      return E_POINTER;
    }
    clear(end);
    return with_node_index(start, [&](std::size_t from) {
      const std::size_t last = owner_->tree().size() - 1;
      std::optional<std::size_t> to;
      switch (direction) {
        case NAVDIR_FIRSTCHILD:
        case NAVDIR_LASTCHILD:
          if (from == AccessibleTree::kFrame && last > 0) {
            to = direction == NAVDIR_FIRSTCHILD ? 1 : last;
          }
          break;
        case NAVDIR_NEXT:
          if (from != AccessibleTree::kFrame && from < last) {
            to = from + 1;
          }
          break;
        case NAVDIR_PREVIOUS:
          if (from > 1) {
            to = from - 1;
          }
          break;
        default:
          return DISP_E_MEMBERNOTFOUND;
      }
      if (!to) {
        return S_FALSE;
      }
      set_object(end, owner_->object(*to));
      return S_OK;
    });
  }

  HRESULT STDMETHODCALLTYPE accHitTest(LONG x, LONG y, VARIANT* hit) override {
    if (hit == nullptr) {
      return E_POINTER;
    }
    clear(hit);
    if (owner_ == nullptr) {
      return RPC_E_DISCONNECTED;
    }
    const AccessibleTree& tree = owner_->tree();
    POINT client{x, y};
    ScreenToClient(owner_->window(), &client);
    const PixelPoint point{static_cast<int>(client.x), static_cast<int>(client.y)};
    const AccessibleNode self = tree.node(node_);
    const AccessibleNode frame = tree.node(AccessibleTree::kFrame);
    if (!self.state.showing || !contains(self.rect, point) || !contains(frame.rect, point)) {
      return S_FALSE;
    }
    if (node_ == AccessibleTree::kFrame) {
      for (std::size_t i = 1; i < tree.size(); ++i) {
        const AccessibleNode node = tree.node(i);
        if (node.state.showing && contains(node.rect, point)) {
          set_object(hit, owner_->object(i));
          return S_OK;
        }
      }
    }
    set_child(hit, CHILDID_SELF);
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT child) override {
    return with_node_index(child, [&](std::size_t index) {
      const AccessibleNode node = owner_->tree().node(index);
      if (node.role != AccessibleRole::push_button) {
        return DISP_E_MEMBERNOTFOUND;
      }
      if (!node.state.visible) {
        return E_FAIL;
      }
      // Run after this call returns: the handler may take long, or report an error in a
      // message box, and the client waits for the answer meanwhile.
      if (PostMessageW(owner_->window(), kDefaultActionMessage, index, 0) == 0) {
        return E_FAIL;
      }
      return S_OK;
    });
  }

  // Names come from the description; no client renames anything.
  HRESULT STDMETHODCALLTYPE put_accName(VARIANT /*child*/, BSTR /*name*/) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE put_accValue(VARIANT /*child*/, BSTR /*value*/) override {
    return E_NOTIMPL;
  }

 private:
  ~AccessibleObject() = default;  // through Release only

  // The node `child` names: this object's own for CHILDID_SELF, and for the frame's object
  // one of its children's by id.
  std::optional<std::size_t> resolve(const VARIANT& child) const {
    if (child.vt != VT_I4) {
      return std::nullopt;
    }
    if (child.lVal == CHILDID_SELF) {
      return node_;
    }
    if (node_ == AccessibleTree::kFrame && child.lVal > 0 &&
        static_cast<std::size_t>(child.lVal) < owner_->tree().size()) {
      return static_cast<std::size_t>(child.lVal);
    }
    return std::nullopt;
  }

  template <typename Answer>
  HRESULT with_node_index(const VARIANT& child, Answer&& answer) const {
    if (owner_ == nullptr) {
      return RPC_E_DISCONNECTED;
    }
    const std::optional<std::size_t> node = resolve(child);
    if (!node) {
      return E_INVALIDARG;
    }
    return answer(*node);
  }

  template <typename Answer>
  HRESULT with_node(const VARIANT& child, Answer&& answer) const {
    return with_node_index(child,
                           [&](std::size_t index) { return answer(owner_->tree().node(index)); });
  }

  // How every getter opens: no place for the answer is E_POINTER; the place is emptied
  // before anything else can fail, so a client never reads what it held before; then the
  // node `child` names answers into it.
  template <typename Out, typename Answer>
  HRESULT answer_into(Out* out, const VARIANT& child, Answer&& answer) const {
    if (out == nullptr) {
      return E_POINTER;
    }
    empty(out);
    return with_node(child, [&](const AccessibleNode& node) { return answer(node, out); });
  }

  // The texts no node has (value, description, help, shortcut): none, for each node.
  HRESULT no_text(const VARIANT& child, BSTR* out) const {
    return answer_into(out, child, [](const AccessibleNode&, BSTR*) { return S_FALSE; });
  }

  static void empty(VARIANT* out) { clear(out); }
  static void empty(BSTR* out) { *out = nullptr; }

  LONG references_ = 1;
  const WindowAccessibility* owner_;
  std::size_t node_;
};

WindowAccessibility::WindowAccessibility(HWND window, const AccessibleTree& tree)
    : window_(window), tree_(&tree), controls_(tree.size(), nullptr) {
  objects_.reserve(tree.size());
  for (std::size_t i = 0; i < tree.size(); ++i) {
    objects_.push_back(new AccessibleObject(*this, i));
  }
}

WindowAccessibility::~WindowAccessibility() {
  detach();
  for (AccessibleObject* object : objects_) {
    object->Release();
  }
}

void WindowAccessibility::set_control(std::size_t node, HWND control) { controls_[node] = control; }

IDispatch* WindowAccessibility::object(std::size_t node) const {
  AccessibleObject* object = objects_[node];
  object->AddRef();
  return object;
}

LRESULT WindowAccessibility::get_object(WPARAM wparam, std::size_t node) {
  if (detached_) {
    return 0;
  }
  // Only now, when a client first asks: a session without one never starts COM. The
  // window's thread is a single-threaded apartment, so the clients' calls arrive between
  // its messages, never on another thread. Without the DLLs the system's proxies answer.
  const OleFunctions* ole = ole_functions();
  if (ole == nullptr) {
    return 0;
  }
  if (!com_initialised_) {
    const HRESULT started = ole->CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    if (FAILED(started)) {
      return 0;
    }
    com_initialised_ = true;
  }
  const LRESULT result = ole->LresultFromObject(__uuidof(IAccessible), wparam, objects_[node]);
  return FAILED(static_cast<HRESULT>(result)) ? 0 : result;
}

void WindowAccessibility::publish(const std::vector<AccessibleChange>& changes) const {
  if (detached_) {
    return;
  }
  for (const AccessibleChange& change : changes) {
    const auto child = static_cast<LONG>(change.node);  // CHILDID_SELF for the frame
    if (change.before.visible != change.after.visible) {
      NotifyWinEvent(change.after.visible ? EVENT_OBJECT_SHOW : EVENT_OBJECT_HIDE, window_,
                     OBJID_CLIENT, child);
    }
    AccessibleNode before = tree_->node(change.node);
    AccessibleNode after = before;
    before.state = change.before;
    after.state = change.after;
    // Invisible is told by the show and hide events, the focus by focus events.
    constexpr LONG kToldOtherwise = STATE_SYSTEM_INVISIBLE | STATE_SYSTEM_FOCUSED;
    if (((state_of(before) ^ state_of(after)) & ~kToldOtherwise) != 0) {
      NotifyWinEvent(EVENT_OBJECT_STATECHANGE, window_, OBJID_CLIENT, child);
    }
    if (change.moved()) {
      NotifyWinEvent(EVENT_OBJECT_LOCATIONCHANGE, window_, OBJID_CLIENT, child);
    }
    // A reader presents a new description of the object it is on, which for a button is the
    // control's own: told there, it reaches the object the focus event named.
    if (change.description_changed) {
      if (HWND control = controls_[change.node]; control != nullptr) {
        NotifyWinEvent(EVENT_OBJECT_DESCRIPTIONCHANGE, control, OBJID_CLIENT, CHILDID_SELF);
      } else {
        NotifyWinEvent(EVENT_OBJECT_DESCRIPTIONCHANGE, window_, OBJID_CLIENT, child);
      }
    }
    // The system itself tells of the focus moving to a control, whose own object then
    // answers: a second event would have the focus announced twice.
    if (change.focus_gained() && controls_[change.node] == nullptr) {
      NotifyWinEvent(EVENT_OBJECT_FOCUS, window_, OBJID_CLIENT, child);
    }
  }
}

void WindowAccessibility::detach() {
  if (detached_) {
    return;
  }
  detached_ = true;
  for (AccessibleObject* object : objects_) {
    object->detach();
    if (com_initialised_) {
      // Clients in other processes let go of their stubs now, not when they end.
      ole_functions()->CoDisconnectObject(object, 0);
    }
  }
  if (com_initialised_) {
    ole_functions()->CoUninitialize();
    com_initialised_ = false;
  }
}

}  // namespace tolvenar::win32
