// The accessible tree of the core as ATK objects, served on the accessibility bus by the
// AT-SPI bridge: an application "tolvenar" holding the frame, whose children are the
// buttons (with the action "click"), the label (its text) and the image.
#pragma once

#include "accessible_window.h"
#include "atk_library.h"
#include "runtime/accessibility.h"
#include "runtime/accessible_text.h"
#include "runtime/result.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tolvenar::fltk {

// Keeps GLib's messages, and those of the libraries on it, off the program's stderr.
void silence_glib(const AtkLibrary& library);

class AtkBridge {
 public:
  // Makes the objects and starts the bridge on the bus AT_SPI_BUS_ADDRESS names, or says why
  // it does not start (there is one bridge per program). A bridge that failed is kept to the
  // process's end: what the library made before it failed may still ask for the objects.
  static Result<std::unique_ptr<AtkBridge>> start(const AtkLibrary& atk, const AccessibleTree& tree,
                                                  AccessibleWindow& window);
  AtkBridge(const AtkBridge&) = delete;
  AtkBridge& operator=(const AtkBridge&) = delete;
  ~AtkBridge();

  // Tells the bus what changed, in the order given.
  void publish(const std::vector<AccessibleChange>& changes);

  // Hands a key to the listeners a reader registered; true when one of them took it, and
  // the window must not have it.
  bool key_event(const AtkKeyEventStruct& key);

  // Once the bridge has hooked its listeners (a reader is there), the window is announced,
  // from the loop's next turn.
  void announce_if_due();
  void listeners_came();

  // For the objects' own functions.
  struct Listener {
    guint signal = 0;
    gulong hook = 0;
  };
  const AtkLibrary& atk() const { return *atk_; }
  const AccessibleTree& tree() const { return *tree_; }
  AccessibleWindow& window() const { return *window_; }
  AtkObject* application() const { return application_; }
  AtkObject* object(std::size_t node) const { return objects_[node]; }
  const std::string& name(std::size_t node) const { return names_[node]; }
  bool frame_active() const { return frame_active_; }
  std::vector<Listener>& listeners() { return listeners_; }
  struct KeyListener {
    AtkKeySnoopFunc snoop = nullptr;
    gpointer data = nullptr;
  };
  std::vector<KeyListener>& key_listeners() { return key_listeners_; }
  // The text of the label at `node`, cut and placed as it is drawn now.
  const AccessibleText& text(std::size_t node);

 private:
  AtkBridge(const AtkLibrary& atk, const AccessibleTree& tree, AccessibleWindow& window);
  void make_objects();
  void notify_frame_activity();

  const AtkLibrary* atk_;
  const AccessibleTree* tree_;
  AccessibleWindow* window_;
  AtkObject* application_ = nullptr;
  std::vector<AtkObject*> objects_;  // one per node of the tree, in its order
  std::vector<std::string> names_;
  std::vector<Listener> listeners_;         // index + 1 is the id the bridge holds
  std::vector<KeyListener> key_listeners_;  // likewise
  struct Text {
    std::unique_ptr<AccessibleText> text;
    unsigned generation = 0;  // the layout's it was made from
  };
  std::map<std::size_t, Text> texts_;
  bool frame_active_ = false;
  bool announcement_due_ = false;
  bool announced_ = false;
};

}  // namespace tolvenar::fltk
