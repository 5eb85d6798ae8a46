// Entry point: command-line maintenance commands run without a display; otherwise the app starts.

#include "app/app_main.h"

int main(int argc, char** argv) {
  return qm::appMain(argc, argv);
}
