#include "glib_loop.h"

#include <FL/Fl.H>

#include <algorithm>

namespace tolvenar::fltk {

namespace {

int fltk_events(gushort glib_events) {
  int when = 0;
  if ((glib_events & (G_IO_IN | G_IO_PRI | G_IO_HUP | G_IO_ERR)) != 0) {
    when |= FL_READ;  // a hang-up or an error shows as readable
  }
  if ((glib_events & G_IO_OUT) != 0) {
    when |= FL_WRITE;
  }
  return when;
}

}  // namespace

GlibLoop::GlibLoop(const AtkLibrary& glib)
    : glib_(&glib),
      context_(glib.g_main_context_default()),
      // Prepare and query need the context's owner: a context another thread runs is not ours
      // to turn.
      owned_(glib.g_main_context_acquire(context_) != 0) {
  if (owned_) {
    Fl::add_check(before_wait, this);
  }
}

GlibLoop::~GlibLoop() {
  if (!owned_) {
    return;
  }
  Fl::remove_check(before_wait, this);
  Fl::remove_timeout(timeout_passed, this);
  watch({});
  glib_->g_main_context_release(context_);
}

void GlibLoop::before_wait(void* self) { static_cast<GlibLoop*>(self)->turn(); }

// FLTK's wait has returned; the next turn of its loop dispatches what woke it.
void GlibLoop::woken(int /*fd*/, void* /*self*/) {}
void GlibLoop::timeout_passed(void* /*self*/) {}

void GlibLoop::turn() {
  if (in_turn_) {
    return;
  }
  in_turn_ = true;
  if (prepared_) {
    // Which of the descriptors are ready now, without waiting: FLTK did the waiting.
    std::vector<pollfd> ready(polled_.size());
    for (std::size_t i = 0; i < polled_.size(); ++i) {
      ready[i] = {polled_[i].fd, static_cast<short>(polled_[i].events), 0};
    }
    if (!ready.empty()) {
      poll(ready.data(), ready.size(), 0);
    }
    for (std::size_t i = 0; i < polled_.size(); ++i) {
      polled_[i].revents = static_cast<gushort>(ready[i].revents);
    }
    if (glib_->g_main_context_check(context_, priority_, polled_.data(),
                                    static_cast<gint>(polled_.size())) != 0) {
      glib_->g_main_context_dispatch(context_);
    }
    prepared_ = false;
  }

  const bool due_now = glib_->g_main_context_prepare(context_, &priority_) != 0;
  gint timeout_ms = -1;
  polled_.resize(std::max<std::size_t>(polled_.size(), 4));
  for (;;) {
    const gint needed = glib_->g_main_context_query(
        context_, priority_, &timeout_ms, polled_.data(), static_cast<gint>(polled_.size()));
    if (static_cast<std::size_t>(needed) <= polled_.size()) {
      polled_.resize(static_cast<std::size_t>(needed));
      break;
    }
    polled_.resize(static_cast<std::size_t>(needed));
  }
  prepared_ = true;

  // One entry per descriptor: FLTK's removal takes all of a descriptor's events at once.
  std::vector<pollfd> wanted;
  for (const GPollFD& fd : polled_) {
    const auto events = static_cast<short>(fltk_events(fd.events));
    const auto known =
        std::find_if(wanted.begin(), wanted.end(), [&](const pollfd& w) { return w.fd == fd.fd; });
    if (known == wanted.end()) {
      wanted.push_back({fd.fd, events, 0});
    } else {
      known->events = static_cast<short>(known->events | events);
    }
  }
  watch(wanted);
  Fl::remove_timeout(timeout_passed, this);
  if (due_now) {
    timeout_ms = 0;
  }
  if (timeout_ms >= 0) {
    Fl::add_timeout(timeout_ms / 1000.0, timeout_passed, this);
  }
  in_turn_ = false;
}

// Hands FLTK the descriptors as `wanted` says, touching only those that changed.
void GlibLoop::watch(const std::vector<pollfd>& wanted) {
  const auto same = [](const pollfd& a, const pollfd& b) {
    return a.fd == b.fd && a.events == b.events;
  };
  for (const pollfd& old : watched_) {
    if (std::none_of(wanted.begin(), wanted.end(), [&](const pollfd& w) { return same(w, old); })) {
      Fl::remove_fd(old.fd);
    }
  }
  for (const pollfd& w : wanted) {
    if (w.events != 0 && std::none_of(watched_.begin(), watched_.end(),
                                      [&](const pollfd& old) { return same(w, old); })) {
      Fl::add_fd(w.fd, w.events, woken, this);
    }
  }
  watched_ = wanted;
}

}  // namespace tolvenar::fltk
