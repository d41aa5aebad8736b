/*
 * Passes the arguments to runDriver, whose -1 leaves as exit status 255.
 */
#include "run/driver.h"

int main(int argc, char** argv) { return zorvi::runDriver(argc, argv); }
