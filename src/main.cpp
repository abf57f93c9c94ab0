// Korvane Desktop: the school workspace companion. Everything starts in run().
#include "lib/run.hpp"

int main() { korvane::lib::run(); }
