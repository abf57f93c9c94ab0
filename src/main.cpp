// Korvane Desktop: the school workspace companion. Everything starts in run().
#include "shell/run.hpp"

int main() { korvane::shell::run(); }
