// What the user reads when the platform's chat refuses a request: the refusal's code, taken
// from the member "error" of the answer's JSON body, picks a French sentence; any other
// answer gets a sentence naming the status.
#pragma once

#include <cstdint>
#include <string_view>

#include "error/app_error.hpp"

namespace korvane::ent_client {

// Always a `Server` error carrying `status` as received.
AppError chat_error(std::uint16_t status, std::string_view body);

}  // namespace korvane::ent_client
