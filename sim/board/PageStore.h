// Shared, content-addressed storage for NAND page images of the board's device models.
// An erased page (all 0xFF) takes no memory; a page with data is kept once however many pages
// of however many sockets hold the same bytes, so four sockets programmed with one image share
// one copy. Stored pages are immutable: changing a page means interning its new contents
// (copy on write) and releasing the old handle.
#pragma once
#include <cstddef>
#include <cstdint>
#include <unordered_map>

namespace sim::board {

class PageStore {
public:
    static constexpr size_t kPageBytes = 2112;

    // One stored page image. Handles are pointers to it; nullptr stands for an erased page.
    struct Page {
        uint64_t hash;
        uint32_t refs;
        Page* next;  // other pages with the same hash
        uint8_t data[kPageBytes];
    };
    using Handle = const Page*;

    PageStore() = default;
    PageStore(const PageStore&) = delete;
    PageStore& operator=(const PageStore&) = delete;
    ~PageStore();

    // Returns a counted handle on a page holding these bytes (nullptr for all 0xFF).
    Handle Intern(const uint8_t* data);
    // Another reference on the same page (nullptr passes through).
    Handle Ref(Handle h);
    void Release(Handle h);

    // Bytes of the page, or of an erased page for nullptr.
    static const uint8_t* Bytes(Handle h);
    static bool IsErased(const uint8_t* data);

    size_t UniquePages() const { return m_unique; }
    size_t ReferenceCount() const { return m_refs; }
    size_t BytesHeld() const { return m_unique * sizeof(Page); }

private:
    static uint64_t Hash(const uint8_t* data);

    std::unordered_map<uint64_t, Page*> m_index;
    size_t m_unique = 0;
    size_t m_refs = 0;
};

}  // namespace sim::board
