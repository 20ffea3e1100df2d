// The demo program: initialises the application object, creates the main
// window and runs the message loop until the main window closes.
#include "demo/DemoMain.h"

int main(int argc, char** argv) { return vz::DemoMain(argc, argv); }
