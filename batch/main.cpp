// The report command: see batch/Report.h and `vzreport --help`.
#include "batch/Report.h"

int main(int argc, char** argv) { return vz::ReportMain(argc, argv); }
