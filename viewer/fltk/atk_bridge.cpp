/*
 * Presents the window's accessible tree to screen readers through ATK: one object for each tree
 * node and an application object above the frame. ATK calls plain C functions, which find the
 * tree, the window and the library through the one global bridge. Starting makes the objects and
 * fills in AtkUtil's class before the adaptor runs, since the adaptor asks for the root. From then
 * on questions come in through the callbacks, answered mostly from the tree as it is at that
 * moment, and publish() sends changes out as signals.
 */
#include "atk_bridge.h"

#include <array>
#include <cstring>
#include <string_view>

namespace tolvenar::fltk {

namespace {

// ATK finds its root and registers its listeners through class functions with no argument
// for whom: the one bridge is found here.
AtkBridge* the_bridge = nullptr;

// A view of a literal, so data() ends in a NUL, as object_name() needs when it hands it to C.
constexpr std::string_view kApplicationName = "tolvenar";
// Negative, so it can never be a node's index. It must not reach node_of(), whose cast would turn
// it into a huge one.
constexpr std::ptrdiff_t kApplicationIndex = -1;

// Every object of ours: an AtkObject that knows its node.
struct NodeObject {
  // Has to stay the first member: GObject treats a pointer to the instance as a pointer to its
  // parent type, and the casts here rely on the same address.
  AtkObject parent;
  std::ptrdiff_t index;  // the node, or kApplicationIndex
};

// Takes a bare pointer because AtkObject, AtkComponent, AtkAction, AtkText and AtkImage pointers
// to one instance are all the same address.
std::ptrdiff_t index_of(const void* object) {
  return static_cast<const NodeObject*>(object)->index;
}

// For objects that stand for a node only. The AtkObject functions sort out the application first;
// the interface functions need not, as the application's type has no interfaces.
AccessibleNode node_of(const void* object) {
  return the_bridge->tree().node(static_cast<std::size_t>(index_of(object)));
}

const AtkLibrary& atk() { return the_bridge->atk(); }

// ---- Text as a screen reader counts it: characters, not bytes.

std::size_t byte_of_character(std::string_view text, gint character) {
  // Each step takes one byte and the UTF-8 continuation bytes (10xxxxxx) after it. In "aéb"
  // character 2 starts at byte 3. A count past the end stops at text.size(), a negative one gives
  // 0.
  std::size_t byte = 0;
  for (gint seen = 0; byte < text.size() && seen < character; ++seen) {
    ++byte;
    while (byte < text.size() && (static_cast<unsigned char>(text[byte]) & 0xC0U) == 0x80U) {
      ++byte;
    }
  }
  return byte;
}

// Counts the bytes that are not continuation bytes: "aéb" is four bytes and three characters.
gint character_count(std::string_view text) {
  gint count = 0;
  for (const char c : text) {
    count += (static_cast<unsigned char>(c) & 0xC0U) != 0x80U ? 1 : 0;
  }
  return count;
}

// Decodes the UTF-8 character whose first byte is at `byte`, or gives 0 at or past the end. `byte`
// has to be a character's start, as byte_of_character() returns it.
gunichar character_at(std::string_view text, std::size_t byte) {
  if (byte >= text.size()) {
    return 0;
  }
  const auto lead = static_cast<unsigned char>(text[byte]);
  const int length = lead < 0x80U ? 1 : lead < 0xE0U ? 2 : lead < 0xF0U ? 3 : 4;
  // The shift leaves the lead byte's payload bits: for two bytes 0x7F >> 2 is 0x1F. "é" is C3 A9,
  // so 0xC3 gives 3, and 3 << 6 with 0x29 gives 0xE9.
  gunichar code = length == 1 ? lead : lead & (0x7FU >> length);
  // The second condition keeps a sequence cut off by the end of the text from being read beyond
  // it.
  for (int i = 1; i < length && byte + i < text.size(); ++i) {
    code = (code << 6U) | (static_cast<unsigned char>(text[byte + i]) & 0x3FU);
  }
  return code;
}

// `start` and `end` count characters; a negative `end` means up to the end of the text. The result
// is a copy made by GLib, which the caller owns and frees with g_free.
gchar* text_between(std::string_view text, gint start, gint end) {
  const std::size_t from = byte_of_character(text, std::max(start, 0));
  const std::size_t to = end < 0 ? text.size() : byte_of_character(text, end);
  const std::string_view part = to > from ? text.substr(from, to - from) : std::string_view();
  return atk().g_strndup(part.data(), part.size());
}

enum class Unit { character, word, line };

// The unit of text round `offset`, in characters: [start, end).
std::pair<gint, gint> unit_round(std::string_view text, gint offset, Unit unit) {
  const gint count = character_count(text);
  // An offset outside the text gives an empty range at its end.
  if (offset < 0 || offset >= count) {
    return {count, count};
  }
  if (unit == Unit::character) {
    return {offset, offset + 1};
  }
  const auto breaks = [unit](gunichar c) {
    return unit == Unit::line ? c == '\n' : c == ' ' || c == '\n' || c == '\t';
  };
  const auto at = [&](gint i) { return character_at(text, byte_of_character(text, i)); };
  // Looks back to just after the previous break and forward to the next. In "ab cd\nef", offset 4
  // gives the word [3, 5) and the line [0, 6). An offset on the space itself, 2, gives the word
  // before it, [0, 2).
  gint start = offset;
  while (start > 0 && !breaks(at(start - 1))) {
    --start;
  }
  gint end = offset;
  while (end < count && !breaks(at(end))) {
    ++end;
  }
  // A line keeps its break, as lines are read; a word stands alone.
  if (unit == Unit::line && end < count) {
    ++end;
  }
  return {start, end};
}

// Common end of both ATK text look-ups: the range goes out through `start` and `end`, in
// characters, and the text of exactly that range is returned.
gchar* text_round(AtkText* text, gint offset, Unit unit, gint* start, gint* end) {
  const std::string_view content = node_of(text).name;
  const auto [from, to] = unit_round(content, offset, unit);
  *start = from;
  *end = to;
  return text_between(content, from, to);
}

// ---- Rectangles: the tree's are the client area's; ATK asks for the screen's or the
// window's.

PixelRect in_coordinates(PixelRect rect, AtkCoordType coordinates, bool is_frame) {
  // The frame's parent is the application, which has no rectangle of its own, so the frame's
  // parent coordinates are the screen's. For the other nodes the parent is the frame, and the
  // client area's coordinates already fit.
  const bool on_screen = coordinates == ATK_XY_SCREEN || (coordinates == ATK_XY_PARENT && is_frame);
  if (on_screen) {
    // With the client area at (100, 50) on the screen, a rectangle at (10, 20) is reported at
    // (110, 70).
    const PixelPoint origin = the_bridge->window().client_origin_on_screen();
    rect.x += origin.x;
    rect.y += origin.y;
  }
  return rect;
}

// ---- AtkObject

const gchar* object_name(AtkObject* object) {
  // The application has no node, so its name is the constant; a node's comes from the bridge. ATK
  // does not free what get_name returns.
  const std::ptrdiff_t index = index_of(object);
  return index == kApplicationIndex ? kApplicationName.data()
                                    : the_bridge->name(static_cast<std::size_t>(index)).c_str();
}

// The hierarchy has three levels: application, frame, and every other node directly under the
// frame. The pointer is returned without a new reference, as get_parent expects, unlike
// object_child().
AtkObject* object_parent(AtkObject* object) {
  const std::ptrdiff_t index = index_of(object);
  if (index == kApplicationIndex) {
    return nullptr;
  }
  return index == AccessibleTree::kFrame ? the_bridge->application()
                                         : the_bridge->object(AccessibleTree::kFrame);
}

gint object_child_count(AtkObject* object) {
  const std::ptrdiff_t index = index_of(object);
  if (index == kApplicationIndex) {
    return 1;
  }
  // The frame does not count itself: a tree of five nodes gives it four children. The other nodes
  // are leaves.
  return index == AccessibleTree::kFrame ? static_cast<gint>(the_bridge->tree().size() - 1) : 0;
}

// Child i of the frame is node i + 1, which relies on the frame being node 0. An index out of
// range gives null.
AtkObject* object_child(AtkObject* object, gint i) {
  AtkObject* child = nullptr;
  if (i >= 0 && i < object_child_count(object)) {
    child = index_of(object) == kApplicationIndex
                ? the_bridge->object(AccessibleTree::kFrame)
                : the_bridge->object(static_cast<std::size_t>(i) + 1);
  }
  // The caller of ref_child releases what it gets, so it must be given a reference of its own;
  // without it the bridge's object would be freed too early. The parentheses keep GLib's
  // g_object_ref macro from expanding here.
  return child == nullptr ? nullptr : static_cast<AtkObject*>((atk().g_object_ref)(child));
}

// The inverse of object_child(): node 3 is child 2 of the frame. The application, having no
// parent, answers -1.
gint object_index_in_parent(AtkObject* object) {
  const std::ptrdiff_t index = index_of(object);
  if (index == kApplicationIndex) {
    return -1;
  }
  return index == AccessibleTree::kFrame ? 0 : static_cast<gint>(index - 1);
}

AtkRole object_role(AtkObject* object) {
  if (index_of(object) == kApplicationIndex) {
    return ATK_ROLE_APPLICATION;
  }
  switch (node_of(object).role) {
    case AccessibleRole::frame:
      return ATK_ROLE_FRAME;
    case AccessibleRole::push_button:
      return ATK_ROLE_PUSH_BUTTON;
    case AccessibleRole::label:
      return ATK_ROLE_LABEL;
    case AccessibleRole::image:
      break;
  }
  return ATK_ROLE_IMAGE;
}

AtkStateSet* object_states(AtkObject* object) {
  // A new set for each call, which passes to the caller. For the application it stays empty, as
  // there is no node to read states from.
  AtkStateSet* set = atk().atk_state_set_new();
  if (index_of(object) == kApplicationIndex) {
    return set;
  }
  const AccessibleNode node = node_of(object);
  const auto add_if = [&](bool holds, AtkStateType state) {
    if (holds) {
      atk().atk_state_set_add_state(set, state);
    }
  };
  add_if(true, ATK_STATE_ENABLED);
  add_if(true, ATK_STATE_SENSITIVE);
  add_if(node.state.visible, ATK_STATE_VISIBLE);
  add_if(node.state.showing, ATK_STATE_SHOWING);
  add_if(node.state.focusable, ATK_STATE_FOCUSABLE);
  add_if(node.state.focused, ATK_STATE_FOCUSED);
  // Being active is not a state bit of the node: the bridge works it out from the focus of all
  // nodes, and only the frame carries it.
  add_if(node.role == AccessibleRole::frame && the_bridge->frame_active(), ATK_STATE_ACTIVE);
  add_if(node.role == AccessibleRole::label, ATK_STATE_MULTI_LINE);
  return set;
}

// Shared by all five types. The functions tell objects apart by index and role, so what differs
// between the types is only the interfaces they are registered with.
void object_class_init(gpointer klass, gpointer /*data*/) {
  auto* object = static_cast<AtkObjectClass*>(klass);
  object->get_name = object_name;
  object->get_parent = object_parent;
  object->get_n_children = object_child_count;
  object->ref_child = object_child;
  object->get_index_in_parent = object_index_in_parent;
  object->get_role = object_role;
  object->ref_state_set = object_states;
}

// ---- AtkComponent: every node

void component_extents(AtkComponent* component, gint* x, gint* y, gint* width, gint* height,
                       AtkCoordType coordinates) {
  const AccessibleNode node = node_of(component);
  const PixelRect rect = in_coordinates(node.rect, coordinates, node.role == AccessibleRole::frame);
  *x = rect.x;
  *y = rect.y;
  *width = rect.width;
  *height = rect.height;
}

gboolean component_grab_focus(AtkComponent* component) {
  const AccessibleNode node = node_of(component);
  // FALSE tells ATK that the focus was not taken. The null check must come before the element is
  // dereferenced below.
  if (!node.state.focusable || node.element == nullptr) {
    return FALSE;
  }
  the_bridge->window().focus(*node.element);
  return TRUE;
}

AtkLayer component_layer(AtkComponent* component) {
  return node_of(component).role == AccessibleRole::frame ? ATK_LAYER_WINDOW : ATK_LAYER_WIDGET;
}

void component_init(gpointer iface, gpointer /*data*/) {
  auto* component = static_cast<AtkComponentIface*>(iface);
  component->get_extents = component_extents;
  component->grab_focus = component_grab_focus;
  component->get_layer = component_layer;
}

// ---- AtkAction: the buttons' one action

constexpr const char* kClick = "click";

gboolean action_do(AtkAction* action, gint i) {
  const AccessibleNode node = node_of(action);
  // Index 0 is the only action there is. A node without an element has nothing to click and
  // reports FALSE.
  if (i != 0 || node.element == nullptr) {
    return FALSE;
  }
  the_bridge->window().click(*node.element);
  return TRUE;
}

gint action_count(AtkAction* /*action*/) { return 1; }

const gchar* action_name(AtkAction* /*action*/, gint i) { return i == 0 ? kClick : nullptr; }

const gchar* action_nothing(AtkAction* /*action*/, gint i) { return i == 0 ? "" : nullptr; }

void action_init(gpointer iface, gpointer /*data*/) {
  auto* action = static_cast<AtkActionIface*>(iface);
  action->do_action = action_do;
  action->get_n_actions = action_count;
  action->get_name = action_name;
  // The localized name is the same string, since the action's name is not translated.
  action->get_localized_name = action_name;
  action->get_description = action_nothing;
  action->get_keybinding = action_nothing;
}

// ---- AtkText: the label's text, which never changes

gchar* text_text(AtkText* text, gint start, gint end) {
  return text_between(node_of(text).name, start, end);
}

gint text_count(AtkText* text) { return character_count(node_of(text).name); }

gunichar text_character(AtkText* text, gint offset) {
  const std::string_view content = node_of(text).name;
  // ATK's offset counts characters, so it is turned into a byte position first. An offset at or
  // past the end gives 0.
  return character_at(content, byte_of_character(content, offset));
}

gint text_caret(AtkText* /*text*/) { return 0; }

gint text_no_selections(AtkText* /*text*/) { return 0; }

// Both word boundaries give the same word without the space round it, so ATK's distinction between
// word start and word end is not kept.
Unit unit_of_boundary(AtkTextBoundary boundary) {
  switch (boundary) {
    case ATK_TEXT_BOUNDARY_CHAR:
      return Unit::character;
    case ATK_TEXT_BOUNDARY_WORD_START:
    case ATK_TEXT_BOUNDARY_WORD_END:
      return Unit::word;
    default:
      break;
  }
  return Unit::line;  // sentences and lines: the text's own lines
}

gchar* text_at_offset(AtkText* text, gint offset, AtkTextBoundary boundary, gint* start,
                      gint* end) {
  return text_round(text, offset, unit_of_boundary(boundary), start, end);
}

// The counterpart of text_at_offset() for ATK's granularities. Sentence and paragraph fall to the
// line, as the boundaries other than characters and words do.
gchar* text_string_at_offset(AtkText* text, gint offset, AtkTextGranularity granularity,
                             gint* start, gint* end) {
  const Unit unit = granularity == ATK_TEXT_GRANULARITY_CHAR   ? Unit::character
                    : granularity == ATK_TEXT_GRANULARITY_WORD ? Unit::word
                                                               : Unit::line;
  return text_round(text, offset, unit, start, end);
}

void text_init(gpointer iface, gpointer /*data*/) {
  auto* text = static_cast<AtkTextIface*>(iface);
  text->get_text = text_text;
  text->get_character_count = text_count;
  text->get_character_at_offset = text_character;
  text->get_caret_offset = text_caret;
  text->get_n_selections = text_no_selections;
  text->get_text_at_offset = text_at_offset;
  text->get_string_at_offset = text_string_at_offset;
}

// ---- AtkImage: the chart

void image_position(AtkImage* image, gint* x, gint* y, AtkCoordType coordinates) {
  const AccessibleNode node = node_of(image);
  // The picture's own rectangle is used where the node has one, else the whole node's. An image is
  // never the frame, hence the false: parent coordinates stay those of the client area.
  const PixelRect rect = in_coordinates(node.picture.value_or(node.rect), coordinates, false);
  *x = rect.x;
  *y = rect.y;
}

void image_size(AtkImage* image, gint* width, gint* height) {
  const AccessibleNode node = node_of(image);
  const PixelRect rect = node.picture.value_or(node.rect);
  *width = rect.width;
  *height = rect.height;
}

// The description is the node's name, the same string that object_name() gives for it.
const gchar* image_description(AtkImage* image) {
  return the_bridge->name(static_cast<std::size_t>(index_of(image))).c_str();
}

void image_init(gpointer iface, gpointer /*data*/) {
  auto* image = static_cast<AtkImageIface*>(iface);
  image->get_image_position = image_position;
  image->get_image_size = image_size;
  image->get_image_description = image_description;
}

// ---- The toolkit's side of ATK: the root and the listeners the bridge installs

AtkObject* util_root() { return the_bridge == nullptr ? nullptr : the_bridge->application(); }

const gchar* util_toolkit_name() { return "FLTK"; }

const gchar* util_toolkit_version() { return "1.3"; }

// "Gtk:AtkObject:state-change" is the signal state-change of the type AtkObject; the
// window events ("window:activate") are the signals of AtkWindow.
guint util_add_listener(GSignalEmissionHook hook, const gchar* event_type) {
  // A null event type becomes an empty text, which has no colon and so ends at the first return. 0
  // means throughout that no listener was added.
  const std::string_view event = event_type == nullptr ? "" : event_type;
  const std::size_t first = event.find(':');
  if (first == std::string_view::npos) {
    return 0;
  }
  const std::size_t second = event.find(':', first + 1);
  std::string type_name;
  std::string signal_name;
  if (second != std::string_view::npos) {
    // In "Gtk:AtkObject:state-change" the colons are at 3 and 13, so the type is the 9 characters
    // from 4 and the signal is all that follows 13.
    type_name = event.substr(first + 1, second - first - 1);
    signal_name = event.substr(second + 1);
  } else if (event.substr(0, first) == "window") {
    type_name = "AtkWindow";
    signal_name = event.substr(first + 1);
  } else {
    return 0;
  }
  // Finds only types that are registered already; an unknown name gives 0 and no listener.
  const GType type = atk().g_type_from_name(type_name.c_str());
  if (type == 0) {
    return 0;
  }
  // A type's signals exist once its class, or an interface's default table, does.
  if (atk().g_type_fundamental(type) == G_TYPE_INTERFACE) {
    atk().g_type_default_interface_ref(type);
  } else {
    atk().g_type_class_ref(type);
  }
  const guint signal = atk().g_signal_lookup(signal_name.c_str(), type);
  if (signal == 0) {
    return 0;
  }
  // The hook runs for the signal on whichever object emits it; detail 0 means it is not limited to
  // one detail of the signal.
  const gulong id = atk().g_signal_add_emission_hook(signal, 0, hook, nullptr, nullptr);
  std::vector<AtkBridge::Listener>& listeners = the_bridge->listeners();
  listeners.push_back({signal, id});
  // The id is the listener's position plus one, which keeps 0 free for failure: the first listener
  // gets 1 and sits at index 0.
  return static_cast<guint>(listeners.size());
}

void util_remove_listener(guint id) {
  std::vector<AtkBridge::Listener>& listeners = the_bridge->listeners();
  // Ignores ids that were never given out and listeners already removed, whose hook is 0.
  if (id == 0 || id > listeners.size() || listeners[id - 1].hook == 0) {
    return;
  }
  AtkBridge::Listener& listener = listeners[id - 1];
  atk().g_signal_remove_emission_hook(listener.signal, listener.hook);
  // The entry is marked, not erased: erasing would shift those behind it, and id 3 would then name
  // the wrong listener once id 2 was removed.
  listener.hook = 0;
}

// Key events go to the program as they always do; no one snoops on them.
guint util_add_key_listener(AtkKeySnoopFunc /*listener*/, gpointer /*data*/) { return 0; }

void util_remove_key_listener(guint /*id*/) {}

// Overwrites the functions of AtkUtil's class for the whole process. They stay after the bridge is
// gone, so util_root() must be able to answer without one.
void take_over_util(const AtkLibrary& library) {
  // The class itself: ATK asks the class of AtkUtil, not a subclass, for its root.
  auto* util = static_cast<AtkUtilClass*>(library.g_type_class_ref(library.atk_util_get_type()));
  util->get_root = util_root;
  util->get_toolkit_name = util_toolkit_name;
  util->get_toolkit_version = util_toolkit_version;
  util->add_global_event_listener = util_add_listener;
  util->remove_global_event_listener = util_remove_listener;
  util->add_key_event_listener = util_add_key_listener;
  util->remove_key_event_listener = util_remove_key_listener;
}

// ---- The types: one per role, each with the interfaces its role answers.

struct Interface {
  // Called by register_type() when the interface is added.
  GType (*type)();
  // Null for AtkWindow, which the frame takes on for its signals and which has no functions to
  // fill in.
  GInterfaceInitFunc init;
};

GType register_type(const AtkLibrary& library, const char* name,
                    std::initializer_list<Interface> interfaces) {
  // The instance is a NodeObject, leaving room for the index behind the AtkObject; the class gains
  // no functions of its own, so its size stays that of AtkObjectClass.
  const GType type = library.g_type_register_static_simple(
      library.atk_object_get_type(), name, sizeof(AtkObjectClass), object_class_init,
      sizeof(NodeObject), nullptr, static_cast<GTypeFlags>(0));
  // GObject wants interfaces added before the type's class is first created, so this has to be
  // finished before make_objects() makes an instance.
  for (const Interface& interface : interfaces) {
    const GInterfaceInfo info{interface.init, nullptr, nullptr};
    library.g_type_add_interface_static(type, interface.type(), &info);
  }
  return type;
}

struct Types {
  GType application;
  GType frame;
  GType button;
  GType label;
  GType image;
};

const Types& types(const AtkLibrary& library) {
  // GLib takes a type name only once per process, so the types are registered on the first call
  // and reused on later ones, whatever library is passed then.
  static const Types made{
      .application = register_type(library, "TolvenarApplication", {}),
      .frame = register_type(library, "TolvenarFrame",
                             {{library.atk_component_get_type, component_init},
                              {library.atk_window_get_type, nullptr}}),
      .button = register_type(library, "TolvenarButton",
                              {{library.atk_component_get_type, component_init},
                               {library.atk_action_get_type, action_init}}),
      .label = register_type(library, "TolvenarLabel",
                             {{library.atk_component_get_type, component_init},
                              {library.atk_text_get_type, text_init}}),
      .image = register_type(library, "TolvenarImage",
                             {{library.atk_component_get_type, component_init},
                              {library.atk_image_get_type, image_init}}),
  };
  return made;
}

GType type_of(const Types& made, AccessibleRole role) {
  switch (role) {
    case AccessibleRole::frame:
      return made.frame;
    case AccessibleRole::push_button:
      return made.button;
    case AccessibleRole::label:
      return made.label;
    case AccessibleRole::image:
      break;
  }
  return made.image;
}

AtkRectangle screen_rectangle(const AccessibleNode& node) {
  // ATK_XY_SCREEN alone decides that the origin is added, so the last argument makes no difference
  // here.
  const PixelRect rect = in_coordinates(node.rect, ATK_XY_SCREEN, true);
  return {rect.x, rect.y, rect.width, rect.height};
}

// GLib's messages and warnings, and those of the libraries on it, say nothing a person
// using the program could act on: whether the bridge started is told once, by the program.
GLogWriterOutput log_nothing(GLogLevelFlags /*level*/, const GLogField* /*fields*/, gsize /*count*/,
                             gpointer /*data*/) {
  // Tells GLib that the message has been dealt with, so it does not fall back to writing it out
  // itself.
  return G_LOG_WRITER_HANDLED;
}
void handle_nothing(const gchar* /*domain*/, GLogLevelFlags /*level*/, const gchar* /*message*/,
                    gpointer /*data*/) {}
void print_nothing(const gchar* /*text*/) {}

// GLib has separate ways out for structured logs, g_log messages, g_print and g_printerr, so each
// gets its own empty handler. They hold for the whole process, not just for the bridge.
void silence(const AtkLibrary& library) {
  library.g_log_set_writer_func(log_nothing, nullptr, nullptr);
  library.g_log_set_default_handler(handle_nothing, nullptr);
  library.g_set_print_handler(print_nothing);
  library.g_set_printerr_handler(print_nothing);
}

}  // namespace

// Keeps pointers only: the library, the tree and the window must outlive the bridge.
AtkBridge::AtkBridge(const AtkLibrary& atk, const AccessibleTree& tree, AccessibleWindow& window)
    : atk_(&atk), tree_(&tree), window_(&window) {}

// Clears the global only if it is this bridge's. The objects' functions go through that global, so
// the bridge has to live as long as anything may still ask them.
AtkBridge::~AtkBridge() {
  if (the_bridge == this) {
    the_bridge = nullptr;
  }
}

// Returns null only when a bridge runs already. If the adaptor fails, the bridge is returned and
// `failure` is set, so the caller must look at `failure` too; on success it is left untouched.
std::unique_ptr<AtkBridge> AtkBridge::start(const AtkLibrary& atk, const AccessibleTree& tree,
                                            AccessibleWindow& window, std::string& failure) {
  if (the_bridge != nullptr) {
    failure = "the accessibility bridge runs already";
    return nullptr;
  }
  silence(atk);
  std::unique_ptr<AtkBridge> bridge(new AtkBridge(atk, tree, window));
  // Set before ATK can call back, as the callbacks have no other way to the tree.
  the_bridge = bridge.get();
  bridge->make_objects();
  take_over_util(atk);
  // Even a bridge that failed may have made sources that ask the objects later: they stay.
  if (atk.atk_bridge_adaptor_init(nullptr, nullptr) != 0) {
    failure = "the accessibility bridge did not start";
  }
  return bridge;
}

void AtkBridge::make_objects() {
  const Types& made = types(*atk_);
  const auto make = [&](GType type, std::ptrdiff_t index) {
    auto* object = static_cast<NodeObject*>(atk_->g_object_new(type, nullptr));
    // g_object_new takes no index, so it is set right after; until then the object must not be
    // asked anything.
    object->index = index;
    return &object->parent;
  };
  application_ = make(made.application, kApplicationIndex);
  for (std::size_t i = 0; i < tree_->size(); ++i) {
    const AccessibleNode node = tree_->node(i);
    // Names and objects are both added in tree order, so position i in either belongs to node i.
    // object_child() and publish() depend on this.
    names_.emplace_back(node.name);
    objects_.push_back(make(type_of(made, node.role), static_cast<std::ptrdiff_t>(i)));
  }
  // Gives ATK's own record of the parents the same shape that object_parent() reports.
  atk_->atk_object_set_parent(objects_[AccessibleTree::kFrame], application_);
  for (std::size_t i = 1; i < objects_.size(); ++i) {
    atk_->atk_object_set_parent(objects_[i], objects_[AccessibleTree::kFrame]);
  }
  // Takes the starting value from the tree, so that the first publish() announces activity only if
  // it has really changed since.
  frame_active_ = false;
  for (std::size_t i = 0; i < tree_->size(); ++i) {
    frame_active_ = frame_active_ || tree_->node(i).state.focused;
  }
}

// For each change, states go out first, then bounds, then focus. The tree must already hold the
// new situation when this is called, because bounds and frame activity are read from it and not
// from the change.
void AtkBridge::publish(const std::vector<AccessibleChange>& changes) {
  struct StateBit {
    bool AccessibleState::* bit;
    AtkStateType state;
  };
  // Pairs each bit that is announced with its ATK state. `focusable` is not among them: it is
  // reported only when asked for.
  static constexpr std::array kStateBits{
      StateBit{&AccessibleState::visible, ATK_STATE_VISIBLE},
      StateBit{&AccessibleState::showing, ATK_STATE_SHOWING},
      StateBit{&AccessibleState::focused, ATK_STATE_FOCUSED},
  };
  for (const AccessibleChange& change : changes) {
    AtkObject* object = objects_[change.node];
    for (const StateBit& bit : kStateBits) {
      // Only bits that differ are sent; a node that merely moved gets no state signal.
      if (change.before.*bit.bit != change.after.*bit.bit) {
        atk_->atk_object_notify_state_change(object, bit.state,
                                             change.after.*bit.bit ? TRUE : FALSE);
      }
    }
    if (change.moved()) {
      AtkRectangle bounds = screen_rectangle(tree_->node(change.node));
      atk_->g_signal_emit_by_name(object, "bounds-changed", &bounds);
    }
    if (change.focus_gained()) {
      atk_->atk_focus_tracker_notify(object);
    }
  }
  // Once, after all changes: the frame's activity depends on the focus of every node, not on a
  // single change.
  notify_frame_activity();
}

// The frame is active while one of its elements has the focus: the window has it.
void AtkBridge::notify_frame_activity() {
  bool active = false;
  for (std::size_t i = 0; i < tree_->size(); ++i) {
    active = active || tree_->node(i).state.focused;
  }
  // Focus passing from one element to another leaves `active` true, so the frame says nothing;
  // only the first gain and the last loss are announced.
  if (active == frame_active_) {
    return;
  }
  // Stored before the signals go out, so that a listener asking for the frame's states while
  // handling them meets the new value.
  frame_active_ = active;
  AtkObject* frame = objects_[AccessibleTree::kFrame];
  atk_->atk_object_notify_state_change(frame, ATK_STATE_ACTIVE, active ? TRUE : FALSE);
  // Sent besides the state change, for listeners to "window:activate" and "window:deactivate". The
  // signals belong to AtkWindow and can be emitted here because the frame's type has that
  // interface.
  atk_->g_signal_emit_by_name(frame, active ? "activate" : "deactivate");
}

}  // namespace tolvenar::fltk
