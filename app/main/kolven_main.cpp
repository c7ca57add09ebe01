// The program entry: initialise, start, end; the start's result is the exit code.
#include "app/engine.h"

int main(int argc, char** argv) {
  Engine_Init();
  int result = Engine_Start(argc, argv);
  Engine_End();
  return result;
}
