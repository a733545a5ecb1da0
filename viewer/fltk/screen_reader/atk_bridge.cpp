#include "atk_bridge.h"

#include <algorithm>
#include <array>
#include <climits>
#include <clocale>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>
#include <type_traits>
#include <variant>

namespace tolvenar::fltk {

namespace {

// ATK finds its root and registers its listeners through class functions with no argument
// for whom: the one bridge is found here.
AtkBridge* the_bridge = nullptr;

constexpr std::string_view kApplicationName = "tolvenar";
constexpr std::ptrdiff_t kApplicationIndex = -1;

// Every object of ours: an AtkObject that knows its node.
struct NodeObject {
  AtkObject parent;
  std::ptrdiff_t index;  // the node, or kApplicationIndex
};

std::ptrdiff_t index_of(const void* object) {
  return static_cast<const NodeObject*>(object)->index;
}

AccessibleNode node_of(const void* object) {
  return the_bridge->tree().node(static_cast<std::size_t>(index_of(object)));
}

const AtkLibrary& atk() { return the_bridge->atk(); }

// The type registered for each kind of object (types(), below).
struct Types {
  GType application;
  GType frame;
  GType button;
  GType label;
  GType image;
};

// Each role of the tree: as ATK names it, and the type its objects are made of.
struct RoleRow {
  AccessibleRole role;
  AtkRole atk;
  GType Types::* type;
};
constexpr std::array kRoles{
    RoleRow{AccessibleRole::frame, ATK_ROLE_FRAME, &Types::frame},
    RoleRow{AccessibleRole::push_button, ATK_ROLE_PUSH_BUTTON, &Types::button},
    RoleRow{AccessibleRole::label, ATK_ROLE_LABEL, &Types::label},
    RoleRow{AccessibleRole::image, ATK_ROLE_IMAGE, &Types::image},
};

const RoleRow& row_of(AccessibleRole role) {
  const auto* row = std::find_if(kRoles.begin(), kRoles.end(),
                                 [role](const RoleRow& r) { return r.role == role; });
  return row != kRoles.end() ? *row : kRoles.back();
}

// Each state the tree keeps that ATK has a name for: in an object's set while it holds, and
// told to the bus when it changes.
struct StateRow {
  bool AccessibleState::* holds;
  AtkStateType atk;
};
constexpr std::array kStates{
    StateRow{&AccessibleState::visible, ATK_STATE_VISIBLE},
    StateRow{&AccessibleState::showing, ATK_STATE_SHOWING},
    StateRow{&AccessibleState::focusable, ATK_STATE_FOCUSABLE},
    StateRow{&AccessibleState::focused, ATK_STATE_FOCUSED},
};

// ---- Rectangles: the tree's are the client area's; ATK asks for the screen's or the
// window's.

// The coordinate type as the client sent it. The bridge puts whatever number came over the
// bus into the enumeration, so it is read as its bytes and compared as a number: a number
// outside the enumeration, read as one, is undefined. Anything unknown means the window's.
int sent(const AtkCoordType& coordinates) {
  std::underlying_type_t<AtkCoordType> raw{};
  static_assert(sizeof raw == sizeof coordinates);
  std::memcpy(&raw, &coordinates, sizeof raw);
  return static_cast<int>(raw);
}

PixelRect in_coordinates(PixelRect rect, int coordinates, bool is_frame) {
  const bool on_screen = coordinates == ATK_XY_SCREEN || (coordinates == ATK_XY_PARENT && is_frame);
  if (on_screen) {
    const PixelPoint origin = the_bridge->window().client_origin_on_screen();
    rect.x += origin.x;
    rect.y += origin.y;
  }
  return rect;
}

// `value` less `by`, held inside an int: a client may send any coordinate.
gint less(gint value, int by) {
  const std::int64_t difference = std::int64_t{value} - by;
  return static_cast<gint>(std::clamp<std::int64_t>(difference, INT_MIN, INT_MAX));
}

// ---- AtkObject

const gchar* object_name(AtkObject* object) {
  const std::ptrdiff_t index = index_of(object);
  return index == kApplicationIndex ? kApplicationName.data()
                                    : the_bridge->name(static_cast<std::size_t>(index)).c_str();
}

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
  return index == AccessibleTree::kFrame ? static_cast<gint>(the_bridge->tree().size() - 1) : 0;
}

AtkObject* object_child(AtkObject* object, gint i) {
  AtkObject* child = nullptr;
  if (i >= 0 && i < object_child_count(object)) {
    child = index_of(object) == kApplicationIndex
                ? the_bridge->object(AccessibleTree::kFrame)
                : the_bridge->object(static_cast<std::size_t>(i) + 1);
  }
  return child == nullptr ? nullptr : static_cast<AtkObject*>((atk().g_object_ref)(child));
}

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
  return row_of(node_of(object).role).atk;
}

AtkStateSet* object_states(AtkObject* object) {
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
  for (const StateRow& row : kStates) {
    add_if(node.state.*row.holds, row.atk);
  }
  add_if(node.role == AccessibleRole::frame && the_bridge->frame_active(), ATK_STATE_ACTIVE);
  add_if(node.role == AccessibleRole::label, ATK_STATE_MULTI_LINE);
  return set;
}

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
  const PixelRect rect =
      in_coordinates(node.rect, sent(coordinates), node.role == AccessibleRole::frame);
  *x = rect.x;
  *y = rect.y;
  *width = rect.width;
  *height = rect.height;
}

gboolean component_grab_focus(AtkComponent* component) {
  const AccessibleNode node = node_of(component);
  if (!node.state.focusable || node.element == nullptr) {
    return FALSE;
  }
  the_bridge->window().focus(*node.element);
  return TRUE;
}

AtkLayer component_layer(AtkComponent* component) {
  return node_of(component).role == AccessibleRole::frame ? ATK_LAYER_WINDOW : ATK_LAYER_WIDGET;
}

// Only what shows can be found at a point, and only inside the client area: a picture that
// reaches past the window's edge is not there to be touched.
bool node_contains(const AccessibleNode& node, PixelPoint client_point) {
  const PixelRect client = the_bridge->tree().node(AccessibleTree::kFrame).rect;
  const PixelRect area = intersect(node.rect, client);
  return node.state.showing && contains(area, client_point);
}

PixelPoint client_point(gint x, gint y, int coordinates, bool is_frame) {
  const PixelRect origin = in_coordinates({0, 0, 0, 0}, coordinates, is_frame);
  return {less(x, origin.x), less(y, origin.y)};
}

gboolean component_contains(AtkComponent* component, gint x, gint y, AtkCoordType coordinates) {
  const AccessibleNode node = node_of(component);
  const bool is_frame = node.role == AccessibleRole::frame;
  return node_contains(node, client_point(x, y, sent(coordinates), is_frame)) ? TRUE : FALSE;
}

AtkObject* component_at_point(AtkComponent* component, gint x, gint y, AtkCoordType coordinates) {
  if (index_of(component) != static_cast<std::ptrdiff_t>(AccessibleTree::kFrame)) {
    return nullptr;  // only the frame has children
  }
  const PixelPoint point = client_point(x, y, sent(coordinates), true);
  const AccessibleTree& tree = the_bridge->tree();
  for (std::size_t i = 1; i < tree.size(); ++i) {
    if (node_contains(tree.node(i), point)) {
      return static_cast<AtkObject*>((atk().g_object_ref)(the_bridge->object(i)));
    }
  }
  return nullptr;
}

void component_init(gpointer iface, gpointer /*data*/) {
  auto* component = static_cast<AtkComponentIface*>(iface);
  component->get_extents = component_extents;
  component->grab_focus = component_grab_focus;
  component->get_layer = component_layer;
  component->contains = component_contains;
  component->ref_accessible_at_point = component_at_point;
}

// ---- AtkAction: the buttons' one action

constexpr const char* kClick = "click";
constexpr gint kButtonActions = 1;  // the click, the one action a button has

gboolean action_do(AtkAction* action, gint i) {
  const AccessibleNode node = node_of(action);
  if (i != 0 || node.element == nullptr) {
    return FALSE;
  }
  the_bridge->window().click(*node.element);
  return TRUE;
}

gint action_count(AtkAction* /*action*/) { return kButtonActions; }

const gchar* action_name(AtkAction* /*action*/, gint i) { return i == 0 ? kClick : nullptr; }

const gchar* action_description(AtkAction* /*action*/, gint i) {
  return i == 0 ? "Clicks the button" : nullptr;
}

const gchar* action_nothing(AtkAction* /*action*/, gint i) { return i == 0 ? "" : nullptr; }

void action_init(gpointer iface, gpointer /*data*/) {
  auto* action = static_cast<AtkActionIface*>(iface);
  action->do_action = action_do;
  action->get_n_actions = action_count;
  action->get_name = action_name;
  action->get_localized_name = action_name;
  action->get_description = action_description;
  action->get_keybinding = action_nothing;
}

// ---- AtkText: the label's text, which never changes, cut and placed as it is drawn. Every
// offset is answered, with an empty string where there is no text: the bridge takes a null
// string for a broken toolkit and ends the program.

const AccessibleText& text_of(AtkText* text) {
  return the_bridge->text(static_cast<std::size_t>(index_of(text)));
}

gchar* copied(const std::string& text) { return atk().g_strndup(text.data(), text.size()); }

gchar* range_text(const AccessibleText& text, TextRange range, gint* start, gint* end) {
  *start = range.start;
  *end = range.end;
  return copied(text.slice(range.start, range.end));
}

gchar* text_text(AtkText* text, gint start, gint end) {
  return copied(text_of(text).slice(start, end));
}

gint text_count(AtkText* text) { return text_of(text).character_count(); }

gunichar text_character(AtkText* text, gint offset) { return text_of(text).character(offset); }

gint text_caret(AtkText* /*text*/) { return 0; }

gint text_no_selections(AtkText* /*text*/) { return 0; }

gchar* text_no_selection(AtkText* /*text*/, gint /*selection*/, gint* start, gint* end) {
  *start = 0;
  *end = 0;
  return copied("");
}

// ATK's boundaries and granularities are numbered as the core's are; anything else the
// bridge's filter has refused before it gets here, and is read as a character.
TextBoundary boundary_of(AtkTextBoundary boundary) {
  return boundary <= ATK_TEXT_BOUNDARY_LINE_END ? static_cast<TextBoundary>(boundary)
                                                : TextBoundary::character;
}

gchar* text_at_offset(AtkText* text, gint offset, AtkTextBoundary boundary, gint* start,
                      gint* end) {
  const AccessibleText& t = text_of(text);
  return range_text(t, t.at(offset, boundary_of(boundary)), start, end);
}

gchar* text_before_offset(AtkText* text, gint offset, AtkTextBoundary boundary, gint* start,
                          gint* end) {
  const AccessibleText& t = text_of(text);
  return range_text(t, t.before(offset, boundary_of(boundary)), start, end);
}

gchar* text_after_offset(AtkText* text, gint offset, AtkTextBoundary boundary, gint* start,
                         gint* end) {
  const AccessibleText& t = text_of(text);
  return range_text(t, t.after(offset, boundary_of(boundary)), start, end);
}

gchar* text_string_at_offset(AtkText* text, gint offset, AtkTextGranularity granularity,
                             gint* start, gint* end) {
  const AccessibleText& t = text_of(text);
  const TextGranularity unit = granularity <= ATK_TEXT_GRANULARITY_PARAGRAPH
                                   ? static_cast<TextGranularity>(granularity)
                                   : TextGranularity::character;
  return range_text(t, t.unit_at(offset, unit), start, end);
}

AtkAttributeSet* label_attributes(AtkText* text) {
  const AccessibleNode node = node_of(text);
  AtkAttributeSet* set = nullptr;
  if (node.element == nullptr) {
    return set;
  }
  const auto* label = std::get_if<LabelAppearance>(&node.element->record().appearance);
  if (label == nullptr) {
    return set;
  }
  const auto attributes = label_text_attributes(*label);
  // Prepended from the last, so that the list reads in the order given.
  for (auto it = attributes.rbegin(); it != attributes.rend(); ++it) {
    auto* attribute = static_cast<AtkAttribute*>(atk().g_malloc0(sizeof(AtkAttribute)));
    attribute->name = copied(it->first);
    attribute->value = copied(it->second);
    set = atk().g_slist_prepend(set, attribute);
  }
  return set;
}

// One run, the whole text: it is drawn in one font and colour.
AtkAttributeSet* text_run_attributes(AtkText* text, gint /*offset*/, gint* start, gint* end) {
  *start = 0;
  *end = text_of(text).character_count();
  return label_attributes(text);
}

AtkAttributeSet* text_default_attributes(AtkText* text) { return label_attributes(text); }

PixelRect text_in(PixelRect rect, int coordinates) {
  // The frame is the window: its coordinates and the client area's are one.
  return coordinates == ATK_XY_SCREEN ? in_coordinates(rect, ATK_XY_SCREEN, false) : rect;
}

void text_character_extents(AtkText* text, gint offset, gint* x, gint* y, gint* width, gint* height,
                            AtkCoordType coordinates) {
  const PixelRect rect = text_in(text_of(text).character_rect(offset), sent(coordinates));
  *x = rect.x;
  *y = rect.y;
  *width = rect.width;
  *height = rect.height;
}

void text_range_extents(AtkText* text, gint start, gint end, AtkCoordType coordinates,
                        AtkTextRectangle* rect) {
  const PixelRect range = text_in(text_of(text).range_rect(start, end), sent(coordinates));
  *rect = {range.x, range.y, range.width, range.height};
}

gint text_offset_at_point(AtkText* text, gint x, gint y, AtkCoordType coordinates) {
  const PixelRect origin = text_in({0, 0, 0, 0}, sent(coordinates));
  return text_of(text).offset_at({less(x, origin.x), less(y, origin.y)});
}

AtkTextRange** text_bounded_ranges(AtkText* text, AtkTextRectangle* rect, AtkCoordType coordinates,
                                   AtkTextClipType /*x_clip*/, AtkTextClipType /*y_clip*/) {
  const AccessibleText& t = text_of(text);
  const PixelRect origin = text_in({0, 0, 0, 0}, sent(coordinates));
  const std::vector<TextRange> ranges = t.ranges_inside(
      {less(rect->x, origin.x), less(rect->y, origin.y), rect->width, rect->height});
  // A null-terminated array, as ATK frees it.
  auto** out =
      static_cast<AtkTextRange**>(atk().g_malloc0(sizeof(AtkTextRange*) * (ranges.size() + 1)));
  for (std::size_t i = 0; i < ranges.size(); ++i) {
    auto* range = static_cast<AtkTextRange*>(atk().g_malloc0(sizeof(AtkTextRange)));
    const PixelRect bounds =
        text_in(t.range_rect(ranges[i].start, ranges[i].end), sent(coordinates));
    range->bounds = {bounds.x, bounds.y, bounds.width, bounds.height};
    range->start_offset = ranges[i].start;
    range->end_offset = ranges[i].end;
    range->content = copied(t.slice(ranges[i].start, ranges[i].end));
    out[i] = range;
  }
  return out;
}

void text_init(gpointer iface, gpointer /*data*/) {
  auto* text = static_cast<AtkTextIface*>(iface);
  text->get_text = text_text;
  text->get_character_count = text_count;
  text->get_character_at_offset = text_character;
  text->get_caret_offset = text_caret;
  text->get_n_selections = text_no_selections;
  text->get_selection = text_no_selection;
  text->get_text_at_offset = text_at_offset;
  text->get_text_before_offset = text_before_offset;
  text->get_text_after_offset = text_after_offset;
  text->get_string_at_offset = text_string_at_offset;
  text->get_run_attributes = text_run_attributes;
  text->get_default_attributes = text_default_attributes;
  text->get_character_extents = text_character_extents;
  text->get_range_extents = text_range_extents;
  text->get_offset_at_point = text_offset_at_point;
  text->get_bounded_ranges = text_bounded_ranges;
}

// ---- AtkImage: the chart

void image_position(AtkImage* image, gint* x, gint* y, AtkCoordType coordinates) {
  const AccessibleNode node = node_of(image);
  const PixelRect rect = in_coordinates(node.picture.value_or(node.rect), sent(coordinates), false);
  *x = rect.x;
  *y = rect.y;
}

void image_size(AtkImage* image, gint* width, gint* height) {
  const AccessibleNode node = node_of(image);
  const PixelRect rect = node.picture.value_or(node.rect);
  *width = rect.width;
  *height = rect.height;
}

// The chart's name says what it is and the object's description what it shows; the same
// text here too would be read twice.
const gchar* image_description(AtkImage* /*image*/) { return ""; }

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
  const std::string_view event = event_type == nullptr ? "" : event_type;
  const std::size_t first = event.find(':');
  if (first == std::string_view::npos) {
    return 0;
  }
  const std::size_t second = event.find(':', first + 1);
  std::string type_name;
  std::string signal_name;
  if (second != std::string_view::npos) {
    type_name = event.substr(first + 1, second - first - 1);
    signal_name = event.substr(second + 1);
  } else if (event.substr(0, first) == "window") {
    type_name = "AtkWindow";
    signal_name = event.substr(first + 1);
  } else {
    return 0;
  }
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
  const gulong id = atk().g_signal_add_emission_hook(signal, 0, hook, nullptr, nullptr);
  std::vector<AtkBridge::Listener>& listeners = the_bridge->listeners();
  // The bridge hooks its listeners once a reader has come: from then on the window can be
  // announced, and is, once the bridge's turn is over.
  the_bridge->listeners_came();
  listeners.push_back({signal, id});
  return static_cast<guint>(listeners.size());
}

void util_remove_listener(guint id) {
  std::vector<AtkBridge::Listener>& listeners = the_bridge->listeners();
  if (id == 0 || id > listeners.size() || listeners[id - 1].hook == 0) {
    return;
  }
  AtkBridge::Listener& listener = listeners[id - 1];
  atk().g_signal_remove_emission_hook(listener.signal, listener.hook);
  listener.hook = 0;
}

// A reader's own keys (its modifier, its review commands) reach it before the window: the
// bridge asks the reader, and a key the reader takes is not the window's.
guint util_add_key_listener(AtkKeySnoopFunc listener, gpointer data) {
  std::vector<AtkBridge::KeyListener>& listeners = the_bridge->key_listeners();
  listeners.push_back({listener, data});
  return static_cast<guint>(listeners.size());
}

void util_remove_key_listener(guint id) {
  std::vector<AtkBridge::KeyListener>& listeners = the_bridge->key_listeners();
  if (id != 0 && id <= listeners.size()) {
    listeners[id - 1].snoop = nullptr;
  }
}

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
  GType (*type)();
  GInterfaceInitFunc init;
};

GType register_type(const AtkLibrary& library, const char* name,
                    std::initializer_list<Interface> interfaces) {
  const GType type = library.g_type_register_static_simple(
      library.atk_object_get_type(), name, sizeof(AtkObjectClass), object_class_init,
      sizeof(NodeObject), nullptr, static_cast<GTypeFlags>(0));
  for (const Interface& interface : interfaces) {
    const GInterfaceInfo info{interface.init, nullptr, nullptr};
    library.g_type_add_interface_static(type, interface.type(), &info);
  }
  return type;
}

const Types& types(const AtkLibrary& library) {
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

GType type_of(const Types& made, AccessibleRole role) { return made.*row_of(role).type; }

AtkRectangle screen_rectangle(const AccessibleNode& node) {
  const PixelRect rect = in_coordinates(node.rect, ATK_XY_SCREEN, true);
  return {rect.x, rect.y, rect.width, rect.height};
}

// GLib's messages and warnings, and those of the libraries on it, say nothing a person
// using the program could act on: whether the bridge started is told once, by the program.
GLogWriterOutput log_nothing(GLogLevelFlags /*level*/, const GLogField* /*fields*/, gsize /*count*/,
                             gpointer /*data*/) {
  return G_LOG_WRITER_HANDLED;
}
void handle_nothing(const gchar* /*domain*/, GLogLevelFlags /*level*/, const gchar* /*message*/,
                    gpointer /*data*/) {}
void print_nothing(const gchar* /*text*/) {}

}  // namespace

void silence_glib(const AtkLibrary& library) {
  // GLib takes a writer once in a program's life.
  static bool silenced = false;
  if (silenced) {
    return;
  }
  silenced = true;
  library.g_log_set_writer_func(log_nothing, nullptr, nullptr);
  library.g_log_set_default_handler(handle_nothing, nullptr);
  library.g_set_print_handler(print_nothing);
  library.g_set_printerr_handler(print_nothing);
}

namespace {

// ---- Calls refused before the bridge runs them: where ATK answers an argument out of range
// with nothing before our objects are asked, the bridge asserts and ends the program; where
// it has no case for a number, it sends no reply and the caller waits out its timeout. Every
// such call gets an error instead, and an action that does not exist is not done.

constexpr const char* kTextInterface = "org.a11y.atspi.Text";
constexpr const char* kActionInterface = "org.a11y.atspi.Action";
constexpr const char* kCollectionInterface = "org.a11y.atspi.Collection";
constexpr int kNone = -1;

// A uint32 argument that must not be above `largest`.
struct KindBound {
  int argument = kNone;
  guint largest = 0;
};

enum class Handling {
  checked,   // run by the bridge once its arguments pass
  refused,   // never run: the program has nothing it could act on
  answered,  // answered here: the bridge never replies to it
};

struct CallRule {
  const char* interface = nullptr;
  const char* member = nullptr;
  int offset_argument = kNone;  // an int32 that must not be below 0
  KindBound kind;
  KindBound second_kind;
  int action_argument = kNone;  // an int32 that must name one of the buttons' actions
  int rule_argument = kNone;    // a Collection match rule that must keep within kRuleBounds
  Handling handling = Handling::checked;
};

// Screen, window and parent: every coordinate type ATK knows.
constexpr guint kLargestCoordinates = ATK_XY_PARENT;
// As AT-SPI numbers them: the tree types (children, siblings, in order). A sort order the
// bridge does not know it takes for the canonical one, and answers.
constexpr guint kLargestTreeType = 2;
constexpr guint kLargestLocaleType = 5;
// A Text method with an offset (or none) and a kind of unit or coordinates.
constexpr CallRule text_rule(const char* member, int offset, int kind, guint largest) {
  CallRule rule;
  rule.interface = kTextInterface;
  rule.member = member;
  rule.offset_argument = offset;
  rule.kind = {kind, largest};
  return rule;
}

// A Collection method: its tree type where it has one, its match rule.
constexpr CallRule collection_rule(const char* member, int tree, int match_rule) {
  CallRule rule;
  rule.interface = kCollectionInterface;
  rule.member = member;
  rule.kind = {tree, kLargestTreeType};
  rule.rule_argument = match_rule;
  return rule;
}

constexpr CallRule handled_rule(const char* interface, const char* member, Handling handling,
                                KindBound kind) {
  CallRule rule;
  rule.interface = interface;
  rule.member = member;
  rule.handling = handling;
  rule.kind = kind;
  return rule;
}

constexpr CallRule action_rule() {
  CallRule rule;
  rule.interface = kActionInterface;
  rule.member = "DoAction";
  rule.action_argument = 0;
  return rule;
}

constexpr std::array kCallRules{
    text_rule("GetStringAtOffset", 0, 1, ATK_TEXT_GRANULARITY_PARAGRAPH),
    text_rule("GetTextAtOffset", 0, 1, ATK_TEXT_BOUNDARY_LINE_END),
    text_rule("GetTextBeforeOffset", 0, 1, ATK_TEXT_BOUNDARY_LINE_END),
    text_rule("GetTextAfterOffset", 0, 1, ATK_TEXT_BOUNDARY_LINE_END),
    text_rule("GetCharacterExtents", kNone, 1, kLargestCoordinates),
    text_rule("GetRangeExtents", kNone, 2, kLargestCoordinates),
    text_rule("GetOffsetAtPoint", kNone, 2, kLargestCoordinates),
    text_rule("GetBoundedRanges", kNone, 4, kLargestCoordinates),
    action_rule(),
    // The program embeds no other program's objects: a socket is never plugged into it, and
    // the bridge would build a call from the caller's words unchecked.
    handled_rule("org.a11y.atspi.Socket", "Embedded", Handling::refused, {}),
    handled_rule("org.a11y.atspi.Application", "GetLocale", Handling::answered,
                 {0, kLargestLocaleType}),
    collection_rule("GetMatches", kNone, 0),
    collection_rule("GetMatchesFrom", 3, 1),
    collection_rule("GetMatchesTo", 3, 1),
};

// What one match rule may ask: a few words of bits cover every state and every role there
// is, and no object has more attributes or interfaces than this. A rule beyond them is no
// question about this program's objects; the bridge would unpack it whole, and its heap would
// keep the room.
struct RuleBounds {
  int words = 8;
  int names = 64;
  std::size_t name_bytes = 256;
};
constexpr RuleBounds kRuleBounds;

// The iterator on argument `index`; false when there is none.
bool at_argument(DBusMessage* message, int index, DBusMessageIter* it) {
  if (atk().dbus_message_iter_init(message, it) == 0) {
    return false;
  }
  for (int i = 0; i < index; ++i) {
    if (atk().dbus_message_iter_next(it) == 0) {
      return false;
    }
  }
  return true;
}

// The basic value of argument `index` when it has the type `type`.
template <typename Value>
std::optional<Value> argument(DBusMessage* message, int index, int type) {
  DBusMessageIter it;
  if (!at_argument(message, index, &it) || atk().dbus_message_iter_get_arg_type(&it) != type) {
    return std::nullopt;
  }
  Value value{};
  atk().dbus_message_iter_get_basic(&it, &value);
  return value;
}

// Whether the strings `it` holds (itself, or inside the containers it is) are few and short.
bool names_within(DBusMessageIter* it, int depth) {
  int count = 0;
  for (int type = atk().dbus_message_iter_get_arg_type(it); type != DBUS_TYPE_INVALID;
       type = atk().dbus_message_iter_next(it) != 0 ? atk().dbus_message_iter_get_arg_type(it)
                                                    : DBUS_TYPE_INVALID) {
    if (++count > kRuleBounds.names * 2) {
      return false;
    }
    if (type == DBUS_TYPE_STRING) {
      const char* name = nullptr;
      atk().dbus_message_iter_get_basic(it, static_cast<void*>(&name));
      if (name == nullptr || std::strlen(name) > kRuleBounds.name_bytes) {
        return false;
      }
    } else if (type == DBUS_TYPE_DICT_ENTRY && depth == 0) {
      DBusMessageIter entry;
      atk().dbus_message_iter_recurse(it, &entry);
      if (!names_within(&entry, depth + 1)) {
        return false;
      }
    } else {
      return false;
    }
  }
  return true;
}

// A match rule (states, match type, attributes, match type, roles, match type, interfaces,
// match type, invert), its arrays counted without being unpacked.
bool rule_within_bounds(DBusMessage* message, int index) {
  DBusMessageIter it;
  if (!at_argument(message, index, &it) ||
      atk().dbus_message_iter_get_arg_type(&it) != DBUS_TYPE_STRUCT) {
    return true;  // not a rule: the bridge refuses it itself
  }
  DBusMessageIter field;
  atk().dbus_message_iter_recurse(&it, &field);
  do {
    if (atk().dbus_message_iter_get_arg_type(&field) != DBUS_TYPE_ARRAY) {
      continue;
    }
    if (atk().dbus_message_iter_get_element_type(&field) == DBUS_TYPE_INT32) {
      if (atk().dbus_message_iter_get_element_count(&field) > kRuleBounds.words) {
        return false;
      }
      continue;
    }
    if (atk().dbus_message_iter_get_element_count(&field) > kRuleBounds.names) {
      return false;
    }
    DBusMessageIter names;
    atk().dbus_message_iter_recurse(&field, &names);
    if (!names_within(&names, 0)) {
      return false;
    }
  } while (atk().dbus_message_iter_next(&field) != 0);
  return true;
}

void reply(DBusConnection* bus, DBusMessage* answer) {
  if (answer != nullptr) {
    atk().dbus_connection_send(bus, answer, nullptr);
    atk().dbus_message_unref(answer);
  }
}

void refuse(DBusConnection* bus, DBusMessage* call, const char* why) {
  if (atk().dbus_message_get_no_reply(call) == 0) {
    reply(bus, atk().dbus_message_new_error(call, DBUS_ERROR_INVALID_ARGS, why));
  }
}

// The program's locale of each kind, as AT-SPI numbers them; it runs in the one it started in.
void answer_locale(DBusConnection* bus, DBusMessage* call, guint kind) {
  constexpr std::array kCategories{LC_MESSAGES, LC_COLLATE, LC_CTYPE,
                                   LC_MONETARY, LC_NUMERIC, LC_TIME};
  static_assert(kCategories.size() == kLargestLocaleType + 1);
  const char* locale = std::setlocale(kCategories[kind], nullptr);
  const char* answer = locale == nullptr ? "C" : locale;
  if (atk().dbus_message_get_no_reply(call) == 0) {
    DBusMessage* message = atk().dbus_message_new_method_return(call);
    atk().dbus_message_append_args(message, DBUS_TYPE_STRING, &answer, DBUS_TYPE_INVALID);
    reply(bus, message);
  }
}

DBusHandlerResult refuse_harmful_calls(DBusConnection* bus, DBusMessage* message, void* /*data*/) {
  if (atk().dbus_message_get_type(message) != DBUS_MESSAGE_TYPE_METHOD_CALL) {
    return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
  }
  const char* interface = atk().dbus_message_get_interface(message);
  const char* member = atk().dbus_message_get_member(message);
  if (interface == nullptr || member == nullptr) {
    return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
  }
  for (const CallRule& rule : kCallRules) {
    if (std::strcmp(rule.interface, interface) != 0 || std::strcmp(rule.member, member) != 0) {
      continue;
    }
    if (rule.handling == Handling::refused) {
      refuse(bus, message, "nothing is embedded in this program");
      return DBUS_HANDLER_RESULT_HANDLED;
    }
    if (rule.action_argument != kNone) {
      const auto index = argument<dbus_int32_t>(message, rule.action_argument, DBUS_TYPE_INT32);
      if (index && (*index < 0 || *index >= kButtonActions)) {
        if (atk().dbus_message_get_no_reply(message) == 0) {
          DBusMessage* answer = atk().dbus_message_new_method_return(message);
          dbus_bool_t done = FALSE;
          atk().dbus_message_append_args(answer, DBUS_TYPE_BOOLEAN, &done, DBUS_TYPE_INVALID);
          reply(bus, answer);
        }
        return DBUS_HANDLER_RESULT_HANDLED;
      }
      return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
    }
    const std::optional<dbus_int32_t> offset =
        rule.offset_argument == kNone
            ? std::nullopt
            : argument<dbus_int32_t>(message, rule.offset_argument, DBUS_TYPE_INT32);
    bool out_of_range = offset && *offset < 0;
    std::optional<dbus_uint32_t> first_kind;
    for (const KindBound& bound : {rule.kind, rule.second_kind}) {
      if (bound.argument == kNone) {
        continue;
      }
      const auto kind = argument<dbus_uint32_t>(message, bound.argument, DBUS_TYPE_UINT32);
      out_of_range = out_of_range || (kind && *kind > bound.largest);
      first_kind = first_kind ? first_kind : kind;
    }
    if (out_of_range) {
      refuse(bus, message, "an offset below 0 or a kind out of range");
      return DBUS_HANDLER_RESULT_HANDLED;
    }
    if (rule.rule_argument != kNone && !rule_within_bounds(message, rule.rule_argument)) {
      refuse(bus, message, "a match rule larger than any object could match");
      return DBUS_HANDLER_RESULT_HANDLED;
    }
    if (rule.handling == Handling::answered) {
      if (!first_kind) {
        refuse(bus, message, "no kind of locale");
      } else {
        answer_locale(bus, message, *first_kind);
      }
      return DBUS_HANDLER_RESULT_HANDLED;
    }
  }
  return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
}

}  // namespace

AtkBridge::AtkBridge(const AtkLibrary& atk, const AccessibleTree& tree, AccessibleWindow& window)
    : atk_(&atk), tree_(&tree), window_(&window) {}

// The objects and the adaptor are left to the process's end: the bridge lives as long as the
// window, and shutting the adaptor down would talk to a bus that may stall, at the close.
AtkBridge::~AtkBridge() {
  if (the_bridge == this) {
    the_bridge = nullptr;
  }
}

Result<std::unique_ptr<AtkBridge>> AtkBridge::start(const AtkLibrary& atk,
                                                    const AccessibleTree& tree,
                                                    AccessibleWindow& window) {
  if (the_bridge != nullptr) {
    return Failure{"the accessibility bridge runs already"};
  }
  silence_glib(atk);
  std::unique_ptr<AtkBridge> bridge(new AtkBridge(atk, tree, window));
  the_bridge = bridge.get();
  bridge->make_objects();
  take_over_util(atk);
  // Even a bridge that failed may have made sources that ask the objects later: they stay,
  // and so does the bridge that answers for them.
  if (atk.atk_bridge_adaptor_init(nullptr, nullptr) != 0) {
    static std::unique_ptr<AtkBridge> failed;
    failed = std::move(bridge);
    return Failure{"the accessibility bridge did not start"};
  }
  // The bridge's own connection, which it took from the library that made it.
  if (DBusConnection* bus = atk.atspi_get_a11y_bus(); bus != nullptr) {
    atk.dbus_connection_add_filter(bus, refuse_harmful_calls, nullptr, nullptr);
  }
  return bridge;
}

void AtkBridge::make_objects() {
  const Types& made = types(*atk_);
  const auto make = [&](GType type, std::ptrdiff_t index) {
    auto* object = static_cast<NodeObject*>(atk_->g_object_new(type, nullptr));
    object->index = index;
    return &object->parent;
  };
  application_ = make(made.application, kApplicationIndex);
  for (std::size_t i = 0; i < tree_->size(); ++i) {
    const AccessibleNode node = tree_->node(i);
    names_.emplace_back(node.name);
    objects_.push_back(make(type_of(made, node.role), static_cast<std::ptrdiff_t>(i)));
  }
  atk_->atk_object_set_parent(objects_[AccessibleTree::kFrame], application_);
  for (std::size_t i = 1; i < objects_.size(); ++i) {
    atk_->atk_object_set_parent(objects_[i], objects_[AccessibleTree::kFrame]);
    atk_->atk_object_set_description(objects_[i], tree_->description(i).c_str());
  }
  frame_active_ = false;
  for (std::size_t i = 0; i < tree_->size(); ++i) {
    frame_active_ = frame_active_ || tree_->node(i).state.focused;
  }
}

const AccessibleText& AtkBridge::text(std::size_t node) {
  const Element* label = tree_->node(node).element;
  // Made again when the layout is: a new dpi lays the lines out anew.
  Text& held = texts_[node];
  const unsigned generation = window_->layout_generation();
  if (!held.text || held.generation != generation) {
    held.text = std::make_unique<AccessibleText>(window_->label_layout(*label));
    held.generation = generation;
  }
  return *held.text;
}

bool AtkBridge::key_event(const AtkKeyEventStruct& key) {
  bool taken = false;
  // Copied: a listener may add or remove listeners.
  const std::vector<KeyListener> listeners = key_listeners_;
  for (const KeyListener& listener : listeners) {
    if (listener.snoop != nullptr) {
      AtkKeyEventStruct event = key;
      taken = listener.snoop(&event, listener.data) != 0 || taken;
    }
  }
  return taken;
}

void AtkBridge::listeners_came() {
  if (!announced_) {
    announcement_due_ = true;
  }
}

// The window as a reader meets it on arrival: the frame activated, then the focus in it.
// What the tree held before the bridge started was never told.
void AtkBridge::announce_if_due() {
  if (!announcement_due_) {
    return;
  }
  announcement_due_ = false;
  announced_ = true;
  frame_active_ = false;
  std::optional<std::size_t> focused;
  for (std::size_t i = 0; i < tree_->size(); ++i) {
    if (tree_->node(i).state.focused) {
      focused = i;
    }
  }
  if (!focused) {
    return;
  }
  notify_frame_activity();
  atk_->atk_object_notify_state_change(objects_[*focused], ATK_STATE_FOCUSED, TRUE);
  atk_->atk_focus_tracker_notify(objects_[*focused]);
}

void AtkBridge::publish(const std::vector<AccessibleChange>& changes) {
  // The window is activated before its focus is told, and deactivated after it is lost: a
  // reader says the title first, as with every toolkit.
  bool gains = false;
  for (const AccessibleChange& change : changes) {
    gains = gains || change.focus_gained();
  }
  if (gains) {
    notify_frame_activity();
  }
  for (const AccessibleChange& change : changes) {
    AtkObject* object = objects_[change.node];
    for (const StateRow& row : kStates) {
      if (change.before.*row.holds != change.after.*row.holds) {
        atk_->atk_object_notify_state_change(object, row.atk,
                                             change.after.*row.holds ? TRUE : FALSE);
      }
    }
    if (change.moved()) {
      AtkRectangle bounds = screen_rectangle(tree_->node(change.node));
      atk_->g_signal_emit_by_name(object, "bounds-changed", &bounds);
    }
    // A reader presents a new description of the object it is on: every release of Orca
    // speaks it, so the news is told this one way and never twice. A reader may take a text
    // much like the one before it on the same object ("rows 1 to 375" after "rows 1 to 382")
    // for a repeat and say nothing: the old one is taken away first, which none presents.
    if (change.description_changed) {
      const std::string description = tree_->description(change.node);
      if (change.after.focused && !description.empty()) {
        atk_->atk_object_set_description(object, "");
      }
      atk_->atk_object_set_description(object, description.c_str());
    }
    if (change.focus_gained()) {
      atk_->atk_focus_tracker_notify(object);
    }
  }
  notify_frame_activity();
}

// The frame is active while one of its elements has the focus: the window has it.
void AtkBridge::notify_frame_activity() {
  bool active = false;
  for (std::size_t i = 0; i < tree_->size(); ++i) {
    active = active || tree_->node(i).state.focused;
  }
  if (active == frame_active_) {
    return;
  }
  frame_active_ = active;
  AtkObject* frame = objects_[AccessibleTree::kFrame];
  atk_->atk_object_notify_state_change(frame, ATK_STATE_ACTIVE, active ? TRUE : FALSE);
  atk_->g_signal_emit_by_name(frame, active ? "activate" : "deactivate");
}

}  // namespace tolvenar::fltk
