// The window as a recording: the controls keep what was set on them, as a window's do, and every
// write is kept in order.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "control_write.h"
#include "text/text.h"
#include "workflow/controls.h"

namespace vantorel::testing {

class RecordingControls : public ControlOperations {
 public:
  // What the user typed into an edit box; not recorded as a write.
  void Type(Control control, Text text) {
    std::lock_guard lock(mutex_);
    texts_[control] = std::move(text);
  }

  Text GetControlText(Control control) override {
    std::lock_guard lock(mutex_);
    return texts_[control];
  }
  void SetControlText(Control control, const Text& text) override {
    std::lock_guard lock(mutex_);
    texts_[control] = text;
    writes_.push_back({Write::kText, control, text.str()});
  }
  void SetControlPicture(Control control, const Bytes& picture) override {
    Record({Write::kPicture, control, std::string(picture.view())});
  }
  void SetControlDisabled(Control control, bool disabled) override {
    Record({Write::kDisabled, control, disabled ? "1" : "0"});
  }

  std::vector<Write> Writes() const {
    std::lock_guard lock(mutex_);
    return writes_;
  }
  void Clear() {
    std::lock_guard lock(mutex_);
    writes_.clear();
  }

 private:
  void Record(Write write) {
    std::lock_guard lock(mutex_);
    writes_.push_back(std::move(write));
  }

  mutable std::mutex mutex_;
  std::map<Control, Text> texts_;
  std::vector<Write> writes_;
};

}  // namespace vantorel::testing
