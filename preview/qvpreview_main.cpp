#include <exception>
#include <iostream>
#include <string_view>
#include <vector>

#include "base/version.h"
#include "cli/command_line.h"
#include "preview/preview_command_line.h"

int main(int argc, char** argv) {
  using namespace qvchart;
  constexpr std::string_view program = "qvpreview";
  const std::vector<std::string_view> arguments(argv + 1, argv + argc);
  auto parsed = preview::parseArguments(arguments);
  if (const auto* usage = std::get_if<cli::UsageError>(&parsed)) {
    return cli::reportUsageError(std::cerr, program, *usage, "(qvpreview --help tells more)");
  }
  const auto& options = std::get<preview::PreviewOptions>(parsed);
  if (options.help) {
    std::cout << preview::helpText();
    return cli::exitSuccess;
  }
  if (options.version) {
    std::cout << base::versionLine(program);
    return cli::exitSuccess;
  }
  try {
    return preview::runPreview(options, std::cout, std::cerr);
  } catch (const std::exception& failure) {
    return cli::reportFailure(std::cerr, program, failure);
  }
}
