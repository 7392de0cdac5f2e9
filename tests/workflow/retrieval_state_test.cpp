/*
 * Checks RetrievalState's shared values from two sides: concurrent writers and readers of
 * plainAddress must only ever see a whole value, and ReleaseTexts empties all eight text values
 * while keeping the worker thread handle.
 */
#include "workflow/retrieval_state.h"

#include <atomic>
#include <cstddef>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace vantorel {
namespace {

TEST(RetrievalState, ReadersSeeOnlyWholeValues) {
  RetrievalState state;
  // The two values differ in length and letter, so a read mixing them matches neither.
  const Text first(std::string(4096, 'a'));
  const Text second(std::string(100, 'b'));
  std::atomic<bool> stop{false};
  std::atomic<int> torn{0};

  std::vector<std::thread> threads;
  for (int w = 0; w < 2; ++w) {
    // The offset w makes the writers set opposite values on each pass.
    threads.emplace_back([&, w] {
      for (int i = 0; i < 20000; ++i)
        state.plainAddress.Set((i + w) % 2 ? first : second);
    });
  }
  for (int r = 0; r < 2; ++r) {
    threads.emplace_back([&] {
      while (!stop) {
        const Text seen = state.plainAddress.Get();
        // Empty is allowed because a reader may run before any write.
        if (!(seen.empty() || seen == first || seen == second)) ++torn;
      }
    });
  }
  threads[0].join();
  threads[1].join();
  // Readers stop only after both writers have joined, so they watch the whole write phase.
  stop = true;
  threads[2].join();
  threads[3].join();
  EXPECT_EQ(torn, 0);
}

TEST(RetrievalState, ReleasingEmptiesTheTextsAndKeepsTheThread) {
  RetrievalState state;
  SharedValue<Text>* const texts[] = {
      &state.pageAddress, &state.fileId,       &state.pageText,       &state.hashId,
      &state.postBody,    &state.plainAddress, &state.thunderAddress, &state.flashgetAddress};
  for (SharedValue<Text>* text : texts)
    text->Set(Text("filled"));
  const ThreadHandle thread = StartThread([] {});
  state.workerThread.Set(thread);
  state.ReleaseTexts();
  for (std::size_t i = 0; i < std::size(texts); ++i)
    EXPECT_EQ(texts[i]->Get(), Text()) << "text " << i;
  EXPECT_TRUE(static_cast<bool>(state.workerThread.Get()));
}

}  // namespace
}  // namespace vantorel
