#include "data/block_reader.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "tests/support/temporary_folder.h"

namespace qvchart::data {
namespace {

using testing_support::TemporaryFolder;

// A 300-byte file, two records and 44 bytes of a third, no byte of it zero.
class BlockReaderTest : public testing::Test {
 protected:
  void SetUp() override {
    for (std::size_t i = 0; i < held_.size(); ++i) {
      held_[i] = static_cast<std::uint8_t>(i % 251 + 1);
    }
    testing_support::writeFile(path_, std::string(held_.begin(), held_.end()));
  }

  BlockReader opened(PastTheEnd rule) const {
    return BlockReader(::open(path_.c_str(), O_RDONLY | O_CLOEXEC), rule);
  }

  // The file's bytes from `offset`, `count` of them, zeros past its end
  // (the first `length` bytes).
  std::vector<std::uint8_t> held(std::size_t offset, std::size_t count,
                                 std::size_t length = 300) const {
    std::vector<std::uint8_t> bytes(count, 0);
    for (std::size_t i = 0; i < count && offset + i < length; ++i) {
      bytes[i] = held_[offset + i];
    }
    return bytes;
  }

  TemporaryFolder folder_;
  std::string path_ = folder_.file("LOCATION.DAT");
  std::vector<std::uint8_t> held_ = std::vector<std::uint8_t>(300);
};

TEST_F(BlockReaderTest, ReadsBlocksByItsRuleForTheBytesPastTheEnd) {
  struct Case {
    PastTheEnd rule;
    std::size_t offset;
    std::size_t count;
    bool cutShort;
  };
  // clang-format off
  const Case cases[] = {
      {PastTheEnd::zeros,   0,   128, false},
      {PastTheEnd::zeros,   172, 128, false},  // to the last byte
      {PastTheEnd::zeros,   256, 128, false},  // 44 bytes, then zeros
      {PastTheEnd::zeros,   384, 256, false},  // all past the end
      {PastTheEnd::failure, 128, 128, false},
      {PastTheEnd::failure, 172, 128, false},
      {PastTheEnd::failure, 256, 128, true},
      {PastTheEnd::failure, 300, 1,   true},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.rule == PastTheEnd::zeros ? "zeros" : "failure") << " "
                                    << c.offset << " +" << c.count);
    const BlockReader reader = opened(c.rule);
    std::vector<std::uint8_t> bytes(c.count, 0xEE);
    const BlockRead read = reader.read(static_cast<off_t>(c.offset), bytes);
    EXPECT_EQ(read.error, 0);
    EXPECT_EQ(read.cutShort, c.cutShort);
    EXPECT_EQ(read.succeeded(), !c.cutShort);
    if (!c.cutShort) {
      EXPECT_EQ(bytes, held(c.offset, c.count));
    }
  }
}

// A file shortened since it was opened reads as shortened.
TEST_F(BlockReaderTest, TellsTheLengthAndReadsTheBytesAsTheFileChanges) {
  const BlockReader reader = opened(PastTheEnd::zeros);
  EXPECT_EQ(reader.length(), 300);
  ASSERT_EQ(::truncate(path_.c_str(), 100), 0);
  EXPECT_EQ(reader.length(), 100);
  std::vector<std::uint8_t> bytes(128, 0xEE);
  ASSERT_TRUE(reader.read(0, bytes).succeeded());
  EXPECT_EQ(bytes, held(0, 128, 100));
}

TEST_F(BlockReaderTest, AReadThatFailsGivesItsErrorUnderEitherRule) {
  for (const PastTheEnd rule : {PastTheEnd::zeros, PastTheEnd::failure}) {
    const BlockReader reader(::open(folder_.path().c_str(), O_RDONLY | O_CLOEXEC), rule);
    std::vector<std::uint8_t> bytes(16);
    const BlockRead read = reader.read(0, bytes);
    EXPECT_EQ(read.error, EISDIR);
    EXPECT_FALSE(read.succeeded());
  }
}

}  // namespace
}  // namespace qvchart::data
