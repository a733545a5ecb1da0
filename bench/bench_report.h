// What the harness measured, and the one table and JSON file it turns that into.
#pragma once

#include <cstdio>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace bench {

struct Failure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A program to measure; `missing` says why it cannot be, when it cannot.
struct Subject {
  std::string key;
  std::string label;
  std::vector<std::string> argv;
  bool clicks = false;  // has the DOWN and UP buttons
  bool idle = true;     // memory and idle CPU are measured
  double timeout_s = 10.0;
  std::vector<std::pair<std::string, std::string>> env;
  std::vector<std::string> unset_env;  // taken out of the bench's own environment
  std::string missing;
};

// Samples of one figure; median, min and max are what is reported.
struct Series {
  std::vector<double> values;
  bool empty() const { return values.empty(); }
  double median() const;
  double min() const;
  double max() const;
};

struct SubjectResults {
  Series first_frame_ms;
  Series hwm_first_kb;  // VmHWM right after the first frame
  Series hwm_idle_kb;   // VmHWM after 2 s idle
  Series idle_ticks;    // utime + stime over 3 s idle
  Series click_ms;
  int chart_x = 0;  // where the chart's top-left pixel lies in the client area
  int chart_y = 0;
  std::string error;
};

// Start-up stages of one program, in ms after the spawn (medians over the profile runs), and
// the dynamic loader's own figures.
struct Profile {
  std::map<std::string, Series> stages;
  std::vector<std::string> stage_order;
  Series loader_ms;
  Series relocations;
  Series shared_objects;
  Series fontconfig_files;  // fontconfig configuration and cache files opened
  Series font_files;
  Series rss_anon_kb;  // resident memory at the first frame, by kind
  Series rss_file_kb;
  Series fontconfig_rss_kb;  // of it, fontconfig's mapped caches
  Series big_blocks;         // anonymous mappings of 1 MiB or more: whole pictures
  Series big_blocks_rss_kb;
  std::string error;
};

struct Results {
  std::map<std::string, SubjectResults> subjects;
  SubjectResults wine;
  long exe_size = -1;
  std::string exe_note;
  std::string exe_dlls;  // the DLLs it imports, comma-separated
  std::map<std::string, Profile> profile;
  bool any_failure() const;
};

void print_report(const Results& results, const std::vector<Subject>& subjects, std::FILE* out);
void write_json(const Results& results, const std::vector<Subject>& subjects,
                const std::string& path);

}  // namespace bench
