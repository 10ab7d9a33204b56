// Started as root (as in a default container), tavo-play gives root up
// after binding its port and before it accepts a connection, so that the
// server and its children never run as root. What it needs by name and
// the new user may not reach (its files, its programs) it opens before.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

namespace play {

struct Account {
    std::string name;
    uid_t uid = 0;
    gid_t gid = 0;
};

// The account to run as when this process runs as root, else nothing;
// false with `error` set when `name` is not an account or is root's.
bool account_to_become(const std::string& name, std::optional<Account>& account, std::string& error);

// Lets `account` make its folders in `folder`: nothing to do when it may
// already; a folder of root's with nothing in it but requests' folders is
// given to it. False with `error` set otherwise.
bool hand_over_folder(const std::string& folder, const Account& account, std::string& error);

// Becomes `account` for good (groups, group, user); false with `error` set.
bool become(const Account& account, std::string& error);

} // namespace play
