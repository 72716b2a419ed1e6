#include "lib/picture_file.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>

#include "qr/decode.h"

namespace qiro::host {
namespace {

namespace fs = std::filesystem;

class PictureFile : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("qiro-picture-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path write(const std::string& name, std::size_t size, char fill = 'x') {
    fs::path path = dir_ / name;
    std::ofstream(path, std::ios::binary) << std::string(size, fill);
    return path;
  }

  fs::path dir_;
  std::chrono::system_clock::time_point asked_ = std::chrono::system_clock::now();
};

TEST_F(PictureFile, ReadThenRemoved) {
  const fs::path path = write("shot.png", 1000, 'p');
  const SecureBytes bytes = takePictureFile(path, asked_);
  EXPECT_EQ(bytes.size(), 1000u);
  EXPECT_EQ(bytes.front(), 'p');
  EXPECT_FALSE(fs::exists(path));
}

TEST_F(PictureFile, ALargeFileIsReadOnlyPastTheLimit) {
  const fs::path path = write("big.png", kMaxImageFileBytes + 5000);
  EXPECT_EQ(takePictureFile(path, asked_).size(), kMaxImageFileBytes + 1);
  EXPECT_FALSE(fs::exists(path));
}

TEST_F(PictureFile, AFileOlderThanTheRequestIsReadButKept) {
  const fs::path path = write("old.png", 10);
  fs::last_write_time(path, fs::last_write_time(path) - std::chrono::hours(1));
  EXPECT_EQ(takePictureFile(path, asked_).size(), 10u);
  EXPECT_TRUE(fs::exists(path));
}

TEST_F(PictureFile, ALinkIsNeitherFollowedNorRemoved) {
  const fs::path target = write("target.png", 10);
  const fs::path link = dir_ / "link.png";
  fs::create_symlink(target, link);
  EXPECT_THROW((void)takePictureFile(link, asked_), std::runtime_error);
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_TRUE(fs::exists(target));
}

TEST_F(PictureFile, NotAFile) {
  EXPECT_THROW((void)takePictureFile(dir_, asked_), std::runtime_error);
  EXPECT_TRUE(fs::is_directory(dir_));
  EXPECT_THROW((void)takePictureFile(dir_ / "missing.png", asked_), std::runtime_error);
}

}  // namespace
}  // namespace qiro::host
