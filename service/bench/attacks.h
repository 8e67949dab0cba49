// Figures of the service under hostile clients, loopback only.
#pragma once

#include <string>

// Legitimate `me` requests alone, then while `slow` clients drip one byte a
// second into request heads that never end; then the resident size while
// one client sends 60 MiB of header fields and while 200 clients send
// 1 MiB each. Runs about 2 × `seconds` + 20 s. Answers 0 when no
// legitimate request failed.
int attacks(const std::string& origin, const std::string& pid, int slow, int seconds);
