// The committed picture files against what the program embeds, against a decoder we did not
// write (ImageMagick), and against a fresh run of their generators.
#include "builtin.h"
#include "decoders.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace tolvenar {
namespace {

namespace fs = std::filesystem;

// Literals, so that nothing here can throw before main().
constexpr const char* kSource = TOLVENAR_SOURCE_DIR;
constexpr const char* kChart = TOLVENAR_SOURCE_DIR "/resources/chart.bmp";
constexpr const char* kIcon = TOLVENAR_SOURCE_DIR "/resources/tolvenar.ico";
constexpr const char* kThemeIcons = TOLVENAR_SOURCE_DIR "/resources/hicolor";

std::vector<std::uint8_t> read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool same(std::span<const std::uint8_t> a, const std::vector<std::uint8_t>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

// A scratch directory of this process, removed at the end of the test.
class Scratch {
 public:
  Scratch()
      : dir_(fs::temp_directory_path() / ("tolvenar-resources-" + std::to_string(::getpid()))) {
    fs::create_directories(dir_);
  }
  ~Scratch() {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }
  fs::path operator/(const std::string& name) const { return dir_ / name; }

 private:
  fs::path dir_;
};

int run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()); }

bool have_convert() { return run("command -v convert") == 0; }

TEST(ResourceFiles, ProgramEmbedsTheCommittedFiles) {
  EXPECT_TRUE(same(builtin::chart_bmp(), read_file(kChart)));
  EXPECT_TRUE(same(builtin::program_icon_ico(), read_file(kIcon)));
}

// ImageMagick's reading as raw RGBA, 8 bits a channel, top row first.
std::vector<std::uint8_t> imagemagick_rgba(const std::string& source, const Scratch& scratch) {
  const fs::path out = scratch / "decoded.rgba";
  fs::remove(out);
  EXPECT_EQ(run("convert '" + source + "' -depth 8 'RGBA:" + out.string() + "'"), 0) << source;
  return read_file(out);
}

TEST(ResourceFiles, ImageMagickDecodesTheChartToTheSamePixels) {
  if (!have_convert()) GTEST_SKIP() << "ImageMagick's convert is not installed";
  const Scratch scratch;
  const auto ours = decode_bmp(builtin::chart_bmp());
  ASSERT_TRUE(ours.ok()) << ours.error();
  const std::vector<std::uint8_t> theirs = imagemagick_rgba(std::string("BMP:") + kChart, scratch);
  ASSERT_EQ(theirs.size(), 644U * 711U * 4U);
  EXPECT_TRUE(ours.value().rgba == theirs);
}

TEST(ResourceFiles, ImageMagickDecodesEachIconImageToTheSamePixels) {
  if (!have_convert()) GTEST_SKIP() << "ImageMagick's convert is not installed";
  const Scratch scratch;
  const auto ours = decode_ico(builtin::program_icon_ico());
  ASSERT_TRUE(ours.ok()) << ours.error();
  ASSERT_EQ(ours.value().size(), 3U);
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(testing::Message() << "image " << i);
    const RgbaImage& img = ours.value()[i];
    const std::vector<std::uint8_t> theirs =
        imagemagick_rgba(std::string("ICO:") + kIcon + "[" + std::to_string(i) + "]", scratch);
    ASSERT_EQ(theirs.size(), img.rgba.size());
    int transparent = 0;
    for (std::size_t p = 0; p < theirs.size(); p += 4) {
      EXPECT_EQ(img.rgba[p + 3], theirs[p + 3]) << "alpha of pixel " << p / 4;
      if (theirs[p + 3] == 0) {
        ++transparent;
        continue;  // colour under a transparent pixel is nobody's business
      }
      for (std::size_t c = 0; c < 3; ++c) {
        EXPECT_EQ(img.rgba[p + c], theirs[p + c]) << "channel " << c << " of pixel " << p / 4;
      }
    }
    EXPECT_GT(transparent, 0);
  }
}

#ifdef TOLVENAR_ASSET_TOOLS_DIR
// The regular files below `dir`, relative to it, sorted.
std::vector<fs::path> files_under(const fs::path& dir) {
  std::vector<fs::path> files;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    if (entry.is_regular_file()) files.push_back(fs::relative(entry.path(), dir));
  }
  std::sort(files.begin(), files.end());
  return files;
}

// Every file the generators write, relative to their output folder.
std::vector<fs::path> generated_files(const fs::path& out) {
  std::vector<fs::path> files = {"chart.bmp", "tolvenar.ico", "drawing-libraries.txt"};
  for (const fs::path& png : files_under(out / "hicolor")) files.push_back("hicolor" / png);
  return files;
}

// The lines of `theirs` ("name version") that `ours` does not have, each with ours beside it.
std::string version_differences(const fs::path& ours, const fs::path& theirs) {
  std::map<std::string, std::string> here;
  std::ifstream ours_in(ours);
  for (std::string name, version; ours_in >> name >> version;) here[name] = version;
  std::string differences;
  std::ifstream theirs_in(theirs);
  for (std::string name, version; theirs_in >> name >> version;) {
    if (here[name] == version) continue;
    differences += (differences.empty() ? "" : ", ") + name + " " + version + " (here " +
                   (here[name].empty() ? "none" : here[name]) + ")";
  }
  return differences;
}
#endif

// What `make assets` runs, twice, into scratch directories: the generators are built (once,
// in this build tree) and must write the same bytes both times, and, where the drawing
// libraries are the versions that drew the committed files, those files byte for byte.
TEST(ResourceFiles, GeneratorsMakeTheCommittedFilesEveryTime) {
#ifndef TOLVENAR_ASSET_TOOLS_DIR
  GTEST_SKIP() << "cairo was not found when this build was configured";
#else
  const Scratch scratch;
  for (const char* run_dir : {"first", "second"}) {
    SCOPED_TRACE(run_dir);
    ASSERT_EQ(run("ASSET_TOOLS_BUILD_DIR='" TOLVENAR_ASSET_TOOLS_DIR "' '" +
                  (fs::path(kSource) / "scripts/make-assets").string() + "' '" +
                  (scratch / run_dir).string() + "'"),
              0);
  }
  const fs::path first = scratch / "first";
  const std::vector<fs::path> files = generated_files(first);
  EXPECT_EQ(generated_files(scratch / "second"), files);
  for (const fs::path& file : files) {
    EXPECT_TRUE(read_file(first / file) == read_file(scratch / "second" / file))
        << file << " differs from one run to the next";
  }

  const fs::path committed = fs::path(kSource) / "resources";
  const std::string differences =
      version_differences(first / "drawing-libraries.txt", committed / "drawing-libraries.txt");
  if (!differences.empty()) {
    GTEST_SKIP() << "not compared with the committed files, which were drawn by " << differences;
  }
  EXPECT_EQ(files_under(first / "hicolor"), files_under(kThemeIcons));
  for (const fs::path& file : files) {
    EXPECT_TRUE(read_file(first / file) == read_file(committed / file))
        << file << " differs from the committed one";
  }
#endif
}

}  // namespace
}  // namespace tolvenar
