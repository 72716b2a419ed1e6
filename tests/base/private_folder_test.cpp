#include "base/private_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "base/identity.h"
#include "tests/support/temp_folder.h"

namespace qiro {
namespace {

namespace fs = std::filesystem;

class PrivateFolder : public test::TempFolderTest {
 protected:
  static unsigned mode(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
    return st.st_mode & 07777;
  }
};

TEST_F(PrivateFolder, CreatesTheFolderAndMissingParentsForTheUserOnly) {
  const fs::path dir = root_ / "share" / std::string(kApplicationId);
  ASSERT_TRUE(makePrivateFolder(dir, ExistingFolder::tighten));
  EXPECT_EQ(mode(dir), 0700u);
  EXPECT_EQ(mode(dir.parent_path()), 0700u);
  EXPECT_TRUE(makePrivateFolder(dir, ExistingFolder::tighten))
      << "an existing private folder is fine";
}

TEST_F(PrivateFolder, TightensAnExistingWiderFolderAndKeepsItsContent) {
  const fs::path dir = root_ / std::string(kApplicationId);
  ASSERT_EQ(::mkdir(dir.c_str(), 0755), 0);
  ASSERT_EQ(::chmod(dir.c_str(), 0775), 0);
  std::ofstream(dir / "norvo-auth-v1.sqlite3") << "kept";
  ASSERT_TRUE(makePrivateFolder(dir, ExistingFolder::tighten));
  EXPECT_EQ(mode(dir), 0700u);
  EXPECT_TRUE(fs::exists(dir / "norvo-auth-v1.sqlite3"));
}

TEST_F(PrivateFolder, LeavesLinksAndFilesAlone) {
  const fs::path target = root_ / "elsewhere";
  ASSERT_EQ(::mkdir(target.c_str(), 0755), 0);
  const fs::path link = root_ / "linked";
  fs::create_directory_symlink(target, link);
  EXPECT_FALSE(makePrivateFolder(link, ExistingFolder::tighten));
  EXPECT_EQ(mode(target), 0755u);

  const fs::path file = root_ / "file";
  std::ofstream(file) << "x";
  ASSERT_EQ(::chmod(file.c_str(), 0644), 0);
  EXPECT_FALSE(makePrivateFolder(file, ExistingFolder::tighten));
  EXPECT_EQ(mode(file), 0644u);
  EXPECT_FALSE(makePrivateFolder(file / "below", ExistingFolder::tighten));
  EXPECT_FALSE(makePrivateFolder({}, ExistingFolder::tighten));
}

TEST_F(PrivateFolder, KeepsAnExistingFolderAndItsParentsAsTheyAre) {
  // The user's Downloads folder: used as it is, also through a link; only what is missing is
  // made, privately.
  const fs::path target = root_ / "elsewhere";
  ASSERT_EQ(::mkdir(target.c_str(), 0755), 0);
  const fs::path link = root_ / "Downloads";
  fs::create_directory_symlink(target, link);
  EXPECT_TRUE(makePrivateFolder(link));
  EXPECT_EQ(mode(target), 0755u);

  ASSERT_EQ(::chmod(root_.c_str(), 0755), 0);
  const fs::path below = root_ / "new" / "folder";
  EXPECT_TRUE(makePrivateFolder(below, ExistingFolder::tighten));
  EXPECT_EQ(mode(below), 0700u);
  EXPECT_EQ(mode(below.parent_path()), 0700u);
  EXPECT_EQ(mode(root_), 0755u) << "an existing parent keeps its rights";

  const fs::path file = root_ / "file";
  std::ofstream(file) << "x";
  EXPECT_FALSE(makePrivateFolder(file / "below"));
  EXPECT_FALSE(makePrivateFolder({}));
}

}  // namespace
}  // namespace qiro
