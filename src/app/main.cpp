// The converter's window program.
#include "app/application.h"
#include "app/startup.h"

int main(int argc, char** argv) {
  tavo::TApplication app(argc, argv);
  return tavo::RunApplication(app);
}
