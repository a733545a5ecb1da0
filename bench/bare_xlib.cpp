// The floor of what X can do for this window: the chart and nothing else.
#include "bare_window.h"
#include "bench_trace.h"

int main() {
  bench::mark("main");
  const auto window = bench::BareWindow::open("bare xlib");
  if (!window) return 1;
  return window->run([] {});
}
