// The program as a blind person meets it: the screen reader Orca on the session's
// accessibility bus, its speech read from its debug log. The window's opening, Tab and
// Shift+Tab through the buttons, Space on NFO and the credits read by flat review are all
// spoken.
#include <gtest/gtest.h>

#include "accessibility_bus.h"
#include "form1_screen.h"
#include "input.h"
#include "launcher.h"
#include "wait.h"
#include "x_session.h"
#include "x_window.h"

#include <signal.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace tolvenar::testing {
namespace {

// Orca starts slowly: it loads its scripts and its settings before it says a word.
constexpr auto kReaderStart = std::chrono::milliseconds(40000);

// Where the log holds an utterance, and where Orca ends its handling of an event or a key
// (each release words the rest of that line its own way).
constexpr std::string_view kMark = "SPEECH OUTPUT: '";
constexpr std::string_view kHandled = "\n^^^^^ ";

// What Orca's debug log says it spoke, in order: each "SPEECH OUTPUT: '...'" entry, whose
// text may run over several lines of the log.
std::vector<std::string> spoken(const std::string& log) {
  std::vector<std::string> said;
  for (std::size_t at = log.find(kMark); at != std::string::npos; at = log.find(kMark, at)) {
    at += kMark.size();
    // The text ends where the quote is followed by the entry's settings.
    std::size_t end = at;
    while (end < log.size() && !(log[end] == '\'' && end + 1 < log.size() &&
                                 (log[end + 1] == '{' || log[end + 1] == '[' ||
                                  log[end + 1] == ' ' || log[end + 1] == '\n'))) {
      ++end;
    }
    // A line break in the text goes on in the log under an indent: neither is said.
    std::string text = log.substr(at, end - at);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\n')) {
      text.pop_back();
    }
    said.push_back(text);
    at = end;
  }
  return said;
}

// One utterance as either release of Orca says it: Debian 12's says "UP push button." and
// "Tolvenar frame.", Debian 13's "UP button." and "Tolvenar frame"; the words that matter are
// the same.
std::string in_common_words(std::string text) {
  if (!text.empty() && text.back() == '.') {
    text.pop_back();
  }
  constexpr std::string_view kPush = "push button";
  if (const std::size_t at = text.find(kPush); at != std::string::npos) {
    text.replace(at, kPush.size(), "button");
  }
  return text;
}

// The words before Orca's command that give it a process namespace of its own, in which
// its check for another Orca of this user (by the process name, in /proc) finds none, and
// no Orca the user runs meanwhile is found, stopped or spoken over; nothing when this machine
// lets no namespace be made (Orca then runs beside the user's processes).
// The first way that works here: as root, or as a user through a user namespace that keeps
// the user's own id (the session's bus and X server check it), or as root in a chroot, whose
// "/" is no mount point, by making the old /proc private before a new one goes over it.
std::vector<std::string> own_process_namespace() {
  const std::vector<std::string> shared = {"unshare", "--pid", "--fork", "--kill-child"};
  const std::vector<std::vector<std::string>> ways = {
      {"--mount-proc"},
      {"--user", "--map-current-user", "--mount-proc"},
      {"--mount", "--propagation", "unchanged", "sh", "-c",
       "mount --make-private /proc && mount -t proc proc /proc && exec \"$@\"", "sh"},
  };
  for (const std::vector<std::string>& way : ways) {
    std::vector<std::string> prefix = shared;
    prefix.insert(prefix.end(), way.begin(), way.end());
    std::vector<std::string> probe = prefix;
    probe.emplace_back("true");
    try {
      run_command(SpawnOptions(probe));
      return prefix;
    } catch (const std::runtime_error&) {
      continue;  // not allowed here: the next way
    }
  }
  return {};
}

std::string read_all(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Orca with a home, settings and a debug log of its own, on the accessibility bus the root
// window of `session` names, speaking to a speech server of its own whose one voice is the
// dummy output: no sound card is needed. Its settings make the log written line by line and
// leave braille out: there is no display for it.
class Orca {
 public:
  explicit Orca(const XSession& session, const AccessibilityBus& bus) {
    std::string folder = "/tmp/tolvenar-orca-XXXXXX";
    if (mkdtemp(folder.data()) == nullptr) {
      throw std::runtime_error("cannot create a folder for the screen reader");
    }
    home_ = folder;
    std::filesystem::create_directories(home_ + "/settings");
    std::filesystem::create_directories(home_ + "/speech");
    // libao's null device takes its sound: the server gives up on a voice whose sound
    // finds no device, and this machine has none.
    std::ofstream(home_ + "/speech/speechd.conf") << "AddModule \"dummy\" \"sd_dummy\" \"\"\n"
                                                     "DefaultModule dummy\n"
                                                     "AudioOutputMethod \"libao\"\n";
    const std::string speech_socket = home_ + "/speech/socket";
    SpawnOptions server(
        {"speech-dispatcher", "--run-single", "--timeout", "0", "--communication-method",
         "unix_socket", "--socket-path", speech_socket, "--config-dir", home_ + "/speech",
         "--log-dir", home_ + "/speech", "--pid-file", home_ + "/speech/pid"},
        session.environment());
    speech_.emplace(server);
    if (!wait_until(std::chrono::milliseconds(10000),
                    [&] { return std::filesystem::exists(speech_socket); })) {
      throw std::runtime_error("the speech server never opened its socket: " +
                               speech_->stderr_text());
    }
    std::ofstream(home_ + "/settings/orca-customizations.py")
        << "import orca.debug\n"
           "import orca.settings\n"
           "orca.settings.enableBraille = False\n"
           "if orca.debug.debugFile is not None:\n"
           "    orca.debug.debugFile.reconfigure(line_buffering=True)\n";
    log_ = home_ + "/orca.log";
    Environment env = session.environment();
    env.emplace_back("HOME", home_);
    env.emplace_back("XDG_RUNTIME_DIR", bus.runtime_folder());
    // No session bus of its own: the accessibility bus is found on the root window.
    env.emplace_back("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + home_ + "/no-session-bus");
    env.emplace_back("SPEECHD_ADDRESS", "unix_socket:" + speech_socket);
    std::vector<std::string> command = own_process_namespace();
    in_namespace_ = !command.empty();
    if (!in_namespace_) {
      // Beside the user's processes (a chroot, or user namespaces refused), Orca's check for
      // another Orca asks `pgrep` by the name on its PATH: one of its own that finds none.
      std::filesystem::create_directories(home_ + "/bin");
      std::ofstream(home_ + "/bin/pgrep") << "#!/bin/sh\nexit 1\n";
      std::filesystem::permissions(home_ + "/bin/pgrep", std::filesystem::perms::owner_all);
      const char* path = getenv("PATH");
      env.emplace_back("PATH", home_ + "/bin:" + (path != nullptr ? path : "/usr/bin:/bin"));
    }
    command.insert(command.end(), {"orca", "-u", home_ + "/settings", "--debug-file=" + log_});
    SpawnOptions spawn(command, env);
    spawn.unset_env = {"AT_SPI_BUS_ADDRESS"};
    process_.emplace(spawn);
  }
  Orca(const Orca&) = delete;
  Orca& operator=(const Orca&) = delete;
  ~Orca() {
    if (process_) {
      if (in_namespace_) {
        // The namespace's first process is Orca, a child of `unshare`, which does not pass
        // SIGTERM on: Orca is asked to end, and with it ends everything in its namespace.
        for (const pid_t child : children_of(process_->pid())) {
          kill(child, SIGTERM);
        }
        process_->wait_exit(std::chrono::milliseconds(2000));
      } else {
        for (const pid_t child : children_of(process_->pid())) {
          end_child(child);
        }
      }
      process_->stop();
    }
    if (speech_) {
      speech_->stop();
    }
    std::error_code ignored;
    // Orca's whole log, kept where the person running the test asks for it.
    if (const char* keep = getenv("TOLVENAR_KEEP_ORCA_LOG"); keep != nullptr && *keep != '\0') {
      std::filesystem::copy_file(log_, keep, std::filesystem::copy_options::overwrite_existing,
                                 ignored);
    }
    std::filesystem::remove_all(home_, ignored);
  }

  std::vector<std::string> said() const { return spoken(read_all(log_)); }

  // Waits until Orca says it is on, or has ended; false when it is not on, with what Orca
  // printed and the end of its log in `why`.
  bool started(std::string& why) {
    if (wait_until(kReaderStart, [&] { return says("Screen reader on.", 0, {}) || !running(); }) &&
        says("Screen reader on.", 0, {})) {
      return true;
    }
    const std::string log = read_all(log_);
    constexpr std::size_t kLogTail = 2000;
    why = std::string(running() ? "Orca did not say it was on" : "Orca ended");
    if (!in_namespace_) {
      why +=
          " (beside this user's other processes, its check for another Orca answered by a"
          " pgrep of the test's: no namespace could be made here)";
    }
    why += "; it printed: [" + process_->stdout_text() + process_->stderr_text() +
           "]; the end of its log: [" +
           log.substr(log.size() > kLogTail ? log.size() - kLogTail : 0) + "]";
    return false;
  }

  // Waits until Orca has said `text` (the whole of one utterance) after the
  // first `from` utterances; returns the index after it, or nothing.
  std::optional<std::size_t> says(const std::string& text, std::size_t from,
                                  std::chrono::milliseconds timeout) const {
    std::optional<std::size_t> found;
    wait_until(timeout, [&] {
      const std::vector<std::string> all = said();
      for (std::size_t i = from; i < all.size(); ++i) {
        if (in_common_words(all[i]) == in_common_words(text)) {
          found = i + 1;
          return true;
        }
      }
      return false;
    });
    return found;
  }

  // The same for an utterance that holds `part`, in either release's words.
  std::optional<std::size_t> says_part(const std::string& part, std::size_t from,
                                       std::chrono::milliseconds timeout) const {
    std::optional<std::size_t> found;
    const std::string wanted = in_common_words(part);
    wait_until(timeout, [&] {
      const std::vector<std::string> all = said();
      for (std::size_t i = from; i < all.size(); ++i) {
        if (in_common_words(all[i]).find(wanted) != std::string::npos) {
          found = i + 1;
          return true;
        }
      }
      return false;
    });
    return found;
  }

  // Waits until Orca has ended the handling in which it said the utterance before `after` (an
  // index says() returned). A person hears an utterance out before the next key, and by then
  // Orca has also noted what the focused object holds, to tell later news from it; its voice
  // here says everything at once, and a key pressed at once would change what it notes.
  bool finished_saying(std::size_t after, std::chrono::milliseconds timeout) const {
    return wait_until(timeout, [&] {
      const std::string log = read_all(log_);
      std::size_t at = log.find(kMark);
      for (std::size_t n = 1; n < after && at != std::string::npos; ++n) {
        at = log.find(kMark, at + kMark.size());
      }
      return at != std::string::npos && log.find(kHandled, at) != std::string::npos;
    });
  }

  // Debian 13's Orca keeps what it made of an object's description for two seconds: a
  // where-am-I asked within them repeats the description the focused button had when the
  // focus came to it, not the one it has now. A person asks after a pause; this waits until
  // Orca logs that it has let go of what it kept, which it does every two seconds from its
  // start. Debian 12's keeps nothing and logs no such line: it is given the same pause.
  void pause_until_it_forgets() const {
    constexpr std::string_view kLetGo = "GENERATOR: Clearing cache.";
    constexpr auto kPeriodAndMore = std::chrono::milliseconds(3000);
    const std::size_t from = read_all(log_).size();
    wait_until(kPeriodAndMore,
               [&] { return read_all(log_).find(kLetGo, from) != std::string::npos; });
  }

  std::string transcript() const {
    std::string all;
    for (const std::string& line : said()) {
      all += "[" + line + "] ";
    }
    return all;
  }

  bool running() { return process_->running(); }

 private:
  std::string home_;
  std::string log_;
  std::optional<ChildProcess> speech_;  // started first, ended last
  std::optional<ChildProcess> process_;
  bool in_namespace_ = false;
};

// Orca and the program on one session's bus, the window open and announced as a person meets
// it: its title, then the button that has the focus.
class WithOrca : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    ASSERT_TRUE(orca_.started(why)) << why;
    program_.emplace(program_on_bus(session_, bus_, e2e_options().program));
    window_ = find_window_by_title(session_.display(), "Tolvenar", kStartTimeout);
    ASSERT_TRUE(window_) << program_->stderr_text();
    opened_ = orca_.says("Tolvenar frame.", 0, kStartTimeout);
    ASSERT_TRUE(opened_) << orca_.transcript();
    opened_ = orca_.says("UP push button.", *opened_, kActionTimeout);
    ASSERT_TRUE(opened_) << orca_.transcript();
  }

  // The program still runs after all the reader did, and closes as asked, silently.
  void expect_a_clean_close() {
    EXPECT_TRUE(program_->running());
    request_close(session_.display(), *window_);
    const std::optional<ExitStatus> status = program_->wait_exit(kStartTimeout);
    ASSERT_TRUE(status);
    EXPECT_TRUE(status->success()) << status->describe();
    EXPECT_EQ(program_->stderr_text(), "");
  }

  XSession session_{96};
  AccessibilityBus bus_{session_};
  Orca orca_{session_, bus_};
  std::optional<ChildProcess> program_;  // ended first
  std::optional<Window> window_;
  std::optional<std::size_t> opened_;  // the transcript's place after the opening
};

TEST_F(WithOrca, TheWindowItsButtonsAndTheCreditsAreSpoken) {
  XSession& session = session_;
  Orca& orca = orca_;
  const std::optional<Window>& window = window_;
  std::optional<std::size_t> at = opened_;

  // Through the buttons in their order, and back.
  struct Step {
    const char* key;
    const char* spoken;
  };
  for (const Step& step :
       {Step{"Tab", "DOWN push button."}, Step{"Tab", "NFO push button."},
        Step{"shift+Tab", "DOWN push button."}, Step{"Tab", "NFO push button."}}) {
    SCOPED_TRACE(step.key);
    press_keys(session, {step.key});
    at = orca.says(step.spoken, *at, kActionTimeout);
    ASSERT_TRUE(at) << orca.transcript();
  }

  // Space on NFO: heard, and the credits come in place of the chart.
  press_keys(session, {"space"});
  at = orca.says("space", *at, kActionTimeout);
  ASSERT_TRUE(at) << orca.transcript();
  Form1Screen screen(session, 96);
  screen.attach(*window);
  ASSERT_EQ(screen.step("Command3"), "");
  ASSERT_EQ(screen.wait_for_view(), "");

  // Flat review from the top of the window, line after line: the credits' lines in the
  // order they are drawn.
  press_keys(session, {"Insert+KP_Home"});
  for (int line = 0; line < 12; ++line) {
    press_keys(session, {"KP_Prior"});
  }
  const std::vector<std::string> credits = {
      "Port Halvern - tolvenar",
      "This chart was created by the web site maps.example.org and I just",
      "publish it for all.",
      "Program by Kellan Software -=Mira Kellan alias Tolvo=-",
      "mira.kellan@example.org or tolvo@example.com",
  };
  std::size_t next = 0;
  wait_until(kActionTimeout * 2, [&] {
    const std::vector<std::string> all = orca.said();
    next = 0;
    for (std::size_t i = *at; i < all.size() && next < credits.size(); ++i) {
      if (all[i].find(credits[next]) != std::string::npos) {
        ++next;
      }
    }
    return next == credits.size();
  });
  EXPECT_EQ(next, credits.size()) << "read up to line " << next << ": " << orca.transcript();

  // What was said, one utterance a line, for the person reading the test's output.
  for (const std::string& line : orca.said()) {
    std::cout << "Orca said: " << line << "\n";
  }

  expect_a_clean_close();
}

// What a click changes is heard at once, on the button pressed, without flat review: the
// credits when they come, the chart when it returns, and after each step where it stands.
// And the chart's own description, what a sighted person sees on it, is read where it is.
TEST_F(WithOrca, WhatEachClickChangesIsHeard) {
  XSession& session = session_;
  Orca& orca = orca_;
  const std::optional<Window>& window = window_;
  std::optional<std::size_t> at = opened_;
  Form1Screen screen(session, 96);
  screen.attach(*window);

  // Each step: the keys, the button they click (if any), and what must be heard after them,
  // in order. The chart's picture is 711 rows; the window shows 391 of them, the picture's
  // first at row 9 of the window at start.
  const std::string chart = "Road chart of Port Halvern, ";
  struct Step {
    std::vector<std::string> keys;
    const char* clicks;
    std::vector<std::string> heard;
    bool after_a_pause = false;  // pressed as a person would, not at once
  };
  std::vector<Step> steps = {
      {{"Tab", "Tab"}, nullptr, {"NFO push button."}},
      {{"space"}, "Command3", {"space", "Port Halvern - tolvenar"}},
      {{"space"}, "Command3", {"space", chart + "rows 1 to 382 of 711 in view"}},
      // Flat review from the top: UP, then the chart, presented whole with its description.
      {{"Insert+KP_Home", "KP_Prior", "Insert+KP_Begin"},
       nullptr,
       {"A legend of five kinds of shop by colour: body shop dark green, car lot teal, car "
        "specialties shop olive, graphics shop maroon, performance shop blue. A credit in the "
        "top right corner, an address along the right edge. Rows 1 to 382 of 711 in view."}},
      {{"shift+Tab"}, nullptr, {"DOWN push button."}},
      {{"space"}, "Command2", {chart + "rows 1 to 375 of 711 in view"}},
      {{"space"}, "Command2", {chart + "rows 1 to 369 of 711 in view"}},
      {{"space"}, "Command2", {chart + "rows 1 to 362 of 711 in view"}},
      {{"shift+Tab"}, nullptr, {"UP push button."}},
      {{"space"}, "Command1", {chart + "rows 1 to 369 of 711 in view"}},
  };
  // UP until the chart has left the window: from the top at 320 twips, 111 more steps put
  // the picture's last row above the window's first. Pressed this fast, Orca cuts the news of
  // one step short with the next, so only the last is sure to be heard whole.
  Step up_and_out{{}, nullptr, {}};
  for (int i = 0; i < 111; ++i) {
    up_and_out.keys.emplace_back("space");
  }
  up_and_out.heard.push_back(chart + "out of the window, above it");
  steps.push_back(up_and_out);
  // Where am I: the button, and where the chart stands.
  steps.push_back({{"KP_Enter"}, nullptr, {"out of the window, above it"}, true});

  for (const Step& step : steps) {
    SCOPED_TRACE(step.keys.front() + " x" + std::to_string(step.keys.size()));
    if (step.after_a_pause) {
      orca.pause_until_it_forgets();
    }
    press_keys(session, step.keys);
    for (const std::string& part : step.heard) {
      at = orca.says_part(part, *at, kActionTimeout * 4);
      ASSERT_TRUE(at) << "not heard: " << part << "\n" << orca.transcript();
    }
    ASSERT_TRUE(orca.finished_saying(*at, kActionTimeout)) << orca.transcript();
    if (step.clicks != nullptr) {
      ASSERT_EQ(screen.step(step.clicks), "");
      ASSERT_EQ(screen.wait_for_view(), "");
    }
  }
  const std::vector<std::string> all = orca.said();
  for (const std::string& line : all) {
    std::cout << "Orca said: " << line << "\n";
  }
  // Once each: a second telling of the same change would be heard twice.
  EXPECT_EQ(std::count_if(all.begin(), all.end(),
                          [](const std::string& line) {
                            return line.find("Port Halvern - tolvenar") != std::string::npos;
                          }),
            1);

  expect_a_clean_close();
}

}  // namespace
}  // namespace tolvenar::testing
