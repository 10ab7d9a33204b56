/*
 * Finds the account to run as, makes sure it can write in the work folder, and switches the
 * process to it for good. The account stays empty when the effective user is not root, since there
 * is then nothing to give up. The folder has to be handed over before become(), because its chown
 * needs root. Each step reports failure as false with a message in error.
 */
#include "privileges.h"

#include <dirent.h>
#include <grp.h>
#include <pwd.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "work_folder.h"

namespace play {

namespace {

// Whether the folder holds nothing but requests' folders (of an earlier
// server, removed once the server runs as the new user).
bool only_requests_in(const std::string& folder)
{
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr)
        return false;
    // Stays true for an empty folder, so that one can be handed over too.
    bool only = true;
    const std::string kind = kRequestFolder;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != ".." && name.compare(0, kind.size(), kind) != 0)
            only = false;
    }
    closedir(dir);
    return only;
}

bool may_write(const struct stat& st, const Account& account)
{
    // Just one set of bits counts, as in the kernel's own check: an owner without write permission
    // is refused even if others have it. Making an entry in a folder takes both write and search
    // permission.
    const mode_t wx = st.st_uid == account.uid   ? S_IWUSR | S_IXUSR
                      : st.st_gid == account.gid ? S_IWGRP | S_IXGRP
                                                 : S_IWOTH | S_IXOTH;
    return (st.st_mode & wx) == wx;
}

} // namespace

bool account_to_become(const std::string& name, std::optional<Account>& account, std::string& error)
{
    account.reset();
    if (geteuid() != 0)
        return true;
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    // An unknown name is no error to getpwnam_r: it returns 0 and leaves found null, so both are
    // tested.
    if (getpwnam_r(name.c_str(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) {
        error = "there is no user '" + name + "' to run as (give --user=NAME, a user without privileges)";
        return false;
    }
    if (found->pw_uid == 0) {
        error = "--user=" + name + " is root: started as root, tavo-play runs as a user without privileges";
        return false;
    }
    account = Account{name, found->pw_uid, found->pw_gid};
    return true;
}

bool hand_over_folder(const std::string& folder, const Account& account, std::string& error)
{
    struct stat st;
    if (lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        error = "the work folder '" + folder + "' is not a folder";
        return false;
    }
    if (may_write(st, account))
        return true;
    if (st.st_uid == 0 && only_requests_in(folder) && chown(folder.c_str(), account.uid, account.gid) == 0)
        return true;
    error = "the work folder '" + folder + "' is not writable by the user " + account.name +
            " that tavo-play runs as: give an empty folder (it is given to " + account.name +
            ") or one that user may write";
    return false;
}

bool become(const Account& account, std::string& error)
{
    // The user goes last, since setgroups and setgid need the root rights that setuid drops.
    if (setgroups(1, &account.gid) != 0 || setgid(account.gid) != 0 || setuid(account.uid) != 0) {
        error = "cannot become the user " + account.name + ": " + std::strerror(errno);
        return false;
    }
    // Success is the failure here: a process that can return to user 0 has not lost root.
    if (setuid(0) == 0) {
        error = "root could not be given up";
        return false;
    }
#ifdef TAVO_PLAY_SANITIZED
    // LeakSanitizer reads the process's threads at the end, which a process
    // that changed its user may not do unless it says so.
    prctl(PR_SET_DUMPABLE, 1);
#endif
    return true;
}

} // namespace play
