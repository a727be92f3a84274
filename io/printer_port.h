#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "io/byte_sink.h"

namespace qvchart::io {

// The byte channel to the printer. Bytes pass unchanged, in order, with no
// line folding; the printer column counts every byte since the last CR LF.
class PrinterPort {
 public:
  // beforeWrite runs before every write to the sink (the program shows the
  // screen then, since a printer write may block), afterWrite after every
  // write the sink took.
  explicit PrinterPort(ByteSink& sink, std::function<void()> beforeWrite = {},
                       std::function<void()> afterWrite = {});

  void sendText(std::string_view text);
  void sendByte(std::uint8_t value);
  // The bytes in one write; a CR LF among them ends the printer line there.
  void sendBytes(std::span<const std::uint8_t> bytes);
  void sendNumber(double value);
  void tabTo(std::int64_t column);
  void endLine();

  // The printer must never write into these files (ByteSink::keepOff).
  void keepOff(std::vector<OwnFile> ownFiles) { sink_.keepOff(std::move(ownFiles)); }

  std::int64_t column() const { return column_; }

 private:
  void emit(std::span<const std::uint8_t> bytes);

  ByteSink& sink_;
  std::function<void()> beforeWrite_;
  std::function<void()> afterWrite_;
  std::int64_t column_ = 1;
};

}  // namespace qvchart::io
