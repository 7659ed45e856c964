/*
 * Turns the command line into options, then starts and runs one App; exits with 2 for an option
 * error, 1 for a caught std::exception and 0 otherwise.
 */
#include <iostream>

#include "app/app.h"

int main(int argc, char** argv) {
  using namespace vesmoro::app;
  auto parsed = parseOptions(std::vector<std::string>(argv + 1, argv + argc));
  if (!parsed.options) {
    (parsed.isError ? std::cerr : std::cout) << parsed.message;
    return parsed.isError ? 2 : 0;
  }
  try {
    App app(*parsed.options);
    app.start();
    std::cout << "listening on " << app.origin() << std::endl;
    app.run();
  } catch (const std::exception& e) {
    std::cerr << "vesmoro-service: " << e.what() << std::endl;
    return 1;
  }
  return 0;
}
