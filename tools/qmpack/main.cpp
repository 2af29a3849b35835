/*
 * Hands the command line to qmpack::Run and exits with its code.
 */
#include "tools/qmpack/QmPack.h"

int main(int argc, char** argv) { return qmpack::Run(argc, argv); }
