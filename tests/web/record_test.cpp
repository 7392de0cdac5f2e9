#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "web/request_record.h"

namespace vantorel {
namespace {

using namespace std::string_literals;

std::vector<Bytes> Slots(std::initializer_list<std::string> slots) {
  std::vector<Bytes> array;
  for (const std::string& slot : slots)
    array.emplace_back(slot);
  return array;
}

TEST(HandOffStream, ReadsBackWhatWasWrittenSlotForSlot) {
  for (const std::vector<Bytes>& array :
       {std::vector<Bytes>{}, Slots({""}), Slots({"GET", "", "\0\xFF\r\n"s}),
        Slots({"a", "b", "c", "d", "e", "f", "g", "h", "i"}),
        std::vector<Bytes>{Bytes(std::string(70000, 'x'))}}) {
    HandOffStream stream;
    ASSERT_TRUE(stream.WriteArray(array));
    stream.Rewind();
    std::vector<Bytes> read = Slots({"left over"});
    ASSERT_TRUE(stream.ReadArray(read));
    EXPECT_EQ(read, array);
    EXPECT_EQ(stream.Position(), stream.Size());
  }
}

TEST(HandOffStream, AnswerWrittenOverTheRequestReadsBackAlone) {
  HandOffStream stream;
  ASSERT_TRUE(stream.WriteArray(Slots({"a long request slot", "b", "c"})));
  stream.Rewind();
  ASSERT_TRUE(stream.WriteArray(Slots({"short"})));
  EXPECT_EQ(stream.WriteCount(), 2);
  stream.Rewind();
  std::vector<Bytes> read;
  ASSERT_TRUE(stream.ReadArray(read));
  EXPECT_EQ(read, Slots({"short"}));
}

TEST(HandOffStream, ReadOfAnIncompleteArrayFailsAndChangesNothing) {
  // The form is documented: a count, then each slot's length and bytes, in 32-bit little endian.
  const std::string encoded = std::string("\x03\0\0\0", 4) + std::string("\x03\0\0\0", 4) + "abc" +
                              std::string("\0\0\0\0", 4) + std::string("\x04\0\0\0", 4) + "defg";
  HandOffStream source;
  ASSERT_TRUE(source.WriteArray(Slots({"abc", "", "defg"})));
  ASSERT_EQ(source.Size(), encoded.size());
  const std::size_t size = encoded.size();
  for (std::size_t cut = 0; cut < size; ++cut) {
    HandOffStream stream(encoded.substr(0, cut));
    std::vector<Bytes> read = Slots({"kept"});
    EXPECT_FALSE(stream.ReadArray(read)) << cut;
    EXPECT_EQ(read, Slots({"kept"}));
    EXPECT_EQ(stream.Position(), 0u);
  }
  HandOffStream stream(encoded);
  std::vector<Bytes> read;
  EXPECT_TRUE(stream.ReadArray(read));
  EXPECT_EQ(read, Slots({"abc", "", "defg"}));
}

TEST(HandOffStream, ForgedCountsAndLengthsAreRefused) {
  for (const std::string& forged : {
           std::string("\xFF\xFF\xFF\xFF", 4),                    // four billion slots
           std::string("\x01\0\0\0\xFF\xFF\xFF\xFF", 8) + "abc",  // a 4 GiB slot
           std::string("\x02\0\0\0\x00\0\0\0", 8),                // second slot missing
       }) {
    HandOffStream stream(forged);
    std::vector<Bytes> read;
    EXPECT_FALSE(stream.ReadArray(read));
  }
}

}  // namespace
TEST(HandOffStream, TheWaitEndsAtTheDeadlineOrWhenTheWorkerFinishes) {
  using Clock = std::chrono::steady_clock;
  HandOffStream stream;
  const Clock::time_point start = Clock::now();
  EXPECT_FALSE(stream.WaitFinished(start + std::chrono::milliseconds(4)));
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(4));

  std::thread worker([&stream] {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    stream.Finish();
  });
  EXPECT_TRUE(stream.WaitFinished(Clock::now() + std::chrono::seconds(10)));
  EXPECT_TRUE(stream.WaitFinished(Clock::now()));
  worker.join();
}

}  // namespace vantorel
