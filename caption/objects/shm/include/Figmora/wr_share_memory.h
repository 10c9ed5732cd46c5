#pragma once
// A set of named shared-memory blocks through which the render service and the caption plug-in
// hand frames and content lists to each other without copying through a pipe. Each block is a
// single-producer, single-consumer slot with two named manual-reset events: "<block>_read" set
// means free (the producer may fill it), "<block>_write" set means filled (the consumer may take
// it). Block i of base name B is named "B_i" ("CgGenerate_Buffer#Name0_0"); a view is exactly the
// block's size from offset 0, so the layouts the peers agree on hold byte for byte.
//
// Lifetime: the creator removes its names on Close and in its destructor; an opener only unmaps.
// Create takes over a leftover of ours of the same size (a crashed run's), else remakes it, and
// every created block starts free and not filled. Objects are owner-only; anything another user
// owns or could reach is refused and logged.
//
// Threads: Create, Open and Close take the object's lock; the transfer calls take none and never
// wait, so callers that share the object between threads hold Lock/Unlock around a whole
// transfer. The lock is recursive, so a caller holding it may call Open or Close.
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace platform {
class NamedEvent;
class SharedMemory;
}  // namespace platform

class wr_share_memory {
public:
    wr_share_memory();
    ~wr_share_memory();  // Close
    wr_share_memory(const wr_share_memory&) = delete;
    wr_share_memory& operator=(const wr_share_memory&) = delete;

    // Creates blocks 0..count-1 of size bytes. True when all were made; on failure every block
    // made by this call is released and its names removed, so the caller can try again.
    bool Create(int count, int size, std::string baseName);
    // Opens blocks 0..count-1 made by another process, each at least size bytes. A block is kept
    // only when its mapping and both events opened; true only when every requested block is held
    // (blocks already held count as opened).
    bool Open(std::string baseName, int count, int size);
    // Producer: takes the first free block (in name order) and returns its view; null when none
    // is free. Never waits.
    void* BeginWrite();
    // Producer: marks the block with that view filled. An unknown view changes nothing.
    void EndWrite(void* view);
    // Consumer: takes the first filled block and returns its view; null when none is filled.
    void* BeginRead();
    // Consumer: marks the block with that view free again.
    void EndRead(void* view);
    // Unmaps every block; names this object created are removed. Harmless on an empty object.
    void Close();
    void Lock();
    void Unlock();

    // The block size in bytes of the current (first) block, 0 when none is held. Readers check
    // every length they take from a block against it.
    int GetSize() const;
    int GetBlockCount() const;

    static std::string BlockName(const std::string& baseName, int index);

private:
    struct Block;
    bool CreateBlock(const std::string& baseName, int index, int size);
    bool OpenBlock(const std::string& baseName, int index, int size);
    void Release(const std::string& name);

    std::map<std::string, std::unique_ptr<Block>> m_blocks;  // by block name, ascending
    Block* m_pCurrent = nullptr;                             // first block after Create or Open
    mutable std::recursive_mutex m_mutex;                    // Lock/Unlock and the set's own changes
};
