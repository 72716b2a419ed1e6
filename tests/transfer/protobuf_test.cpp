#include "transfer/protobuf.h"

#include <gtest/gtest.h>

#include <string>

namespace qiro {
namespace {

TEST(ReadProtoFields, KeepsVarintAndLengthFieldsAndSkipsFixedOnes) {
  // 1: varint 150; 2: "hi"; 3: fixed64; 4: fixed32; 5: varint 1
  const std::string message(
      "\x08\x96\x01\x12\x02hi\x19"
      "12345678"
      "\x25"
      "1234"
      "\x28\x01");
  const auto fields = readProtoFields(message);
  ASSERT_TRUE(fields);
  ASSERT_EQ(fields->size(), 3U);
  EXPECT_EQ((*fields)[0].number, 1);
  EXPECT_EQ((*fields)[0].wireType, 0);
  EXPECT_EQ((*fields)[0].varint, 150);
  EXPECT_EQ((*fields)[1].number, 2);
  EXPECT_EQ((*fields)[1].wireType, 2);
  EXPECT_EQ((*fields)[1].bytes, "hi");
  EXPECT_EQ((*fields)[2].number, 5);
  EXPECT_EQ((*fields)[2].varint, 1);
}

TEST(ReadProtoFields, ReadsLargeVarintsInDoublePrecision) {
  // 2^53 + 1 is not a double: it reads as 2^53; ten bytes are allowed.
  const std::string nine("\x08\x81\x80\x80\x80\x80\x80\x80\x10", 9);
  EXPECT_EQ((*readProtoFields(nine))[0].varint, 9007199254740992.0);
  const std::string ten("\x08\xff\xff\xff\xff\xff\xff\xff\xff\xff\x01", 11);
  EXPECT_EQ((*readProtoFields(ten))[0].varint, 18446744073709551615.0);
}

TEST(ReadProtoFields, RefusesBrokenMessages) {
  const std::string cases[] = {
      std::string("\x08", 1),                                               // value missing
      std::string("\x08\x80", 2),                                           // varint cut off
      std::string("\x08\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\x01", 12),  // 11 bytes
      std::string("\x12\x05"
                  "abc",
                  5),              // length past the end
      std::string("\x12\x80", 2),  // length cut off
      std::string("\x19"
                  "1234567",
                  8),  // fixed64 past the end
      std::string("\x25"
                  "123",
                  4),              // fixed32 past the end
      std::string("\x0b", 1),      // start group
      std::string("\x0c", 1),      // end group
      std::string("\x0e\x00", 2),  // wire type 6
      std::string("\x0f\x00", 2),  // wire type 7
      std::string("\x80", 1),      // tag cut off
  };
  for (const auto& message : cases) {
    SCOPED_TRACE(::testing::PrintToString(message));
    EXPECT_FALSE(readProtoFields(message));
  }
  EXPECT_TRUE(readProtoFields(""));
}

}  // namespace
}  // namespace qiro
