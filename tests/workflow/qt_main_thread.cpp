// Qt takes the first thread that uses it for the process's main thread, and the objects it keeps
// until exit (the image plugins and their loaders) belong to the thread that made them. Without
// an application object nothing here makes that the main thread: the steps decode pictures and
// the stand-in draws them on threads that end long before the process, and Qt's teardown at exit
// then works through the remains of a thread that is gone, which now and then corrupted the heap
// as the process ended. So the main thread decodes a picture before any test starts a thread.
// The program is not exposed: it makes its application object on the main thread first.
#include <gtest/gtest.h>

#include "image/image.h"
#include "small_png.h"

namespace vantorel {
namespace {

class QtOnTheMainThread : public ::testing::Environment {
 public:
  void SetUp() override {
    Bytes jpeg;
    ASSERT_TRUE(TranscodeImage(Bytes(testing::SmallPng()), kImageJpeg, jpeg));
  }
};

[[maybe_unused]] ::testing::Environment* const kQtOnTheMainThread =
    ::testing::AddGlobalTestEnvironment(new QtOnTheMainThread);

}  // namespace
}  // namespace vantorel
