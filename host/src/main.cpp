/*
 * Hands control to velumo::run, which returns only when start-up fails.
 */
#include "lib.h"

int main(int argc, char** argv) { return velumo::run(argc, argv); }
