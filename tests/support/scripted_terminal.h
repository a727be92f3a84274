#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "console/key_press.h"
#include "console/screen.h"
#include "console/terminal.h"

namespace qvchart::testing_support {

// A terminal for tests: keys come from a queue filled beforehand, nothing
// really waits, and the screen is recorded at every moment the program would
// show it to a person while waiting (a key wait, a pause, a beep).
class ScriptedTerminal : public console::Terminal {
 public:
  // What the program had on the screen when it waited.
  struct Moment {
    enum class Kind { keyWait, pause, beep } kind;
    console::Screen screen;
    std::chrono::milliseconds duration{0};  // for a pause
  };

  // Raised by waitKey when the script has run out of keys, so that a test
  // whose program waits for more than it was given fails instead of hanging.
  struct ScriptExhausted : std::runtime_error {
    ScriptExhausted() : std::runtime_error("the scripted keys ran out") {}
  };

  // Keys typed ahead: in the queue now, so a poll finds them as well.
  void pressKey(console::KeyPress key) { keys_.push_back(key); }
  void pressKeys(const std::vector<console::KeyPress>& keys);
  // Each character of the text as a key; '\r' is Enter.
  void type(const std::string& text);
  // Keys a person types only once the program waits for one: polls while the
  // program is busy (a page printing) never see them.
  void typeWhenWaiting(const std::string& text);
  // Keys that become readable only once `polls` further polls have found the
  // queue empty: a key pressed while the program is busy (printing a page).
  void pressKeyAfterPolls(console::KeyPress key, int polls);

  void present(const console::Screen& screen) override {
    lastPresented_ = screen;
    ++presentCount_;
  }
  void presentIfDue(const console::Screen&) override {}
  std::optional<console::KeyPress> pollKey() override;
  console::KeyPress waitKey(const console::Screen& screen) override;
  void beep() override;
  void pause(std::chrono::milliseconds duration, const console::Screen& screen) override;
  // The task runs once as each key wait and pause begins, before the moment
  // is kept.
  void setWaitTask(std::function<void()> task) override { waitTask_ = std::move(task); }

  const std::vector<Moment>& moments() const { return moments_; }
  // The screen at each key wait, in turn.
  std::vector<console::Screen> keyWaitScreens() const;
  int beepCount() const { return beepCount_; }
  int pollCount() const { return pollCount_; }
  int presentCount() const { return presentCount_; }
  std::size_t keysLeft() const { return keys_.size() + waitingKeys_.size() + delayed_.size(); }
  const console::Screen& lastPresented() const { return lastPresented_; }

 private:
  struct DelayedKey {
    console::KeyPress key;
    int polls;
  };

  std::deque<console::KeyPress> keys_;
  std::deque<console::KeyPress> waitingKeys_;
  std::deque<DelayedKey> delayed_;
  std::function<void()> waitTask_;
  std::vector<Moment> moments_;
  console::Screen lastPresented_;
  int beepCount_ = 0;
  int pollCount_ = 0;
  int presentCount_ = 0;
};

}  // namespace qvchart::testing_support
