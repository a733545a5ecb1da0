// The accessibility libraries (GLib, GObject, ATK, the AT-SPI bridge and the D-Bus and
// AT-SPI libraries it speaks through) as a table of
// functions found at run time. The program is not linked with them: a session without an
// accessibility bus never maps them, and one with a bus loads them only once the window
// shows. Their headers give the types; every call goes through this table (called through
// parentheses, `(atk.g_object_ref)(object)`, where GLib's header makes the name a macro).
#pragma once

// The focus tracker is the older of the two ways a screen reader hears of the focus; the
// program announces the focus both ways, for readers that listen for either.
#define ATK_DISABLE_DEPRECATION_WARNINGS
#include <atk-bridge.h>
#include <atk/atk.h>
#include <atspi/atspi.h>
#include <dbus/dbus.h>
#include <glib-object.h>
#include <glib.h>

#include "runtime/result.h"

namespace tolvenar::fltk {

// Each function the program calls, with the library it comes from: one row each, from which
// both the table's members and the loader's list are made.
#define TOLVENAR_ATK_FUNCTIONS(X)              \
  X(glib, g_main_context_default)              \
  X(glib, g_main_context_acquire)              \
  X(glib, g_main_context_release)              \
  X(glib, g_main_context_prepare)              \
  X(glib, g_main_context_query)                \
  X(glib, g_main_context_check)                \
  X(glib, g_main_context_dispatch)             \
  X(glib, g_log_set_writer_func)               \
  X(glib, g_log_set_default_handler)           \
  X(glib, g_set_print_handler)                 \
  X(glib, g_set_printerr_handler)              \
  X(glib, g_strndup)                           \
  X(glib, g_malloc0)                           \
  X(glib, g_slist_prepend)                     \
  X(gobject, g_type_register_static_simple)    \
  X(gobject, g_type_add_interface_static)      \
  X(gobject, g_type_from_name)                 \
  X(gobject, g_type_fundamental)               \
  X(gobject, g_type_class_ref)                 \
  X(gobject, g_type_default_interface_ref)     \
  X(gobject, g_object_new)                     \
  X(gobject, g_object_ref)                     \
  X(gobject, g_signal_lookup)                  \
  X(gobject, g_signal_add_emission_hook)       \
  X(gobject, g_signal_remove_emission_hook)    \
  X(gobject, g_signal_emit_by_name)            \
  X(atk, atk_object_get_type)                  \
  X(atk, atk_util_get_type)                    \
  X(atk, atk_component_get_type)               \
  X(atk, atk_action_get_type)                  \
  X(atk, atk_text_get_type)                    \
  X(atk, atk_image_get_type)                   \
  X(atk, atk_window_get_type)                  \
  X(atk, atk_object_set_parent)                \
  X(atk, atk_object_set_description)           \
  X(atk, atk_object_notify_state_change)       \
  X(atk, atk_focus_tracker_notify)             \
  X(atk, atk_state_set_new)                    \
  X(atk, atk_state_set_add_state)              \
  X(bridge, atk_bridge_adaptor_init)           \
  X(atspi, atspi_get_a11y_bus)                 \
  X(dbus, dbus_connection_add_filter)          \
  X(dbus, dbus_connection_send)                \
  X(dbus, dbus_message_get_type)               \
  X(dbus, dbus_message_get_interface)          \
  X(dbus, dbus_message_get_member)             \
  X(dbus, dbus_message_get_no_reply)           \
  X(dbus, dbus_message_iter_init)              \
  X(dbus, dbus_message_iter_get_arg_type)      \
  X(dbus, dbus_message_iter_get_basic)         \
  X(dbus, dbus_message_iter_next)              \
  X(dbus, dbus_message_iter_recurse)           \
  X(dbus, dbus_message_iter_get_element_type)  \
  X(dbus, dbus_message_iter_get_element_count) \
  X(dbus, dbus_message_new_error)              \
  X(dbus, dbus_message_new_method_return)      \
  X(dbus, dbus_message_append_args)            \
  X(dbus, dbus_message_unref)

struct AtkLibrary {
// A declarator cannot be parenthesised. NOLINTNEXTLINE(bugprone-macro-parentheses)
#define TOLVENAR_ATK_MEMBER(library, name) decltype(&::name) name = nullptr;
  TOLVENAR_ATK_FUNCTIONS(TOLVENAR_ATK_MEMBER)
#undef TOLVENAR_ATK_MEMBER
};

// Loads the libraries and finds every function, or says which is missing. Once loaded they
// stay: the table lives as long as the program.
Result<const AtkLibrary*> load_atk_library();

}  // namespace tolvenar::fltk
