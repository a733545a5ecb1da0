// A small MSAA client, as a screen reader reads the program's window from another process.
// Usage:
//   msaa_client list          one line per object: the client area, its children, and each
//                             button control's own object, tab-separated
//   msaa_client press NAME [TIMES]
//                             runs the default action of the child named NAME, once or
//                             TIMES times
//   msaa_client buttons       one line per button control: its name, "default" when the
//                             window names it its default button, else "push", and "focused"
//                             when the window's thread has its keyboard focus there, else "-"
//   msaa_client hit X Y...    the name of the object at each screen point, "-" for none
//   msaa_client focus COUNT   after a line "ready", waits for the next COUNT focus events in
//                             the program's window, then prints the name of each one's object
//   msaa_client changes COUNT the same for show, hide, state and location changes of the
//                             client area's objects, each line led by the event's kind;
//                             both give up after 10 s
//   msaa_client descriptions COUNT
//                             the same for description changes
//   msaa_client describe      one line per child of the client area: its name and its
//                             description, "-" for none
// Exits 0 on success, 1 with the reason on stderr.
#include <windows.h>
// After windows.h, which it needs.
#include <oleacc.h>

#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>
#include <vector>

namespace {

constexpr wchar_t kWindowClass[] = L"TolvenarForm";
constexpr UINT kWatchLimitMs = 10000;

template <typename T>
class Com {
 public:
  Com() = default;
  explicit Com(T* p) : p_(p) {}
  Com(const Com&) = delete;
  Com& operator=(const Com&) = delete;
  ~Com() {
    if (p_ != nullptr) {
      p_->Release();
    }
  }
  T* get() const { return p_; }
  T** out() { return &p_; }
  T* release() {
    T* p = p_;
    p_ = nullptr;
    return p;
  }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }

 private:
  T* p_ = nullptr;
};

[[noreturn]] void fail(const char* what, HRESULT result) {
  std::fprintf(stderr, "msaa_client: %s (0x%08lx)\n", what, static_cast<unsigned long>(result));
  std::exit(1);
}

VARIANT child_id(LONG id) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_I4;
  v.lVal = id;
  return v;
}

// UTF-8, with line breaks shown as \r and \n so that one object stays one line.
std::string printable(const wchar_t* text) {
  if (text == nullptr) {
    return "-";
  }
  std::wstring escaped;
  for (const wchar_t* c = text; *c != L'\0'; ++c) {
    if (*c == L'\r' || *c == L'\n') {
      escaped.push_back(L'\\');
      escaped.push_back(*c == L'\r' ? L'r' : L'n');
    } else {
      escaped.push_back(*c);
    }
  }
  const int size =
      WideCharToMultiByte(CP_UTF8, 0, escaped.c_str(), -1, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, escaped.c_str(), -1, out.data(), size, nullptr, nullptr);
  out.resize(static_cast<std::size_t>(size > 0 ? size - 1 : 0));
  return out;
}

std::string role_name(const VARIANT& role) {
  if (role.vt != VT_I4) {
    return "?";
  }
  switch (role.lVal) {
    case ROLE_SYSTEM_CLIENT:
      return "client";
    case ROLE_SYSTEM_PUSHBUTTON:
      return "pushbutton";
    case ROLE_SYSTEM_STATICTEXT:
      return "statictext";
    case ROLE_SYSTEM_GRAPHIC:
      return "graphic";
    default:
      return std::string("role").append(std::to_string(role.lVal));
  }
}

std::string state_names(const VARIANT& state) {
  if (state.vt != VT_I4) {
    return "?";
  }
  struct Bit {
    LONG bit;
    const char* name;
  };
  static constexpr Bit kBits[] = {
      {STATE_SYSTEM_INVISIBLE, "invisible"}, {STATE_SYSTEM_OFFSCREEN, "offscreen"},
      {STATE_SYSTEM_FOCUSABLE, "focusable"}, {STATE_SYSTEM_FOCUSED, "focused"},
      {STATE_SYSTEM_READONLY, "readonly"},   {STATE_SYSTEM_UNAVAILABLE, "unavailable"},
  };
  std::string names;
  LONG rest = state.lVal;
  for (const Bit& b : kBits) {
    if ((state.lVal & b.bit) != 0) {
      names.append(names.empty() ? "" : ",").append(b.name);
      rest &= ~b.bit;
    }
  }
  if (rest != 0) {
    names.append(names.empty() ? "" : ",").append(std::to_string(rest));
  }
  return names.empty() ? "normal" : names;
}

// "what<TAB>name<TAB>role<TAB>states<TAB>default action<TAB>left,top,width,height"
void print_object(const char* what, IAccessible* object, LONG id) {
  const VARIANT child = child_id(id);
  BSTR name = nullptr;
  BSTR action = nullptr;
  VARIANT role;
  VARIANT state;
  VariantInit(&role);
  VariantInit(&state);
  object->get_accName(child, &name);
  object->get_accRole(child, &role);
  object->get_accState(child, &state);
  object->get_accDefaultAction(child, &action);
  LONG left = 0;
  LONG top = 0;
  LONG width = 0;
  LONG height = 0;
  object->accLocation(&left, &top, &width, &height, child);
  std::printf("%s\t%s\t%s\t%s\t%s\t%ld,%ld,%ld,%ld\n", what, printable(name).c_str(),
              role_name(role).c_str(), state_names(state).c_str(), printable(action).c_str(), left,
              top, width, height);
  SysFreeString(name);
  SysFreeString(action);
}

HWND find_window() {
  HWND window = FindWindowW(kWindowClass, nullptr);
  if (window == nullptr) {
    fail("no window of the program", HRESULT_FROM_WIN32(GetLastError()));
  }
  return window;
}

Com<IAccessible> client_of(HWND window) {
  Com<IAccessible> object;
  const HRESULT result =
      AccessibleObjectFromWindow(window, static_cast<DWORD>(OBJID_CLIENT), IID_IAccessible,
                                 reinterpret_cast<void**>(object.out()));
  if (FAILED(result) || !object) {
    fail("AccessibleObjectFromWindow", result);
  }
  return Com<IAccessible>(object.release());
}

// A child as an object of its own, or nothing when its parent answers for it by id.
Com<IAccessible> child_object(const VARIANT& entry) {
  if (entry.vt != VT_DISPATCH || entry.pdispVal == nullptr) {
    return {};
  }
  Com<IAccessible> object;
  entry.pdispVal->QueryInterface(IID_IAccessible, reinterpret_cast<void**>(object.out()));
  return Com<IAccessible>(object.release());
}

int list() {
  HWND window = find_window();
  const Com<IAccessible> client = client_of(window);
  print_object("client", client.get(), CHILDID_SELF);
  LONG count = 0;
  HRESULT result = client->get_accChildCount(&count);
  if (FAILED(result)) {
    fail("get_accChildCount", result);
  }
  VARIANT children[16];
  LONG got = 0;
  if (count > 16) {
    count = 16;
  }
  result = AccessibleChildren(client.get(), 0, count, children, &got);
  if (FAILED(result)) {
    fail("AccessibleChildren", result);
  }
  for (LONG i = 0; i < got; ++i) {
    const std::string what = std::string("child").append(std::to_string(i + 1));
    const Com<IAccessible> object = child_object(children[i]);
    if (object) {
      print_object(what.c_str(), object.get(), CHILDID_SELF);
    } else if (children[i].vt == VT_I4) {
      print_object(std::string(what).append("-by-id").c_str(), client.get(), children[i].lVal);
    }
    VariantClear(&children[i]);
  }
  // A screen reader that follows the focus asks the focused control itself.
  for (HWND control = GetWindow(window, GW_CHILD); control != nullptr;
       control = GetWindow(control, GW_HWNDNEXT)) {
    print_object("control", client_of(control).get(), CHILDID_SELF);
  }
  return 0;
}

// Each child of the window with its name and description, as a reader asks for them.
int describe() {
  const Com<IAccessible> client = client_of(find_window());
  LONG count = 0;
  client->get_accChildCount(&count);
  for (LONG id = 1; id <= count; ++id) {
    BSTR name = nullptr;
    BSTR description = nullptr;
    client->get_accName(child_id(id), &name);
    client->get_accDescription(child_id(id), &description);
    std::printf("%s\t%s\n", printable(name).c_str(), printable(description).c_str());
    SysFreeString(name);
    SysFreeString(description);
  }
  return 0;
}

// Read from the window and its controls, not through the program's objects: the window names
// the button it draws as default, which Return presses, and the thread's focus is on one.
int buttons() {
  HWND window = find_window();
  GUITHREADINFO thread{};
  thread.cbSize = sizeof(thread);
  if (GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &thread) == 0) {
    fail("GetGUIThreadInfo", HRESULT_FROM_WIN32(GetLastError()));
  }
  for (HWND control = GetWindow(window, GW_CHILD); control != nullptr;
       control = GetWindow(control, GW_HWNDNEXT)) {
    BSTR name = nullptr;
    client_of(control)->get_accName(child_id(CHILDID_SELF), &name);
    const auto named = static_cast<DWORD>(SendMessageW(window, DM_GETDEFID, 0, 0));
    const bool is_default =
        HIWORD(named) == DC_HASDEFID && static_cast<int>(LOWORD(named)) == GetDlgCtrlID(control);
    std::printf("%s\t%s\t%s\n", printable(name).c_str(), is_default ? "default" : "push",
                thread.hwndFocus == control ? "focused" : "-");
    SysFreeString(name);
  }
  return 0;
}

int press(const wchar_t* wanted, int times) {
  const Com<IAccessible> client = client_of(find_window());
  LONG count = 0;
  client->get_accChildCount(&count);
  for (LONG id = 1; id <= count; ++id) {
    BSTR name = nullptr;
    client->get_accName(child_id(id), &name);
    const bool match = name != nullptr && std::wcscmp(name, wanted) == 0;
    SysFreeString(name);
    if (match) {
      for (int i = 0; i < times; ++i) {
        const HRESULT result = client->accDoDefaultAction(child_id(id));
        if (FAILED(result)) {
          fail("accDoDefaultAction", result);
        }
      }
      std::printf("pressed\n");
      return 0;
    }
  }
  fail("no child of that name", E_INVALIDARG);
}

int hit(int argc, wchar_t** argv) {
  const Com<IAccessible> client = client_of(find_window());
  for (int i = 0; i + 1 < argc; i += 2) {
    VARIANT found;
    VariantInit(&found);
    client->accHitTest(_wtoi(argv[i]), _wtoi(argv[i + 1]), &found);
    BSTR name = nullptr;
    if (found.vt == VT_DISPATCH && found.pdispVal != nullptr) {
      Com<IAccessible> object;
      found.pdispVal->QueryInterface(IID_IAccessible, reinterpret_cast<void**>(object.out()));
      if (object) {
        object->get_accName(child_id(CHILDID_SELF), &name);
      }
    } else if (found.vt == VT_I4) {
      client->get_accName(found, &name);
    }
    std::printf("hit\t%s\n", printable(name).c_str());
    SysFreeString(name);
    VariantClear(&found);
  }
  return 0;
}

const char* event_name(DWORD event) {
  switch (event) {
    case EVENT_OBJECT_FOCUS:
      return "focus";
    case EVENT_OBJECT_SHOW:
      return "show";
    case EVENT_OBJECT_HIDE:
      return "hide";
    case EVENT_OBJECT_STATECHANGE:
      return "state";
    case EVENT_OBJECT_LOCATIONCHANGE:
      return "location";
    case EVENT_OBJECT_DESCRIPTIONCHANGE:
      return "description";
    default:
      return nullptr;
  }
}

struct SeenEvent {
  const char* kind;
  HWND window;
  LONG object;
  LONG child;
};

// Kept as they come and read only once all are in: reading an object is a call into the
// program, and while it waits the next event would come in, and be printed, first.
std::vector<SeenEvent> seen_events;
std::size_t events_wanted = 0;
bool watching_focus = false;  // focus events alone, or every other kind but them

void CALLBACK on_event(HWINEVENTHOOK /*hook*/, DWORD event, HWND window, LONG object_id, LONG child,
                       DWORD /*thread*/, DWORD /*time*/) {
  const char* kind = event_name(event);
  // The system's own events for whole windows, the caret and the pointer are not ours.
  if (kind == nullptr || object_id != OBJID_CLIENT ||
      (event == EVENT_OBJECT_FOCUS) != watching_focus) {
    return;
  }
  seen_events.push_back({kind, window, object_id, child});
  if (seen_events.size() == events_wanted) {
    PostQuitMessage(0);
  }
}

void print_event(const SeenEvent& seen) {
  Com<IAccessible> object;
  VARIANT id;
  VariantInit(&id);
  if (FAILED(AccessibleObjectFromEvent(seen.window, static_cast<DWORD>(seen.object),
                                       static_cast<DWORD>(seen.child), object.out(), &id))) {
    std::printf("%s\t?\n", seen.kind);
    return;
  }
  BSTR name = nullptr;
  object->get_accName(id, &name);
  std::printf("%s\t%s\n", seen.kind, printable(name).c_str());
  SysFreeString(name);
}

// Out of context: the events come to this thread's message loop, from the program's only.
int watch(DWORD first, DWORD last, int count) {
  HWND window = find_window();
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  events_wanted = static_cast<std::size_t>(count);
  watching_focus = first == EVENT_OBJECT_FOCUS;
  HWINEVENTHOOK hook =
      SetWinEventHook(first, last, nullptr, on_event, process, 0, WINEVENT_OUTOFCONTEXT);
  if (hook == nullptr) {
    fail("SetWinEventHook", HRESULT_FROM_WIN32(GetLastError()));
  }
  std::printf("ready\n");
  std::fflush(stdout);
  // Bounded: what came in is printed even when fewer events come than were asked for.
  SetTimer(nullptr, 0, kWatchLimitMs, nullptr);
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0 && message.message != WM_TIMER) {
    DispatchMessageW(&message);
  }
  UnhookWinEvent(hook);
  for (const SeenEvent& seen : seen_events) {
    print_event(seen);
  }
  if (seen_events.size() < events_wanted) {
    std::fprintf(stderr, "msaa_client: %u of %u events in %u ms\n",
                 static_cast<unsigned>(seen_events.size()), static_cast<unsigned>(events_wanted),
                 kWatchLimitMs);
    return 1;
  }
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const HRESULT started = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  if (FAILED(started)) {
    fail("CoInitializeEx", started);
  }
  // Lines end in LF alone, as the Linux test reading them expects.
  _setmode(_fileno(stdout), _O_BINARY);
  std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
  int status = 2;
  const std::wstring command = argc > 1 ? argv[1] : L"";
  if (command == L"list" && argc == 2) {
    status = list();
  } else if (command == L"buttons" && argc == 2) {
    status = buttons();
  } else if (command == L"press" && (argc == 3 || argc == 4)) {
    status = press(argv[2], argc == 4 ? std::max(1, _wtoi(argv[3])) : 1);
  } else if (command == L"hit" && argc >= 4 && argc % 2 == 0) {
    status = hit(argc - 2, argv + 2);
  } else if (command == L"focus" && argc == 3) {
    status = watch(EVENT_OBJECT_FOCUS, EVENT_OBJECT_FOCUS, std::max(1, _wtoi(argv[2])));
  } else if (command == L"changes" && argc == 3) {
    status = watch(EVENT_OBJECT_SHOW, EVENT_OBJECT_LOCATIONCHANGE, std::max(1, _wtoi(argv[2])));
  } else if (command == L"descriptions" && argc == 3) {
    status = watch(EVENT_OBJECT_DESCRIPTIONCHANGE, EVENT_OBJECT_DESCRIPTIONCHANGE,
                   std::max(1, _wtoi(argv[2])));
  } else if (command == L"describe" && argc == 2) {
    status = describe();
  } else {
    std::fprintf(
        stderr,
        "usage: msaa_client list | buttons | press NAME [TIMES] | hit X Y... | focus COUNT | "
        "changes COUNT | descriptions COUNT | describe\n");
  }
  CoUninitialize();
  return status;
}
