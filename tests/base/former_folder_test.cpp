#include "base/former_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/temp_folder.h"

namespace qiro {
namespace {

namespace fs = std::filesystem;

constexpr const char* kFormer = "app.example.old";
constexpr const char* kCurrent = "app.example.New";

std::string contentOf(const fs::path& file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class FormerFolder : public test::TempFolderTest {};

TEST_F(FormerFolder, MovesTheFormerFolderWithEverythingInIt) {
  fs::create_directory(root_ / kFormer);
  std::ofstream(root_ / kFormer / "store") << "vault";
  fs::create_directory(root_ / kFormer / "webview");
  ASSERT_TRUE(moveFormerFolder(root_, kFormer, kCurrent));
  EXPECT_FALSE(fs::exists(root_ / kFormer));
  EXPECT_EQ(contentOf(root_ / kCurrent / "store"), "vault");
  EXPECT_TRUE(fs::is_directory(root_ / kCurrent / "webview"));
  EXPECT_FALSE(moveFormerFolder(root_, kFormer, kCurrent))
      << "a second start finds nothing to move";
}

TEST_F(FormerFolder, LeavesEverythingAloneWhenThereIsNothingToTakeOver) {
  struct Case {
    const char* what;
    void (*make)(const fs::path& root);
  };
  const Case cases[] = {
      {"neither folder", [](const fs::path&) {}},
      {"only the current folder",
       [](const fs::path& root) { fs::create_directory(root / kCurrent); }},
      {"both folders: the current one is the vault in use",
       [](const fs::path& root) {
         fs::create_directory(root / kFormer);
         std::ofstream(root / kFormer / "store") << "old";
         fs::create_directory(root / kCurrent);
         std::ofstream(root / kCurrent / "store") << "new";
       }},
      {"the former name is a file",
       [](const fs::path& root) { std::ofstream(root / kFormer) << "x"; }},
      {"the former name is a link to a folder",
       [](const fs::path& root) {
         fs::create_directory(root / "elsewhere");
         fs::create_directory_symlink(root / "elsewhere", root / kFormer);
       }},
      {"the current name is a dangling link",
       [](const fs::path& root) {
         fs::create_directory(root / kFormer);
         fs::create_symlink(root / "nowhere", root / kCurrent);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(root_);
    fs::create_directory(root_);
    c.make(root_);
    const bool formerBefore = fs::exists(fs::symlink_status(root_ / kFormer));
    EXPECT_FALSE(moveFormerFolder(root_, kFormer, kCurrent));
    EXPECT_EQ(fs::exists(fs::symlink_status(root_ / kFormer)), formerBefore);
    if (fs::exists(root_ / kCurrent / "store")) {
      EXPECT_EQ(contentOf(root_ / kCurrent / "store"), "new");
    }
  }
}

TEST_F(FormerFolder, MovesNothingUnderAMissingParent) {
  EXPECT_FALSE(moveFormerFolder(root_ / "missing", kFormer, kCurrent));
  EXPECT_FALSE(moveFormerFolder(fs::path(), kFormer, kCurrent));
}

}  // namespace
}  // namespace qiro
