// The Debian package unpacked into a scratch root with dpkg-deb, as dpkg would lay it out but
// without installing it: the program in that root's usr/bin starts and shows its window.
#include "launcher.h"
#include "wait.h"
#include "x_session.h"
#include "x_window.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace tolvenar::testing {
namespace {

namespace fs = std::filesystem;

// The one package the build check wrote.
fs::path the_package() {
  // Stays empty when there is no package, which the test checks for. With several, the expectation
  // fails but the loop goes on and the last one listed is returned.
  fs::path found;
  for (const auto& entry : fs::directory_iterator(TOLVENAR_PACKAGE_DIR)) {
    if (entry.path().extension() != ".deb") continue;
    EXPECT_TRUE(found.empty()) << "more than one package in " << TOLVENAR_PACKAGE_DIR;
    found = entry.path();
  }
  return found;
}

// Owns the scratch folder for its lifetime. The process id in the name keeps test processes
// running side by side apart.
class UnpackedRoot {
 public:
  explicit UnpackedRoot(const fs::path& deb)
      : dir_(fs::temp_directory_path() / ("tolvenar-unpacked-" + std::to_string(::getpid()))) {
    // Files left under a reused process id could otherwise pass for the package's own.
    fs::remove_all(dir_);
    const std::string command = "dpkg-deb -x '" + deb.string() + "' '" + dir_.string() + "'";
    // Kept as a flag, for the test to assert on before it uses the folder.
    unpacked_ = std::system(command.c_str()) == 0;
  }
  ~UnpackedRoot() {
    std::error_code ignored;
    // The error_code form does not throw on a file system error, which matters in a destructor.
    fs::remove_all(dir_, ignored);
  }
  UnpackedRoot(const UnpackedRoot&) = delete;
  UnpackedRoot& operator=(const UnpackedRoot&) = delete;

  bool unpacked() const { return unpacked_; }
  fs::path operator/(const std::string& path) const { return dir_ / path; }

 private:
  fs::path dir_;
  bool unpacked_ = false;
};

TEST(UnpackedPackage, ProgramFromItsOwnUsrBinShowsItsWindow) {
  const fs::path deb = the_package();
  ASSERT_FALSE(deb.empty()) << "no package in " << TOLVENAR_PACKAGE_DIR;
  const UnpackedRoot root(deb);
  ASSERT_TRUE(root.unpacked());
  const fs::path program_path = root / "usr/bin/tolvenar";
  ASSERT_TRUE(fs::is_regular_file(program_path));

  // Declared after `root`, so the session and the program are destroyed before the unpacked files
  // are removed.
  XSession session;
  NativeLauncher launcher(program_path.string());
  Program program = launcher.start(session, session.dpi());
  const std::optional<Window> window =
      find_window_by_title(session.display(), "Tolvenar", kStartTimeout);
  ASSERT_TRUE(window) << "no window; the program said: " << program.stderr_text();
  const WindowSize size = client_size(session.display(), *window);
  EXPECT_GT(size.width, 0);
  EXPECT_GT(size.height, 0);
  // A program may show its window and then end, so this is checked last.
  EXPECT_TRUE(program.running());
}

}  // namespace
}  // namespace tolvenar::testing
