// The session records are plain values with their descriptions in the header; this unit
// gives the library its first source and checks that the header stands on its own.
#include "session/records.hpp"
