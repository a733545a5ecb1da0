// GLib's default main context run by FLTK's loop: before FLTK waits, the context says which
// descriptors and which timeout it waits for, and FLTK waits for them with its own; when one
// is ready, FLTK's next turn dispatches it. Nothing wakes the program but what is due.
#pragma once

#include "atk_library.h"

#include <poll.h>

#include <vector>

namespace tolvenar::fltk {

class GlibLoop {
 public:
  // From now on every turn of FLTK's loop, nested ones (an alert) included, runs the context,
  // if this thread could take it (see owns_context).
  explicit GlibLoop(const AtkLibrary& glib);
  GlibLoop(const GlibLoop&) = delete;
  GlibLoop& operator=(const GlibLoop&) = delete;
  ~GlibLoop();

  // Whether this thread took the context; if not, nothing runs it here.
  bool owns_context() const { return owned_; }

  // Dispatches what is ready, then asks the context what to wait for next.
  void turn();

 private:
  static void before_wait(void* self);
  static void woken(int fd, void* self);
  static void timeout_passed(void* self);
  void watch(const std::vector<pollfd>& wanted);

  const AtkLibrary* glib_;
  GMainContext* context_;
  bool owned_;
  bool prepared_ = false;
  gint priority_ = 0;
  std::vector<GPollFD> polled_;
  std::vector<pollfd> watched_;  // handed to FLTK, with the events it waits for
  bool in_turn_ = false;
};

}  // namespace tolvenar::fltk
