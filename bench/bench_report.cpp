/*
 * Turns the measured series into a text report and a JSON file. Both outputs walk the same static
 * tables, whose pointers to members say which series a line reads, so a figure added to a table
 * appears in both. Programs are looked up by key, and one without figures shows as a dash, "not
 * measured" or null. While the text report is printed, missed targets gather in one list, which is
 * printed at the end and then searched by its wording to explain extra memory. Series::median(),
 * min() and max() need at least one value, so emptiness has to be tested before they are called.
 */
#include "bench_report.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <optional>
#include <sstream>

namespace bench {
namespace {

std::string fixed(double v, int decimals) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  return buf;
}

// "median [min-max]", or a dash when there is nothing.
std::string cell(const Series& s, int decimals, double scale = 1.0) {
  // The empty test must come first, as the statistics below read elements. With one decimal, the
  // values 12, 13 and 15 give "13.0 [12.0-15.0]".
  if (s.empty()) return "-";
  return fixed(s.median() * scale, decimals) + " [" + fixed(s.min() * scale, decimals) + "-" +
         fixed(s.max() * scale, decimals) + "]";
}

std::string pad(const std::string& s, std::size_t width) {
  // Text that fills or exceeds the column still gets one space, so neighbouring columns never run
  // together, though the rest of that line shifts right.
  return s.size() >= width ? s + " " : s + std::string(width - s.size(), ' ');
}

// One ratio of tolvenar's median to another program's, against a limit (0: none).
struct Ratio {
  // Must equal a key of Results::subjects; an unknown key is not an error but prints as "not
  // measured".
  std::string other;  // key
  std::string name;   // as printed
  double limit = 0;
};

struct Row {
  std::string figure;
  const Series SubjectResults::* series;
  int decimals;
  // Applied to the printed cells only. Ratios don't need it, and the JSON file keeps the unscaled
  // values: 20480 KB prints as 20.0 MB but is written as 20480.
  double scale;
  // An empty list does not mean "no target": print_report() then demands 0 in every run and words
  // the result in ticks.
  std::vector<Ratio> ratios;
};

// Built on the first call and kept, so the reference stays valid. The order here is the order of
// the lines and of the JSON ratios. The start of the figure's name matters too: explain_memory()
// looks for "peak memory".
const std::vector<Row>& rows() {
  static const std::vector<Row> r{
      {"first frame, ms",
       &SubjectResults::first_frame_ms,
       1,
       1.0,
       {{"xft", "Xlib+Xft", 1.1}, {"fltk", "FLTK", 1.0}, {"feh", "feh", 0}, {"xlib", "Xlib", 0}}},
      {"click to screen, ms",
       &SubjectResults::click_ms,
       2,
       1.0,
       {{"fltk", "FLTK", 1.1}, {"xlib", "Xlib", 1.2}}},
      {"peak memory after first frame, MB",
       &SubjectResults::hwm_first_kb,
       1,
       1.0 / 1024.0,
       {{"fltk", "FLTK", 1.0}, {"feh", "feh", 1.0}}},
      {"peak memory after 2 s idle, MB",
       &SubjectResults::hwm_idle_kb,
       1,
       1.0 / 1024.0,
       {{"fltk", "FLTK", 1.0}, {"feh", "feh", 1.0}}},
      {"idle CPU over 3 s, ticks", &SubjectResults::idle_ticks, 0, 1.0, {}},
  };
  return r;
}

// What the accessibility support costs: one program's median against another's, as their
// ratio or, for memory, as how much more it takes in MB (a few fixed megabytes weigh little
// against a large total but are all a bus should cost).
struct Comparison {
  std::string figure;
  const Series SubjectResults::* series;
  std::string ours;             // key
  std::string other;            // key
  double limit = 0;             // 0: for information
  // Also changes what limit means: with false, 1.02 allows 2% more than the other program; with
  // true, 4.0 allows 4 MB more.
  bool megabytes_more = false;  // the difference of two KB medians, in MB, not the ratio
};

// Peak memory with a bus is compared twice, first as a ratio with limit 0, for information, and
// then as a difference in MB, which carries the target.
const std::vector<Comparison>& accessibility_comparisons() {
  static const std::vector<Comparison> c{
      {"first frame without a bus / before", &SubjectResults::first_frame_ms, "tolvenar",
       "tolvenar-before", 1.02},
      {"peak memory after first frame without a bus / before", &SubjectResults::hwm_first_kb,
       "tolvenar", "tolvenar-before", 1.02},
      {"first frame with a bus / without", &SubjectResults::first_frame_ms, "tolvenar-a11y",
       "tolvenar", 1.02},
      {"click to screen with a bus / without", &SubjectResults::click_ms, "tolvenar-a11y",
       "tolvenar", 1.02},
      {"peak memory after first frame with a bus / without", &SubjectResults::hwm_first_kb,
       "tolvenar-a11y", "tolvenar", 0},
      {"peak memory after 2 s idle with a bus / without", &SubjectResults::hwm_idle_kb,
       "tolvenar-a11y", "tolvenar", 0},
      {"peak memory after first frame with a bus - without, MB", &SubjectResults::hwm_first_kb,
       "tolvenar-a11y", "tolvenar", 4.0, true},
      {"peak memory after 2 s idle with a bus - without, MB", &SubjectResults::hwm_idle_kb,
       "tolvenar-a11y", "tolvenar", 4.0, true},
  };
  return c;
}

// The profile's counted figures, as printed and as named in the JSON file.
struct ProfileFigure {
  const char* label;
  const char* json;
  const Series Profile::* series;
};
// The label goes to the text report and the second name to the JSON file. Labels that start with
// two spaces are parts of a figure above them.
constexpr ProfileFigure kProfileFigures[] = {
    {"dynamic loader, ms", "loader_ms", &Profile::loader_ms},
    {"relocations", "relocations", &Profile::relocations},
    {"shared objects mapped", "shared_objects", &Profile::shared_objects},
    {"fontconfig files mapped", "fontconfig_files", &Profile::fontconfig_files},
    {"font files mapped", "font_files", &Profile::font_files},
    {"resident anonymous, KB", "rss_anon_kb", &Profile::rss_anon_kb},
    {"resident file-backed, KB", "rss_file_kb", &Profile::rss_file_kb},
    {"  of it fontconfig caches, KB", "fontconfig_rss_kb", &Profile::fontconfig_rss_kb},
    {"anonymous blocks of 1 MiB or more", "big_blocks", &Profile::big_blocks},
    {"  resident in them, KB", "big_blocks_rss_kb", &Profile::big_blocks_rss_kb},
};

// A program's figures as named in the JSON file.
constexpr std::pair<const char*, const Series SubjectResults::*> kSubjectJson[] = {
    {"first_frame_ms", &SubjectResults::first_frame_ms},
    {"click_ms", &SubjectResults::click_ms},
    {"vmhwm_first_frame_kb", &SubjectResults::hwm_first_kb},
    {"vmhwm_idle_kb", &SubjectResults::hwm_idle_kb},
    {"idle_cpu_ticks", &SubjectResults::idle_ticks},
};

// Uses find() rather than operator[], which could not be used on a const map and would add an
// empty program. The pointer is valid as long as the results are left unchanged.
const SubjectResults* find(const Results& r, const std::string& key) {
  auto it = r.subjects.find(key);
  return it == r.subjects.end() ? nullptr : &it->second;
}

std::string verdict(double value, double limit, const std::string& unit_over) {
  // A value equal to the limit meets it. The caller supplies the excess as text with its unit, and
  // it is ignored when the target is met.
  if (value <= limit) return "met";
  return "NOT MET, over by " + unit_over;
}

// Expects ours to be non-empty, which print_report() tests before calling; the other program's
// series is tested here. A miss is both written into the returned text and added to unmet.
std::string ratio_text(const Results& r, const Row& row, const Ratio& q, const Series& ours,
                       std::vector<std::string>& unmet) {
  const SubjectResults* other = find(r, q.other);
  if (other == nullptr || (other->*row.series).empty()) return q.name + ": not measured";
  const double ratio = ours.median() / (other->*row.series).median();
  std::string text = fixed(ratio, 2) + "x " + q.name;
  if (q.limit > 0) {
    // The verdict uses the unrounded ratio, so the printed figures can look equal: 1.004 against a
    // limit of 1.0 prints "1.00x" and still reads "NOT MET, over by 0.4%".
    const std::string over = fixed((ratio / q.limit - 1.0) * 100.0, 1) + "%";
    const std::string v = verdict(ratio, q.limit, over);
    text += " (target <= " + fixed(q.limit, 1) + "x: " + v + ")";
    if (ratio > q.limit) {
      // explain_memory() searches this message for the figure at its start and for "x ", the name
      // and a comma, as in "1.25x FLTK, over". Change the wording in both places.
      unmet.push_back(row.figure + ": " + fixed(ratio, 2) + "x " + q.name + ", over the " +
                      fixed(q.limit, 1) + "x target by " + over);
    }
  }
  return text;
}

void json_series(std::ostream& o, const Series& s) {
  // An empty series becomes null, which keeps the key in the file and avoids taking the median of
  // nothing.
  if (s.empty()) {
    o << "null";
    return;
  }
  o << "{\"median\": " << s.median() << ", \"min\": " << s.min() << ", \"max\": " << s.max()
    << ", \"n\": " << s.values.size() << "}";
}

std::string json_string(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    // Control characters may not stand raw in a JSON string, so each becomes a space. The cast
    // matters where char is signed: bytes from 0x80 up would count as negative, pass this test and
    // be lost, breaking UTF-8 text.
    if (static_cast<unsigned char>(c) < 0x20) {
      out += ' ';
      continue;
    }
    out += c;
  }
  return out + "\"";
}

void json_subject(std::ostream& o, const SubjectResults& r, const std::string& missing) {
  o << "{";
  for (const auto& [name, series] : kSubjectJson) {
    o << json_string(name) << ": ";
    json_series(o, r.*series);
    // The comma can follow every series without a check for the last one, because chart_at always
    // comes after them.
    o << ", ";
  }
  o << "\"chart_at\": [" << r.chart_x << ", " << r.chart_y << "]";
  if (!missing.empty()) o << ", \"missing\": " << json_string(missing);
  if (!r.error.empty()) o << ", \"error\": " << json_string(r.error);
  o << "}";
}

// Where tolvenar's extra peak memory lies, from the profile's resident figures, for each
// program whose memory it did not stay within.
void explain_memory(const Results& results, const std::vector<std::string>& unmet, std::FILE* out) {
  auto ours = results.profile.find("tolvenar");
  if (ours == results.profile.end() || ours->second.rss_anon_kb.empty()) return;
  for (const auto& other_program : {std::pair{"fltk", "FLTK"}, std::pair{"feh", "feh"}}) {
    const char* key = other_program.first;
    const char* name = other_program.second;
    // Runs on the finished list of missed targets, so it must be called after the rows are
    // printed. The accessibility messages also start with "peak memory" but name no program after
    // the "x", so they don't match.
    const bool over = std::any_of(unmet.begin(), unmet.end(), [&](const std::string& u) {
      return u.rfind("peak memory", 0) == 0 && u.find("x " + std::string(name) + ",") != u.npos;
    });
    auto other = results.profile.find(key);
    if (!over || other == results.profile.end() || other->second.rss_anon_kb.empty()) continue;
    auto diff = [&](const Series Profile::* s) {
      char buf[32];
      // The + flag prints a sign either way: medians of 5200 and 4000 KB give "+1200", the reverse
      // "-1200".
      std::snprintf(buf, sizeof buf, "%+.0f",
                    (ours->second.*s).median() - (other->second.*s).median());
      return std::string(buf);
    };
    std::fprintf(out,
                 "why, measured against %s at the first frame: resident anonymous %s KB, of it "
                 "%s KB in blocks of 1 MiB or more (whole pictures); file-backed %s KB\n",
                 name, diff(&Profile::rss_anon_kb).c_str(),
                 diff(&Profile::big_blocks_rss_kb).c_str(), diff(&Profile::rss_file_kb).c_str());
  }
}

// Gives no value when either program is absent or has an empty series, which the text report shows
// as "not measured" and the JSON file as null. For memory in MB, medians of 30720 and 28672 KB
// give 2.0.
std::optional<double> compared(const Results& r, const Comparison& c) {
  const SubjectResults* ours = find(r, c.ours);
  const SubjectResults* other = find(r, c.other);
  if (ours == nullptr || other == nullptr || (ours->*c.series).empty() ||
      (other->*c.series).empty()) {
    return std::nullopt;
  }
  if (c.megabytes_more) {
    return ((ours->*c.series).median() - (other->*c.series).median()) / 1024.0;
  }
  return (ours->*c.series).median() / (other->*c.series).median();
}

void print_accessibility(const Results& results, std::vector<std::string>& unmet, std::FILE* out) {
  std::fprintf(out,
               "\naccessibility: medians of the viewer with and without an accessibility bus, "
               "and of its build from before it could use one\n");
  for (const Comparison& c : accessibility_comparisons()) {
    const std::optional<double> ratio = compared(results, c);
    std::string text = pad(c.figure, 56);
    if (!ratio) {
      text += "not measured";
    } else if (c.megabytes_more) {
      text += fixed(*ratio, 2) + " MB";
      if (c.limit > 0) {
        // An excess in MB is a plain difference, not a percentage: 4.5 against a limit of 4.0 is
        // over by 0.50 MB.
        const std::string over = fixed(*ratio - c.limit, 2) + " MB";
        text += " (target <= " + fixed(c.limit, 1) + " MB: " + verdict(*ratio, c.limit, over) + ")";
        if (*ratio > c.limit) {
          unmet.push_back(c.figure + ": " + fixed(*ratio, 2) + " MB, over the " +
                          fixed(c.limit, 1) + " MB target by " + over);
        }
      }
    } else {
      // Three decimals, because the limits here are as tight as 1.02: a ratio of 1.024 would look
      // like 1.02 with two.
      text += fixed(*ratio, 3) + "x";
      if (c.limit > 0) {
        const std::string over = fixed((*ratio / c.limit - 1.0) * 100.0, 1) + "%";
        text += " (target <= " + fixed(c.limit, 2) + "x: " + verdict(*ratio, c.limit, over) + ")";
        if (*ratio > c.limit) {
          unmet.push_back(c.figure + ": " + fixed(*ratio, 3) + "x, over the " + fixed(c.limit, 2) +
                          "x target by " + over);
        }
      } else {
        text += " (for information)";
      }
    }
    std::fprintf(out, "%s\n", text.c_str());
  }
}

}  // namespace

double Series::median() const {
  // Sorts a copy, so the series keeps the order it was filled in. An odd count takes the middle
  // value, an even one the mean of the middle two: 1, 2, 3, 4 gives 2.5. With no values the even
  // branch would read outside the vector.
  std::vector<double> v = values;
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2.0;
}
double Series::min() const { return *std::min_element(values.begin(), values.end()); }
double Series::max() const { return *std::max_element(values.begin(), values.end()); }

// Counts errors of the measured programs and of the Wine run. Missed targets, programs marked as
// missing and profile errors do not make this true.
bool Results::any_failure() const {
  return std::any_of(subjects.begin(), subjects.end(),
                     [](const auto& kv) { return !kv.second.error.empty(); }) ||
         !wine.error.empty();
}

void print_report(const Results& results, const std::vector<Subject>& subjects, std::FILE* out) {
  constexpr std::size_t kFigure = 36;
  constexpr std::size_t kCell = 23;
  std::vector<std::string> unmet;
  std::string header = pad("figure: median [min-max]", kFigure);
  for (const Subject& s : subjects) header += pad(s.label, kCell);
  header += "ratios of tolvenar's median, and targets";
  std::fprintf(out, "\n%s\n%s\n", header.c_str(), std::string(header.size(), '-').c_str());

  const SubjectResults* ours = find(results, "tolvenar");
  // The reason tolvenar could not be run, if there is one; otherwise an absent result is reported
  // as "failed".
  std::string ours_missing;
  for (const Subject& s : subjects) {
    if (s.key == "tolvenar") ours_missing = s.missing;
  }
  for (const Row& row : rows()) {
    std::string line = pad(row.figure, kFigure);
    for (const Subject& s : subjects) {
      const SubjectResults* r = find(results, s.key);
      line += pad(r == nullptr ? "-" : cell(r->*row.series, row.decimals, row.scale), kCell);
    }
    std::vector<std::string> parts;
    const bool have = ours != nullptr && !(ours->*row.series).empty();
    if (!have) {
      parts.push_back("not measured: tolvenar " +
                      (ours_missing.empty() ? std::string("failed") : ours_missing));
    } else if (row.ratios.empty()) {
      // The worst run is judged, not the median: runs of 0, 0 and 1 ticks have a median of 0 but
      // miss this target.
      const double worst = (ours->*row.series).max();
      parts.push_back("target 0 in every run: " +
                      verdict(worst, 0, fixed(worst, 0) + " ticks in its worst run"));
      if (worst > 0) unmet.push_back(row.figure + ": " + fixed(worst, 0) + " ticks, target 0");
    } else {
      for (const Ratio& q : row.ratios) {
        parts.push_back(ratio_text(results, row, q, ours->*row.series, unmet));
      }
    }
    std::string joined;
    for (const auto& p : parts) joined += (joined.empty() ? "" : ", ") + p;
    std::fprintf(out, "%s%s\n", line.c_str(), joined.c_str());
  }

  // The Windows build: size, and first frame under Wine for information.
  std::string size_line = pad("Windows exe size (stripped), KiB", kFigure);
  // Leaves all columns but the last blank, so the size stands under the last program. Writing i +
  // 1 < size() keeps an empty list from wrapping around, as size() - 1 would.
  for (std::size_t i = 0; i + 1 < subjects.size(); ++i) size_line += pad("", kCell);
  // A negative size means there is no figure, and the note explains why.
  if (results.exe_size >= 0) {
    const double kib = static_cast<double>(results.exe_size) / 1024.0;
    size_line += pad(fixed(kib, 0), kCell) +
                 "target <= 1024 KiB: " + verdict(kib, 1024, fixed(kib - 1024, 0) + " KiB");
    if (kib > 1024)
      unmet.push_back("Windows exe size: " + fixed(kib - 1024, 0) + " KiB over 1 MiB");
    // A DLL of the compiler's run time would have to ship beside the program.
    std::string foreign;
    std::istringstream dlls(results.exe_dlls);
    for (std::string dll; std::getline(dlls, dll, ',');) {
      // Looks at the first three characters of each piece between commas, so the list needs
      // lower-case "lib" and no spaces after the commas. "KERNEL32.dll,libstdc++-6.dll" reports
      // only the second.
      if (dll.rfind("lib", 0) == 0) foreign += (foreign.empty() ? "" : ", ") + dll;
    }
    size_line += foreign.empty() ? "; imports only system DLLs (" + results.exe_dlls + ")"
                                 : "; NOT STATIC, needs " + foreign;
    if (!foreign.empty()) unmet.push_back("Windows exe is not static: needs " + foreign);
  } else {
    size_line += pad("-", kCell) + "not measured: " +
                 (results.exe_note.empty() ? std::string("no Windows build") : results.exe_note);
  }
  std::fprintf(out, "%s\n", size_line.c_str());
  std::string wine_line = pad("first frame under Wine, ms", kFigure);
  for (std::size_t i = 0; i + 1 < subjects.size(); ++i) wine_line += pad("", kCell);
  wine_line += pad(cell(results.wine.first_frame_ms, 1), kCell);
  wine_line += results.wine.first_frame_ms.empty()
                   ? "not measured" + (results.wine.error.empty() ? std::string(": no Wine run")
                                                                  : ": " + results.wine.error)
                   : std::string("for information");
  std::fprintf(out, "%s\n", wine_line.c_str());
  print_accessibility(results, unmet, out);

  // Start-up profile: stage times after the spawn and the loader's figures.
  std::fprintf(out,
               "\nstart-up profile: ms after exec (median [min-max]); loader time and relocations "
               "from LD_DEBUG=statistics, mappings from /proc/<pid>/maps at the first frame\n");
  std::vector<std::string> stages;
  // In the order the programs reach them: by the earliest median of any program that marks
  // the stage, the first frame last.
  std::map<std::string, double> reached;
  for (const auto& [key, p] : results.profile) {
    for (const auto& [name, series] : p.stages) {
      if (series.empty()) continue;
      // The first program that has the stage sets the time and later ones can only lower it:
      // medians of 5.0 and 3.0 leave 3.0. Empty series are skipped above because they have no
      // median.
      auto [it, added] = reached.try_emplace(name, series.median());
      if (!added) it->second = std::min(it->second, series.median());
    }
  }
  for (const auto& [name, at] : reached) {
    // Held back here and added after the sort, so that it closes the list whatever its time.
    if (name != "first frame") stages.push_back(name);
  }
  // The names arrive in the map's alphabetical order, and a stable sort keeps that order for
  // stages with equal times.
  std::stable_sort(stages.begin(), stages.end(), [&](const std::string& a, const std::string& b) {
    return reached.at(a) < reached.at(b);
  });
  if (reached.contains("first frame")) stages.push_back("first frame");
  std::string phead = pad("stage", kFigure);
  for (const Subject& s : subjects) phead += pad(s.label, kCell);
  std::fprintf(out, "%s\n", phead.c_str());
  // Prints one line across all programs. pick returns the series to show or null; null, like a
  // program without a profile, becomes a dash.
  auto profile_row = [&](const std::string& label, auto&& pick, int decimals) {
    std::string line = pad(label, kFigure);
    for (const Subject& s : subjects) {
      auto it = results.profile.find(s.key);
      const Series* series = it == results.profile.end() ? nullptr : pick(it->second);
      line += pad(series == nullptr ? "-" : cell(*series, decimals), kCell);
    }
    std::fprintf(out, "%s\n", line.c_str());
  };
  for (const auto& name : stages) {
    profile_row(
        name,
        [&](const Profile& p) -> const Series* {
          auto it = p.stages.find(name);
          return it == p.stages.end() ? nullptr : &it->second;
        },
        2);
  }
  for (const ProfileFigure& f : kProfileFigures) {
    profile_row(
        f.label, [&f](const Profile& p) { return &(p.*f.series); },
        f.series == &Profile::loader_ms ? 2 : 0);
  }
  for (const auto& [key, p] : results.profile) {
    if (!p.error.empty())
      std::fprintf(out, "profile of %s failed: %s\n", key.c_str(), p.error.c_str());
  }

  std::fprintf(out, "\n");
  for (const Subject& s : subjects) {
    if (!s.missing.empty())
      std::fprintf(out, "NOT MEASURED: %s: %s\n", s.label.c_str(), s.missing.c_str());
    const SubjectResults* r = find(results, s.key);
    if (r != nullptr && !r->error.empty()) {
      std::fprintf(out, "FAILED: %s: %s\n", s.label.c_str(), r->error.c_str());
    }
  }
  // An unmeasured figure adds nothing to unmet, so an empty list alone proves little. The test for
  // a first frame keeps a run in which tolvenar showed nothing from claiming success.
  if (unmet.empty() && ours != nullptr && !ours->first_frame_ms.empty()) {
    std::fprintf(out, "every target met\n");
  }
  for (const auto& u : unmet) std::fprintf(out, "target not met: %s\n", u.c_str());
  explain_memory(results, unmet, out);
}

void write_json(const Results& results, const std::vector<Subject>& subjects,
                const std::string& path) {
  std::ofstream o(path);
  // Only opening the file is checked, and a failure is thrown to the caller instead of being
  // printed.
  if (!o) throw Failure("cannot write " + path);
  o << "{\n  \"programs\": {\n";
  for (std::size_t i = 0; i < subjects.size(); ++i) {
    const Subject& s = subjects[i];
    o << "    " << json_string(s.key) << ": ";
    const SubjectResults* r = find(results, s.key);
    // A program without results gets a default record, so its entry has the same keys as the
    // others, along with the reason it is missing.
    json_subject(o, r == nullptr ? SubjectResults{} : *r, s.missing);
    o << (i + 1 < subjects.size() ? ",\n" : "\n");
  }
  o << "  },\n  \"wine\": ";
  json_subject(o, results.wine, "");
  o << ",\n  \"windows_exe_bytes\": ";
  if (results.exe_size >= 0) {
    o << results.exe_size << ",\n  \"windows_exe_dlls\": " << json_string(results.exe_dlls);
  } else {
    o << "null";
  }
  o << ",\n  \"ratios\": {";
  const SubjectResults* ours = find(results, "tolvenar");
  bool first = true;
  // Shares the first flag by reference to put commas between entries, not after the last. Called
  // for the row ratios and then the comparisons, which therefore form one list.
  const auto json_ratio = [&](const std::string& name, std::optional<double> ratio, double limit,
                              const char* what = "ratio") {
    o << (first ? "\n" : ",\n") << "    " << json_string(name) << ": ";
    first = false;
    if (ratio) {
      o << "{\"" << what << "\": " << *ratio << ", \"limit\": " << limit
        << ", \"met\": " << (limit <= 0 || *ratio <= limit ? "true" : "false") << "}";
    } else {
      o << "null";
    }
  };
  for (const Row& row : rows()) {
    for (const Ratio& q : row.ratios) {
      const SubjectResults* other = find(results, q.other);
      std::optional<double> ratio;
      if (ours != nullptr && other != nullptr && !(ours->*row.series).empty() &&
          !(other->*row.series).empty()) {
        // Takes the unscaled medians, as the text report does: the factor that turns KB into MB
        // would cancel out.
        ratio = (ours->*row.series).median() / (other->*row.series).median();
      }
      json_ratio(row.figure + " / " + q.name, ratio, q.limit);
    }
  }
  for (const Comparison& c : accessibility_comparisons()) {
    json_ratio(c.figure, compared(results, c), c.limit, c.megabytes_more ? "mb_more" : "ratio");
  }
  o << "\n  },\n  \"profile\": {";
  // Starts the commas afresh, as the flag was left false by the ratios.
  first = true;
  for (const auto& [key, p] : results.profile) {
    o << (first ? "\n" : ",\n") << "    " << json_string(key) << ": {\"stages_ms\": {";
    first = false;
    bool first_stage = true;
    // Follows the profile's own order of stages, not the merged one of the text report. Each name
    // listed must be in p.stages, since at() throws for an unknown key.
    for (const auto& name : p.stage_order) {
      o << (first_stage ? "" : ", ") << json_string(name) << ": ";
      first_stage = false;
      json_series(o, p.stages.at(name));
    }
    o << "}";
    for (const ProfileFigure& f : kProfileFigures) {
      o << ", " << json_string(f.json) << ": ";
      json_series(o, p.*f.series);
    }
    o << "}";
  }
  o << "\n  }\n}\n";
}

}  // namespace bench
