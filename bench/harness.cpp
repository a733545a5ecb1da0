// Measures the viewer side by side with feh and the bare Xlib, Xlib+Xft and FLTK programs, under
// its own Xvfb (96 dpi) and openbox: first frame, click to screen, peak memory, idle CPU, and
// where start-up time goes. Every wait is bounded and every process it starts is ended by its id.
#include "accessibility_bus.h"
#include "bench_report.h"
#include "bench_x.h"
#include "builtin.h"
#include "decoders.h"
#include "window_places.h"
#include "wine_launcher.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

using bench::Failure;

struct Options {
  std::string out_dir = ".";
  std::string chart_file;
  std::string bare_xlib;
  std::string bare_xlib_xft;
  std::string bare_fltk;
  std::string tolvenar;
  std::string tolvenar_reference;  // the program as it was before the accessibility support
  std::string wine_exe;
  std::string wine_prefix;
  long exe_size = -1;
  std::string exe_note;
  std::string exe_dlls;
  int runs = 15;
  int clicks = 200;
  int wine_runs = 15;
  int profile_runs = 15;
};

Options parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const auto eq = arg.find('=');
    if (arg.rfind("--", 0) != 0 || eq == std::string::npos) {
      throw Failure("usage: harness --name=value ... (bad argument '" + arg + "')");
    }
    const std::string key = arg.substr(2, eq - 2);
    const std::string value = arg.substr(eq + 1);
    const std::map<std::string, std::string*> strings{{"out", &o.out_dir},
                                                      {"chart", &o.chart_file},
                                                      {"bare-xlib", &o.bare_xlib},
                                                      {"bare-xlib-xft", &o.bare_xlib_xft},
                                                      {"bare-fltk", &o.bare_fltk},
                                                      {"tolvenar", &o.tolvenar},
                                                      {"tolvenar-reference", &o.tolvenar_reference},
                                                      {"wine-exe", &o.wine_exe},
                                                      {"wine-prefix", &o.wine_prefix},
                                                      {"exe-note", &o.exe_note},
                                                      {"exe-dlls", &o.exe_dlls}};
    const std::map<std::string, int*> ints{{"runs", &o.runs},
                                           {"clicks", &o.clicks},
                                           {"wine-runs", &o.wine_runs},
                                           {"profile-runs", &o.profile_runs}};
    if (auto s = strings.find(key); s != strings.end()) {
      *s->second = value;
    } else if (auto n = ints.find(key); n != ints.end()) {
      *n->second = std::stoi(value);
    } else if (key == "exe-size") {
      o.exe_size = std::stol(value);
    } else {
      throw Failure("harness: unknown option --" + key);
    }
  }
  return o;
}

bench::Subject subject(const std::string& key, const std::string& label,
                       std::vector<std::string> argv, bool clicks) {
  bench::Subject s;
  s.key = key;
  s.label = label;
  s.argv = std::move(argv);
  s.clicks = clicks;
  return s;
}

bench::Subject program_subject(const std::string& key, const std::string& label,
                               const std::string& path, bool clicks) {
  bench::Subject s = subject(key, label, {path}, clicks);
  if (path.empty() || !bench::is_executable(path)) {
    s.missing =
        (path.empty() ? std::string("no path given") : path + " not found") + " (build it first)";
  }
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const Options opt = parse(argc, argv);
    auto decoded = tolvenar::decode_bmp(tolvenar::builtin::chart_bmp());
    if (!decoded) throw Failure("built-in chart: " + decoded.error());
    const tolvenar::RgbaImage& chart = decoded.value();

    std::vector<bench::Subject> subjects;
    bench::Subject feh =
        subject("feh", "feh",
                {"feh", "--geometry",
                 std::to_string(bench::kWindowWidth) + "x" + std::to_string(bench::kWindowHeight),
                 "--title", "feh chart", opt.chart_file},
                false);
    if (!bench::on_path("feh")) feh.missing = "feh is not installed";
    if (opt.chart_file.empty()) feh.missing = "no chart file given";
    subjects.push_back(feh);
    subjects.push_back(program_subject("xlib", "bare Xlib", opt.bare_xlib, true));
    subjects.push_back(program_subject("xft", "Xlib+Xft", opt.bare_xlib_xft, true));
    subjects.push_back(program_subject("fltk", "bare FLTK", opt.bare_fltk, true));
    // The viewer with and without an accessibility bus, and as it was before it could use
    // one. None of them sees a bus the bench's own session may name.
    const std::vector<std::string> no_bus{"AT_SPI_BUS_ADDRESS", "NO_AT_BRIDGE"};
    subjects.push_back(program_subject("tolvenar", "tolvenar", opt.tolvenar, true));
    subjects.back().unset_env = no_bus;
    subjects.push_back(program_subject("tolvenar-a11y", "tolvenar, a11y bus", opt.tolvenar, true));
    subjects.back().unset_env = no_bus;
    subjects.push_back(
        program_subject("tolvenar-before", "tolvenar before", opt.tolvenar_reference, true));
    subjects.back().unset_env = no_bus;
    if (opt.tolvenar_reference.empty()) {
      subjects.back().missing = "no build from before the accessibility support";
    }

    bench::Subject wine =
        subject("wine", "tolvenar.exe (Wine)",
                tolvenar::testing::wine_run_command(opt.wine_prefix, {opt.wine_exe}), false);
    wine.idle = false;
    wine.timeout_s = 60.0;
    if (opt.wine_exe.empty() || !bench::is_executable(opt.wine_exe, false)) {
      wine.missing = opt.wine_exe.empty() ? "no Windows build" : opt.wine_exe + " not found";
    } else if (!bench::on_path("wine")) {
      wine.missing = "wine is not installed";
    } else if (opt.wine_prefix.empty()) {  // never the user's own prefix
      wine.missing = "no Wine prefix given";
    }

    bench::Session session(opt.out_dir);  // Xvfb and openbox, ended by pid when it goes
    // An accessibility bus as a desktop has one, given to the one subject by its address
    // alone: the root window names none, so that the others run as on a desktop without.
    std::optional<tolvenar::testing::AccessibilityBus> a11y_bus;
    for (bench::Subject& s : subjects) {
      if (s.key != "tolvenar-a11y" || !s.missing.empty()) continue;
      try {
        a11y_bus.emplace(session.x);
        tolvenar::testing::forget_root_window_bus(session.x.display());
        s.env = {{"AT_SPI_BUS_ADDRESS", a11y_bus->address()},
                 {"XDG_RUNTIME_DIR", a11y_bus->runtime_folder()}};
        s.unset_env = {"NO_AT_BRIDGE"};
      } catch (const std::exception& e) {
        s.missing = std::string("no accessibility bus: ") + e.what();
      }
    }
    // The locale changes what the toolkits load at start-up, so it is part of the result.
    const char* lc_all = std::getenv("LC_ALL");
    const char* lang = std::getenv("LANG");
    std::printf(
        "bench: Xvfb on %s at 96 dpi with openbox; %d runs per figure, %d clicks; "
        "LC_ALL=%s LANG=%s\n",
        session.x.display_name().c_str(), opt.runs, opt.clicks, lc_all != nullptr ? lc_all : "",
        lang != nullptr ? lang : "");
    std::fflush(stdout);

    bench::Results results = bench::measure(session, chart, subjects, opt.runs, opt.clicks);
    results.wine = bench::measure_first_frames(session, chart, wine, opt.wine_runs);
    if (wine.missing.empty()) tolvenar::testing::end_wine_prefix(opt.wine_prefix);
    results.exe_size = opt.exe_size;
    results.exe_note = opt.exe_note;
    results.exe_dlls = opt.exe_dlls;
    results.profile = bench::profile(session, chart, subjects, opt.profile_runs);

    bench::print_report(results, subjects, stdout);
    const std::string json = opt.out_dir + "/bench.json";
    bench::write_json(results, subjects, json);
    std::printf("\nbench: figures written to %s\n", json.c_str());
    return results.any_failure() ? 1 : 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench: %s\n", e.what());
    return 1;
  }
}
