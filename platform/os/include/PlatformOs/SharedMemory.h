#pragma once
// A named shared-memory object between processes of one user: a POSIX shared-memory object of the
// given name, mapped as exactly `size` bytes from offset 0 with nothing of ours in front, so the
// layouts other processes expect hold byte for byte.
//
// Security: objects are created owner-only (0600, whatever the umask), and an object owned by
// another user or open to group or others is refused, by Create and Open alike. Lifetime: POSIX
// names outlive their processes, so the creator removes the name (Remove) when it is done; this
// class only maps and unmaps.
//
// Failures are returned as nullptr with a reason (naming the object and, where known, its owner)
// for the caller to log; nothing here throws or logs. Any thread may call the static functions; an
// object is used by one owner, and its Data() by whatever protocol the caller puts on it.
#include <cstddef>
#include <memory>
#include <string>

namespace platform {

class SharedMemory {
public:
    enum class Origin {
        Invalid = 0,
        Created,   // the name was free: a new, zeroed object
        TookOver,  // a leftover of ours with the same size and mode, e.g. of a crashed run: attached as it is
        Remade,    // a leftover of ours with another size: removed and made anew, zeroed
        Opened,    // opened by Open: made by someone else
    };

    // Makes the object, or takes over a leftover as described under Origin. A leftover owned by
    // another user or open to group or others is refused.
    static std::unique_ptr<SharedMemory> Create(const std::string& name, std::size_t size, std::string& error);
    // Opens an existing object made by another process. Refused when it is missing, owned by
    // another user, open to group or others, or shorter than `size` (mapping past its end would
    // raise SIGBUS on access).
    static std::unique_ptr<SharedMemory> Open(const std::string& name, std::size_t size, std::string& error);
    // Removes the name; processes that still map it keep their mapping. False when there was none.
    static bool Remove(const std::string& name);
    static bool Exists(const std::string& name);
    // A name POSIX accepts: not empty, no '/', at most 250 bytes.
    static bool IsValidName(const std::string& name);

    ~SharedMemory();  // unmaps; never removes the name
    SharedMemory(const SharedMemory&) = delete;
    SharedMemory& operator=(const SharedMemory&) = delete;

    void* Data() const noexcept { return m_data; }
    std::size_t Size() const noexcept { return m_size; }
    std::size_t ObjectSize() const noexcept { return m_objectSize; }  // as the object reported when mapped
    const std::string& Name() const noexcept { return m_name; }
    Origin GetOrigin() const noexcept { return m_origin; }

private:
    struct Mapping;
    SharedMemory(std::string name, std::unique_ptr<Mapping> mapping, std::size_t size, std::size_t objectSize,
                 Origin origin);

    std::string m_name;
    std::unique_ptr<Mapping> m_mapping;
    void* m_data = nullptr;
    std::size_t m_size = 0;
    std::size_t m_objectSize = 0;
    Origin m_origin = Origin::Invalid;
};

}  // namespace platform
