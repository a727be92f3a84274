#include "tests/support/scripted_terminal.h"

namespace qvchart::testing_support {

using console::characterKey;
using console::KeyPress;
using console::Screen;

void ScriptedTerminal::pressKeys(const std::vector<KeyPress>& keys) {
  keys_.insert(keys_.end(), keys.begin(), keys.end());
}

void ScriptedTerminal::type(const std::string& text) {
  for (char c : text) {
    pressKey(characterKey(c));
  }
}

void ScriptedTerminal::typeWhenWaiting(const std::string& text) {
  for (char c : text) {
    waitingKeys_.push_back(characterKey(c));
  }
}

void ScriptedTerminal::pressKeyAfterPolls(KeyPress key, int polls) {
  delayed_.push_back(DelayedKey{key, polls});
}

std::optional<KeyPress> ScriptedTerminal::pollKey() {
  ++pollCount_;
  for (auto it = delayed_.begin(); it != delayed_.end();) {
    if (it->polls == 0) {
      keys_.push_back(it->key);
      it = delayed_.erase(it);
    } else {
      --it->polls;
      ++it;
    }
  }
  if (keys_.empty()) {
    return std::nullopt;
  }
  const KeyPress key = keys_.front();
  keys_.pop_front();
  return key;
}

KeyPress ScriptedTerminal::waitKey(const Screen& screen) {
  if (waitTask_) {
    waitTask_();
  }
  moments_.push_back(Moment{Moment::Kind::keyWait, screen, {}});
  if (keys_.empty() && !delayed_.empty()) {
    keys_.push_back(delayed_.front().key);
    delayed_.pop_front();
  }
  if (keys_.empty() && !waitingKeys_.empty()) {
    keys_.push_back(waitingKeys_.front());
    waitingKeys_.pop_front();
  }
  if (keys_.empty()) {
    throw ScriptExhausted();
  }
  const KeyPress key = keys_.front();
  keys_.pop_front();
  return key;
}

void ScriptedTerminal::beep() {
  ++beepCount_;
  moments_.push_back(Moment{Moment::Kind::beep, lastPresented_, {}});
}

void ScriptedTerminal::pause(std::chrono::milliseconds duration, const Screen& screen) {
  if (waitTask_) {
    waitTask_();
  }
  moments_.push_back(Moment{Moment::Kind::pause, screen, duration});
}

std::vector<Screen> ScriptedTerminal::keyWaitScreens() const {
  std::vector<Screen> screens;
  for (const Moment& moment : moments_) {
    if (moment.kind == Moment::Kind::keyWait) {
      screens.push_back(moment.screen);
    }
  }
  return screens;
}

}  // namespace qvchart::testing_support
