// Figures of the change feed held back for news, loopback only.
#pragma once

#include <string>

// Parks 16 waiting change-feed requests for each of `accounts` accounts,
// measures the service's CPU and resident size while they wait, then, for
// `rounds` accounts in turn, creates a clip and times how long each of that
// account's waiting requests takes to answer. Answers 0 when every waiting
// request of a changed account was answered with the clip.
int waiting(const std::string& origin, const std::string& pid, int accounts, int rounds);
