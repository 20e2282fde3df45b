// Reads Access files for the programs beside it, which run it as a child under limits.
#include "platform/data/jet_file.h"

int main(int argc, char** argv) { return data::jetReaderMain(argc, argv); }
