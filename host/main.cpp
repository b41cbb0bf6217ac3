/*
 * Hands the command line to start_program and returns its result.
 */
#include "host/startup.hpp"

int main(int argc, char** argv) { return velnor::host::start_program(argc, argv); }
