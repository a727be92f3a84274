#include <unistd.h>

#include <exception>
#include <iostream>
#include <string_view>
#include <vector>

#include "cli/command_line.h"
#include "files/descriptor_write.h"
#include "waypoints/commands.h"
#include "waypoints/standard_output.h"

int main(int argc, char** argv) {
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  qvchart::files::DescriptorBuffer standardOutput(
      qvchart::waypoints::standardStreamsOpened() ? -1 : STDOUT_FILENO);
  std::ostream out(&standardOutput);
  try {
    return qvchart::waypoints::runCommand(args, out, std::cerr,
                                          qvchart::waypoints::processEnvironment());
  } catch (const std::exception& failure) {
    // What the command wrote before it failed still goes out.
    out.flush();
    return qvchart::cli::reportFailure(std::cerr, "qvwaypoints", failure);
  }
}
