/*
 * Creates, opens and removes named POSIX shared memory that only the current user may reach, and
 * maps it for reading and writing. Create makes a new object, or takes over or replaces one that
 * already has the name; Open accepts only an existing one that is large enough. Both check owner
 * and mode on the open handle before mapping an existing object. Failures return null with a
 * message in error, and the returned object owns its mapping but not the name, which lasts until
 * Remove.
 */
#include "PlatformOs/SharedMemory.h"

#include <boost/interprocess/exceptions.hpp>
#include <boost/interprocess/mapped_region.hpp>
#include <boost/interprocess/permissions.hpp>
#include <boost/interprocess/shared_memory_object.hpp>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace bip = boost::interprocess;

namespace platform {

// Owns the mapped region and unmaps it on destruction. The mapping outlives the
// shared_memory_object it was made from, so that handle can be a local variable.
struct SharedMemory::Mapping {
    bip::mapped_region region;
};

namespace {

constexpr mode_t kOwnerOnly = 0600;
constexpr int kCreateAttempts = 4;  // a leftover removed by someone else between our calls: retry

std::string UserName(uid_t uid)
{
    char buffer[1024];
    passwd entry{};
    passwd* found = nullptr;
    // An unknown user, a failed lookup or an entry too long for the buffer falls back to the bare
    // number, so a message can still be built.
    if (getpwuid_r(uid, &entry, buffer, sizeof buffer, &found) == 0 && found)
        return std::string(found->pw_name) + " (" + std::to_string(uid) + ")";
    return "uid " + std::to_string(uid);
}

std::string Describe(const std::string& name) { return "shared memory \"" + name + "\""; }

// The owner of a name we could not open, for the refusal's log line; glibc keeps POSIX shared
// memory in /dev/shm.
std::string OwnerOfUnopenable(const std::string& name)
{
    struct stat st {};
    // If even this fails, the message just goes without an owner.
    if (::stat(("/dev/shm/" + name).c_str(), &st) == 0)
        return ", owned by " + UserName(st.st_uid);
    return {};
}

// Refuses an object that another user could have made or could reach.
bool CheckOwnership(const std::string& name, const struct stat& st, std::string& error)
{
    if (st.st_uid != ::geteuid()) {
        error = Describe(name) + " is owned by " + UserName(st.st_uid) + ", not by this user: refused";
        return false;
    }
    // Any permission bit for group or others is enough: 0640 & 077 leaves 040 and is refused,
    // while 0600 leaves 0.
    if ((st.st_mode & 077) != 0) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", unsigned(st.st_mode & 07777));
        error = Describe(name) + " owned by " + UserName(st.st_uid) + " has mode " + mode
                + ", open to group or others: refused";
        return false;
    }
    return true;
}

bool Stat(const bip::shared_memory_object& object, struct stat& st)
{
    // Asks the open handle and not the name, so the object checked is the one mapped later, even
    // if the name is reused in between.
    return ::fstat(object.get_mapping_handle().handle, &st) == 0;
}

}  // namespace

// The initialiser of m_data reads m_mapping, not the parameter, which has been moved from by then.
// So m_mapping must stay declared before m_data. The size is what is mapped; objectSize is what
// the object holds.
SharedMemory::SharedMemory(std::string name, std::unique_ptr<Mapping> mapping, std::size_t size, std::size_t objectSize,
                           Origin origin)
    : m_name(std::move(name)),
      m_mapping(std::move(mapping)),
      m_data(m_mapping->region.get_address()),
      m_size(size),
      m_objectSize(objectSize),
      m_origin(origin)
{
}

SharedMemory::~SharedMemory() = default;

bool SharedMemory::IsValidName(const std::string& name)
{
    // An embedded zero would cut the name short at c_str(), so the object used would differ from
    // the one named.
    return !name.empty() && name.size() <= 250 && name.find('/') == std::string::npos && name.find('\0') == std::string::npos
           && name != "." && name != "..";
}

std::unique_ptr<SharedMemory> SharedMemory::Create(const std::string& name, std::size_t size, std::string& error)
{
    if (!IsValidName(name)) {
        error = "invalid shared memory name \"" + name + "\"";
        return nullptr;
    }
    // Refused because mapped_region takes a size of 0 to mean everything up to the end of the
    // object.
    if (size == 0) {
        error = Describe(name) + ": size 0";
        return nullptr;
    }
    bool removedLeftover = false;
    for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
        try {
            bip::permissions perms(kOwnerOnly);  // applied with fchmod, so the umask cannot widen it
            // create_only fails if the name exists, so of several processes racing here one
            // creates the object and the others go on to open it.
            bip::shared_memory_object object(bip::create_only, name.c_str(), bip::read_write, perms);
            try {
                // Growing the empty object fills it with zeros; NamedEvent relies on this for a
                // flag that starts at 0.
                object.truncate(static_cast<bip::offset_t>(size));
                auto mapping = std::make_unique<Mapping>(Mapping{bip::mapped_region(object, bip::read_write, 0, size)});
                return std::unique_ptr<SharedMemory>(new SharedMemory(
                    name, std::move(mapping), size, size, removedLeftover ? Origin::Remade : Origin::Created));
            } catch (const bip::interprocess_exception& e) {
                bip::shared_memory_object::remove(name.c_str());  // never leave a half-made name behind
                error = Describe(name) + ": cannot size or map " + std::to_string(size) + " bytes: " + e.what();
                return nullptr;
            }
        } catch (const bip::interprocess_exception& e) {
            // EEXIST is the one failure that leads on to the existing object below; any other ends
            // the call.
            if (e.get_native_error() != EEXIST) {
                error = Describe(name) + ": cannot create: " + e.what();
                return nullptr;
            }
        }

        // The name exists: a leftover of a crashed run, or held by a live process.
        try {
            bip::shared_memory_object object(bip::open_only, name.c_str(), bip::read_write);
            struct stat st {};
            if (!Stat(object, st)) {
                error = Describe(name) + ": cannot inspect the existing object: " + std::strerror(errno);
                return nullptr;
            }
            if (!CheckOwnership(name, st, error))
                return nullptr;
            // Create wants the exact size, where Open also accepts a larger object. The contents
            // are left as they were, and TookOver tells the caller not to expect zeros.
            if (static_cast<std::size_t>(st.st_size) == size) {
                auto mapping = std::make_unique<Mapping>(Mapping{bip::mapped_region(object, bip::read_write, 0, size)});
                return std::unique_ptr<SharedMemory>(new SharedMemory(name, std::move(mapping), size, size, Origin::TookOver));
            }
        } catch (const bip::interprocess_exception& e) {
            // Uses up one of the attempts, so names that come and go cannot keep the loop running
            // forever.
            if (e.get_native_error() == ENOENT)
                continue;  // removed meanwhile: create it
            error = Describe(name) + ": exists and cannot be opened: " + e.what() + OwnerOfUnopenable(name);
            return nullptr;
        }
        // Ours but of another size: nobody can use it at ours, so make it anew.
        bip::shared_memory_object::remove(name.c_str());
        // Makes a later success report Remade. Removing a name does not unmap it: a process still
        // holding the old object keeps its memory but no longer shares it with the new one.
        removedLeftover = true;
    }
    error = Describe(name) + ": the name keeps reappearing; giving up";
    return nullptr;
}

std::unique_ptr<SharedMemory> SharedMemory::Open(const std::string& name, std::size_t size, std::string& error)
{
    if (!IsValidName(name)) {
        error = "invalid shared memory name \"" + name + "\"";
        return nullptr;
    }
    if (size == 0) {
        error = Describe(name) + ": size 0";
        return nullptr;
    }
    try {
        bip::shared_memory_object object(bip::open_only, name.c_str(), bip::read_write);
        struct stat st {};
        if (!Stat(object, st)) {
            error = Describe(name) + ": cannot inspect: " + std::strerror(errno);
            return nullptr;
        }
        if (!CheckOwnership(name, st, error))
            return nullptr;
        // The sign is tested before the cast, which would turn a negative size into a huge one. A
        // 4096-byte object opened with size 4 passes: 4 bytes are mapped and 4096 is recorded as
        // objectSize.
        if (st.st_size < 0 || static_cast<std::size_t>(st.st_size) < size) {
            error = Describe(name) + " holds " + std::to_string(st.st_size) + " bytes, fewer than the " + std::to_string(size)
                    + " asked for: refused";
            return nullptr;
        }
        auto mapping = std::make_unique<Mapping>(Mapping{bip::mapped_region(object, bip::read_write, 0, size)});
        return std::unique_ptr<SharedMemory>(
            new SharedMemory(name, std::move(mapping), size, static_cast<std::size_t>(st.st_size), Origin::Opened));
    } catch (const bip::interprocess_exception& e) {
        // A missing object gets its own plain message, as there is no owner to look up.
        if (e.get_native_error() == ENOENT)
            error = Describe(name) + " does not exist";
        else
            error = Describe(name) + ": cannot open: " + e.what() + OwnerOfUnopenable(name);
        return nullptr;
    }
}

bool SharedMemory::Remove(const std::string& name)
{
    if (!IsValidName(name))
        return false;
    // Only the name goes; existing mappings stay usable. False also covers a name that was not
    // there.
    return bip::shared_memory_object::remove(name.c_str());
}

bool SharedMemory::Exists(const std::string& name)
{
    if (!IsValidName(name))
        return false;
    // Opens without mapping or checking ownership, so true does not mean that Open would succeed.
    const int fd = ::shm_open(("/" + name).c_str(), O_RDONLY | O_CLOEXEC, 0);
    if (fd >= 0) {
        ::close(fd);
        return true;
    }
    // Other errors, such as denied permission, mean the name is taken, so they count as existing.
    return errno != ENOENT;
}

}  // namespace platform
