#include <exception>
#include <iostream>
#include <string_view>
#include <vector>

#include "cli/command_line.h"
#include "waypoints/commands.h"

int main(int argc, char** argv) {
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  try {
    return qvchart::waypoints::runCommand(args, std::cout, std::cerr,
                                          qvchart::waypoints::processEnvironment());
  } catch (const std::exception& failure) {
    return qvchart::cli::reportFailure(std::cerr, "qvwaypoints", failure);
  }
}
