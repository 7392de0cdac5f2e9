// What one retrieval leaves behind for the next step and for the window's copy handlers.
// Steps on several threads replace fields while the window reads them, so every field is
// replaced as a whole and read as a copy: a reader sees the old value or the new one, never a
// mixture. Nothing orders the writes of steps that run at once.
#pragma once

#include <mutex>
#include <utility>

#include "text/text.h"
#include "web/threads.h"

namespace vantorel {

template <class T>
class SharedValue {
 public:
  T Get() const {
    std::lock_guard lock(mutex_);
    return value_;
  }

  void Set(T value) {
    {
      std::lock_guard lock(mutex_);
      std::swap(value_, value);
    }
    // The old value is released here, outside the lock.
  }

 private:
  mutable std::mutex mutex_;
  T value_{};
};

struct RetrievalState {
  SharedValue<Text> pageAddress;  // the address of the current request
  SharedValue<Text> fileId;       // what follows the last "/file/" of the share-page address
  SharedValue<Text> pageText;     // the last page received, as GBK
  SharedValue<Text> hashId;       // cut out of the share page
  SharedValue<Text> postBody;     // the form body of the last address request
  SharedValue<Text> plainAddress;
  SharedValue<Text> thunderAddress;
  SharedValue<Text> flashgetAddress;
  SharedValue<ThreadHandle> workerThread;  // the last step thread started

  // Empties the eight texts; the step thread's handle stays.
  void ReleaseTexts() {
    for (SharedValue<Text>* field : {&pageAddress, &fileId, &pageText, &hashId, &postBody,
                                     &plainAddress, &thunderAddress, &flashgetAddress}) {
      field->Set(Text());
    }
  }
};

}  // namespace vantorel
