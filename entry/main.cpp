// The process entry: one executable plays every role; the arguments pick it.
#include <string>
#include <vector>

#include "entry/Dispatch.h"
#include "entry/Modes.h"

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv, argv + argc);
  return HMRunMode(HMDispatchForArguments(arguments), argc, argv);
}
