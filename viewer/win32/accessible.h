// What a screen reader finds in the window: IAccessible objects of our own for the client
// area and each element, answered from the core's accessible tree, and the WinEvents that
// tell it what changed. The standard proxies would name the buttons by their stacked
// captions, one letter per line, and would know nothing of what the surface paints.
#pragma once

#include "runtime/accessibility.h"

#include <windows.h>
// After windows.h, which it needs.
#include <oleacc.h>

#include <cstddef>
#include <vector>

namespace tolvenar::win32 {

// Posted to the window by a button's default action, wparam the node: the handler runs once
// the client's call has returned, as a click's would.
constexpr UINT kDefaultActionMessage = WM_APP + 1;

class AccessibleObject;

class WindowAccessibility {
 public:
  // One object per node of `tree`, which must outlive this.
  WindowAccessibility(HWND window, const AccessibleTree& tree);
  WindowAccessibility(const WindowAccessibility&) = delete;
  WindowAccessibility& operator=(const WindowAccessibility&) = delete;
  ~WindowAccessibility();

  // The control that stands for `node` (a button's), where the focus goes when asked.
  void set_control(std::size_t node, HWND control);

  // The answer to WM_GETOBJECT for the client area of the window (the frame's node) or of a
  // button's control (its node).
  LRESULT get_object(WPARAM wparam, std::size_t node);

  // Raises the WinEvents for `changes`, the tree's since the last call.
  void publish(const std::vector<AccessibleChange>& changes) const;

  // The window is going: from now on every object a client still holds says so.
  void detach();

  // For the objects themselves.
  const AccessibleTree& tree() const { return *tree_; }
  HWND window() const { return window_; }
  HWND control(std::size_t node) const { return controls_[node]; }
  // The object of `node`, with a reference for the caller.
  IDispatch* object(std::size_t node) const;

 private:
  HWND window_;
  const AccessibleTree* tree_;
  std::vector<AccessibleObject*> objects_;  // one reference each, given up on destruction
  std::vector<HWND> controls_;
  bool com_initialised_ = false;
  bool detached_ = false;
};

}  // namespace tolvenar::win32
