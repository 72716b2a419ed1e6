#include "transfer/import_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "base/regular_file.h"
#include "tests/support/user_error_message.h"
#include "transfer/import.h"
#include "transfer/import_text.h"

namespace qiro {
namespace {

class ImportFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "qiro-import-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::filesystem::path write(const std::string& name, const std::string& bytes) {
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
    return dir_ / name;
  }
  std::filesystem::path dir_;
};

TEST_F(ImportFileTest, ReadsARegularFileUpToTheImportLimitAsUtf8OrABinaryBackupAsItIs) {
  EXPECT_EQ(readImportFile(write("ok.txt",
                                 "a\xff"
                                 "b")),
            "a\xEF\xBF\xBD"
            "b");
  // A binary encrypted backup is kept byte for byte, its ending white space too.
  const std::string backup =
      std::string("AUTHENTICATORPRO\xff\x00\xfe ", 20) + std::string(60, '\x80') + " \n";
  const WipingString read = readImportFile(write("backup.authpro", backup));
  EXPECT_EQ(std::string(read.data(), read.size()), backup);
  EXPECT_EQ(readImportFile(write("exact.txt", std::string(kMaxImportLength, ' '))).size(),
            kMaxImportLength);
  const auto big = write("big.txt", std::string(kMaxImportLength + 1, ' '));
  EXPECT_EQ(test::messageOf([&] { (void)readImportFile(big); }), "Import exceeds 5 MB");
  EXPECT_EQ(test::messageOf([&] { (void)readImportFile(dir_); }), "Import is not a regular file");
  const auto fifo = dir_ / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(test::messageOf([&] { (void)readImportFile(fifo); }), "Import is not a regular file");
  try {
    (void)readImportFile(dir_ / "missing");
    ADD_FAILURE() << "a missing file was read";
  } catch (const FileReadError& e) {
    EXPECT_EQ(e.kind(), FileReadError::Kind::CannotOpen);
    EXPECT_EQ(e.error(), ENOENT);
  }
}

TEST(ImportTextTest, PreviewLinesAsTheImportViewShowsThem) {
  ImportPreview preview;
  preview.duplicates = 1;
  preview.accounts = {{"", "ada", EntryType::Steam}, {"Bank", "", EntryType::Hotp}};
  EXPECT_EQ(previewSummary(preview), "2 accounts ready · 1 duplicates skipped");
  EXPECT_EQ(previewLine(preview.accounts[0]), "Account ada · STEAM");
  EXPECT_EQ(previewLine(preview.accounts[1]), "Bank  · HOTP");
}

}  // namespace
}  // namespace qiro
