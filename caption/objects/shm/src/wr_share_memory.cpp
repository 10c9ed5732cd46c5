/*
 * Passes fixed-size blocks between two processes by cycling each through its two events:
 * BeginWrite takes the free event, EndWrite sets the filled one, BeginRead takes that and EndRead
 * sets free again. Create or Open must first fill the name-ordered map that these calls walk.
 * Close unmaps the blocks, so a view still in use then dangles. m_pCurrent points into the map and
 * is set again whenever blocks are added or released.
 */
#include "Figmora/wr_share_memory.h"

#include <PlatformOs/NamedEvent.h>
#include <PlatformOs/SharedMemory.h>

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <vector>

using platform::NamedEvent;
using platform::ResetMode;
using platform::SharedMemory;

namespace {

log4cplus::Logger& ShmLog()
{
    static log4cplus::Logger logger = log4cplus::Logger::getInstance(LOG4CPLUS_TEXT("caption.shm"));
    return logger;
}

const char* const kWriteSuffix = "_write";  // set: the block is filled
const char* const kReadSuffix = "_read";    // set: the block is free

}  // namespace

struct wr_share_memory::Block {
    std::string name;
    // The size asked for: an opened block may be larger, and GetSize still reports this number.
    int size = 0;
    int index = 0;
    bool created = false;  // made by this object: its names go with it
    std::unique_ptr<SharedMemory> memory;
    std::unique_ptr<NamedEvent> readEvent;
    std::unique_ptr<NamedEvent> writeEvent;
};

wr_share_memory::wr_share_memory() = default;

wr_share_memory::~wr_share_memory() { Close(); }

std::string wr_share_memory::BlockName(const std::string& baseName, int index)
{
    return baseName + "_" + std::to_string(index);
}

bool wr_share_memory::Create(int count, int size, std::string baseName)
{
    std::lock_guard lock(m_mutex);
    if (count <= 0 || size <= 0) {
        LOG4CPLUS_ERROR(ShmLog(), "[" << baseName << "] cannot create " << count << " blocks of " << size << " bytes");
        return false;
    }
    // Names from this call only. If block 2 is already held, blocks 0 and 1 are made, 2 fails, and
    // just 0 and 1 are released.
    std::vector<std::string> made;
    for (int i = 0; i < count; ++i) {
        if (!CreateBlock(baseName, i, size)) {
            // Undo this call only: a half-made set would hold names the next try needs.
            for (const auto& name : made)
                Release(name);
            m_pCurrent = m_blocks.empty() ? nullptr : m_blocks.begin()->second.get();
            return false;
        }
        made.push_back(BlockName(baseName, i));
    }
    m_pCurrent = m_blocks.begin()->second.get();
    return true;
}

bool wr_share_memory::CreateBlock(const std::string& baseName, int index, int size)
{
    const std::string name = BlockName(baseName, index);
    // Checked before anything is created, because creating could take over the block this object
    // is using and reset its events.
    if (m_blocks.count(name)) {
        LOG4CPLUS_ERROR(ShmLog(), "[" << name << "] cannot create: this set already holds the block");
        return false;
    }
    auto block = std::make_unique<Block>();
    block->name = name;
    block->size = size;
    block->index = index;
    block->created = true;
    std::string error;
    block->memory = SharedMemory::Create(name, std::size_t(size), error);
    if (block->memory) {
        // Each step runs only if the one before worked, so error describes the first failure.
        block->writeEvent = NamedEvent::Create(name + kWriteSuffix, ResetMode::Manual, false, error);
        if (block->writeEvent)
            block->readEvent = NamedEvent::Create(name + kReadSuffix, ResetMode::Manual, true, error);
    }
    if (!block->memory || !block->writeEvent || !block->readEvent) {
        LOG4CPLUS_ERROR(ShmLog(), "[" << name << "] cannot create block: " << error);
        // The read event is made last, so on failure it is the one surely absent and only the
        // other two names may need removing. Noted before reset destroys the pointers.
        const bool hadMemory = block->memory != nullptr, hadWrite = block->writeEvent != nullptr;
        block.reset();
        if (hadMemory)
            SharedMemory::Remove(name);
        if (hadWrite)
            NamedEvent::Remove(name + kWriteSuffix);
        return false;
    }
    // A leftover taken over may hold any state: every block starts free and not filled.
    block->writeEvent->Reset();
    // Set after the filled event is cleared, so a leftover that was filled never shows as both
    // free and filled.
    block->readEvent->Set();
    if (block->memory->GetOrigin() == SharedMemory::Origin::TookOver)
        LOG4CPLUS_INFO(ShmLog(), "[" << name << "] took over the block left by an earlier run");
    m_blocks.emplace(name, std::move(block));
    return true;
}

bool wr_share_memory::Open(std::string baseName, int count, int size)
{
    std::lock_guard lock(m_mutex);
    if (count <= 0 || size <= 0) {
        LOG4CPLUS_ERROR(ShmLog(), "[" << baseName << "] cannot open " << count << " blocks of " << size << " bytes");
        return false;
    }
    bool all = true;
    for (int i = 0; i < count; ++i) {
        // Held blocks are skipped without comparing sizes, so a retry fetches only the missing
        // ones; a different size needs Close first.
        if (m_blocks.count(BlockName(baseName, i)))
            continue;
        // OpenBlock stands left of && so that it runs even after a failure: with block 1 missing,
        // 0 and 2 are still gained.
        all = OpenBlock(baseName, i, size) && all;
    }
    m_pCurrent = m_blocks.empty() ? nullptr : m_blocks.begin()->second.get();
    return all;
}

// Leaves created false, so Release unmaps the block but keeps the names, which belong to the
// creator.
bool wr_share_memory::OpenBlock(const std::string& baseName, int index, int size)
{
    const std::string name = BlockName(baseName, index);
    auto block = std::make_unique<Block>();
    block->name = name;
    block->size = size;
    block->index = index;
    std::string error;
    block->memory = SharedMemory::Open(name, std::size_t(size), error);
    if (block->memory) {
        block->writeEvent = NamedEvent::Open(name + kWriteSuffix, ResetMode::Manual, error);
        if (block->writeEvent)
            block->readEvent = NamedEvent::Open(name + kReadSuffix, ResetMode::Manual, error);
    }
    if (!block->memory || !block->writeEvent || !block->readEvent) {
        // A block not made yet is normal while the render service starts (the caller retries);
        // one that exists and still fails was refused or is broken.
        if (SharedMemory::Exists(name))
            LOG4CPLUS_WARN(ShmLog(), "[" << name << "] cannot open block: " << error);
        else
            LOG4CPLUS_DEBUG(ShmLog(), "[" << name << "] cannot open block: " << error);
        return false;
    }
    m_blocks.emplace(name, std::move(block));
    return true;
}

// Nothing here resets the event separately: the handshake relies on TryTake clearing it. A block
// taken but never passed to EndWrite is neither free nor filled and stays out of use.
void* wr_share_memory::BeginWrite()
{
    // The map sorts names as text, so B_10 is tried before B_2.
    for (auto& [name, block] : m_blocks)
        if (block->readEvent->TryTake())
            return block->memory->Data();
    return nullptr;
}

void wr_share_memory::EndWrite(void* view)
{
    for (auto& [name, block] : m_blocks)
        if (view && block->memory->Data() == view) {
            // Finish writing the view before this call: the consumer may take the block at once.
            block->writeEvent->Set();
            return;
        }
}

void* wr_share_memory::BeginRead()
{
    // Picks by name, not by age: with B_0 and B_1 both filled, B_0 comes first even if B_1 was
    // filled earlier.
    for (auto& [name, block] : m_blocks)
        if (block->writeEvent->TryTake())
            return block->memory->Data();
    return nullptr;
}

void wr_share_memory::EndRead(void* view)
{
    for (auto& [name, block] : m_blocks)
        if (view && block->memory->Data() == view) {
            // From here the producer may overwrite the view, so the consumer must be done with its
            // bytes.
            block->readEvent->Set();
            return;
        }
}

// Leaves m_pCurrent alone although it may point at the erased block; Create and Close set it again
// while still holding the lock.
void wr_share_memory::Release(const std::string& blockName)
{
    const std::string name = blockName;  // the argument may be the map's own key, gone after erase
    const auto it = m_blocks.find(name);
    if (it == m_blocks.end())
        return;
    // Read before erase, which destroys the Block.
    const bool created = it->second->created;
    m_blocks.erase(it);  // unmaps the view and both events
    if (created) {
        SharedMemory::Remove(name);
        NamedEvent::Remove(name + kWriteSuffix);
        NamedEvent::Remove(name + kReadSuffix);
    }
}

void wr_share_memory::Close()
{
    std::lock_guard lock(m_mutex);
    // Each Release erases the first entry, so the loop starts from begin again instead of keeping
    // an iterator.
    while (!m_blocks.empty())
        Release(m_blocks.begin()->first);
    m_pCurrent = nullptr;
}

void wr_share_memory::Lock() { m_mutex.lock(); }

// Call once per Lock, on the same thread: the recursive mutex stays held until the counts match.
void wr_share_memory::Unlock() { m_mutex.unlock(); }

int wr_share_memory::GetSize() const
{
    std::lock_guard lock(m_mutex);
    return m_pCurrent ? m_pCurrent->size : 0;
}

int wr_share_memory::GetBlockCount() const
{
    // Counts held blocks, so it gives 2 after an Open of three with one missing.
    std::lock_guard lock(m_mutex);
    return static_cast<int>(m_blocks.size());
}
