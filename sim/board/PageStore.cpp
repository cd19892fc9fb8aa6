/*
 * Keeps page images in chains under a 64-bit content hash, where equal hashes only narrow the
 * search and memcmp decides. Lend and Intern add new pages at the head of a chain; Intern hands
 * out counted handles, and Release unlinks and frees a page once its count reaches zero. Erased
 * pages stay outside the index and the counters as nullptr. The index, counters and last-page
 * shortcut change without locking, so concurrent callers must serialize themselves.
 */
#include "PageStore.h"

#include <cstdlib>
#include <cstring>

namespace sim::board {

namespace {
const uint8_t* ErasedPage()
{
    // Built once on first use, so Bytes(nullptr) and IsErased share one buffer that stays valid
    // for the life of the program.
    static const auto* page = [] {
        static uint8_t p[PageStore::kPageBytes];
        std::memset(p, 0xFF, sizeof p);
        return p;
    }();
    return page;
}

inline uint64_t Load64(const uint8_t* p)
{
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

// Page has no virtual destructor, so the object must be deleted as the type it was created as: a
// bare Page when lent, an OwnedPage otherwise.
void Free(PageStore::Page* p)
{
    if (p->lent) {
        delete p;
    } else {
        delete static_cast<PageStore::OwnedPage*>(p);
    }
}
}  // namespace

PageStore::~PageStore()
{
    for (auto& [hash, head] : m_index) {
        for (Page* p = head; p != nullptr;) {
            // The link is read before Free, which destroys the node holding it.
            Page* n = p->next;
            Free(p);
            p = n;
        }
    }
}

void PageStore::Lend(const uint8_t* data, size_t pages)
{
    // Room for every page at once: no rehash of a large index as it grows.
    m_index.reserve(m_index.size() + pages);
    for (size_t k = 0; k < pages; ++k) {
        const uint8_t* d = data + k * kPageBytes;
        if (IsErased(d)) continue;
        const uint64_t h = Hash(d);
        Page*& head = m_index[h];
        bool held = false;
        for (Page* p = head; p != nullptr && !held; p = p->next) held = std::memcmp(p->bytes, d, kPageBytes) == 0;
        if (held) continue;
        // The count starts at 1 for the store itself, so balanced Intern and Release calls never
        // bring a lent page to zero. That reference is left out of m_refs.
        Page* p = new Page{h, 1, true, head, d};
        head = p;
        ++m_lent;
    }
}

bool PageStore::LentIntact() const
{
    for (const auto& [hash, head] : m_index) {
        for (const Page* p = head; p != nullptr; p = p->next) {
            if (p->lent && Hash(p->bytes) != p->hash) return false;
        }
    }
    return true;
}

bool PageStore::IsErased(const uint8_t* data)
{
    return std::memcmp(data, ErasedPage(), kPageBytes) == 0;
}

const uint8_t* PageStore::Bytes(Handle h)
{
    return h != nullptr ? h->bytes : ErasedPage();
}

uint64_t PageStore::Hash(const uint8_t* data)
{
    // Word-wise multiply-mix in four independent lanes, folded at the end; the hash only needs
    // to spread page images over the index.
    static_assert(kPageBytes % 32 == 0);
    uint64_t h[4] = {0x9E3779B97F4A7C15ull, 0xC2B2AE3D27D4EB4Full, 0x165667B19E3779F9ull, 0x27D4EB2F165667C5ull};
    for (size_t i = 0; i < kPageBytes; i += 32) {
        for (int l = 0; l < 4; ++l) {
            h[l] ^= Load64(data + i + 8 * l);
            h[l] *= 0xBF58476D1CE4E5B9ull;
            h[l] ^= h[l] >> 29;
        }
    }
    uint64_t r = h[0];
    for (int l = 1; l < 4; ++l) {
        r ^= h[l] + 0x9E3779B97F4A7C15ull + (r << 6) + (r >> 2);
        r *= 0x94D049BB133111EBull;
    }
    return r ^ (r >> 31);
}

PageStore::Handle PageStore::Intern(const uint8_t* data)
{
    // Sockets programmed alike intern the same bytes one after another.
    if (m_last != nullptr && std::memcmp(m_last->bytes, data, kPageBytes) == 0) {
        ++m_last->refs;
        ++m_refs;
        return m_last;
    }
    if (IsErased(data)) return nullptr;
    const uint64_t h = Hash(data);
    Page*& head = m_index[h];
    for (Page* p = head; p != nullptr; p = p->next) {
        if (std::memcmp(p->bytes, data, kPageBytes) == 0) {
            ++p->refs;
            ++m_refs;
            m_last = p;
            return p;
        }
    }
    OwnedPage* p = new OwnedPage;
    p->hash = h;
    p->refs = 1;
    p->lent = false;
    p->next = head;
    std::memcpy(p->data, data, kPageBytes);
    p->bytes = p->data;
    head = p;
    ++m_unique;
    ++m_refs;
    m_last = p;
    return p;
}

PageStore::Handle PageStore::Ref(Handle h)
{
    if (h != nullptr) {
        ++const_cast<Page*>(h)->refs;
        ++m_refs;
    }
    return h;
}

void PageStore::Release(Handle h)
{
    if (h == nullptr) return;
    Page* page = const_cast<Page*>(h);
    // The check comes before the decrement, which would wrap an unsigned zero to 4294967295 and
    // keep the page forever.
    if (page->refs == 0) std::abort();  // released more often than referenced
    --m_refs;
    if (--page->refs != 0) return;
    auto it = m_index.find(page->hash);
    if (it == m_index.end()) std::abort();
    Page** link = &it->second;
    while (*link != page) link = &(*link)->next;
    *link = page->next;
    if (it->second == nullptr) m_index.erase(it);
    // Without this the next Intern would compare against freed memory.
    if (page == m_last) m_last = nullptr;
    Free(page);
    --m_unique;
}

}  // namespace sim::board
