// Shared, content-addressed storage for NAND page images of the board's device models.
// An erased page (all 0xFF) takes no memory; a page with data is kept once however many pages
// of however many sockets hold the same bytes, so four sockets programmed with one image share
// one copy. Stored pages are immutable: changing a page means interning its new contents
// (copy on write) and releasing the old handle.
//
// Memory that already holds page images and stays unchanged (the host's image of a job) can be
// lent to the store: a page interned later with the same bytes as a lent one references that
// memory instead of a copy, so programming an image takes no second copy of it.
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
        bool lent;           // bytes in lent memory (the store holds one reference of its own)
        Page* next;          // other pages with the same hash
        const uint8_t* bytes;  // the page's bytes: its own (OwnedPage::data) or lent ones
    };
    struct OwnedPage : Page {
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

    // Lends the page images at data (pages * kPageBytes bytes): interning the bytes of one of them
    // references it there. The memory must stay unchanged and outlive the store; erased pages and
    // pages already held are skipped.
    void Lend(const uint8_t* data, size_t pages);
    // Whether every lent page still holds the bytes it was lent with.
    bool LentIntact() const;

    // Bytes of the page, or of an erased page for nullptr.
    static const uint8_t* Bytes(Handle h);
    static bool IsErased(const uint8_t* data);

    // Pages held in the store's own memory, references on all pages, and the store's own bytes
    // (lent pages count a header only).
    size_t UniquePages() const { return m_unique; }
    size_t ReferenceCount() const { return m_refs; }
    size_t BytesHeld() const { return m_unique * sizeof(OwnedPage) + m_lent * sizeof(Page); }

private:
    static uint64_t Hash(const uint8_t* data);

    std::unordered_map<uint64_t, Page*> m_index;
    size_t m_unique = 0;
    size_t m_refs = 0;
    size_t m_lent = 0;
    Page* m_last = nullptr;  // the page the last Intern returned (while it is held)
};

}  // namespace sim::board
