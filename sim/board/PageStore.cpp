#include "PageStore.h"

#include <cstdlib>
#include <cstring>

namespace sim::board {

namespace {
const uint8_t* ErasedPage()
{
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
            Page* n = p->next;
            Free(p);
            p = n;
        }
    }
}

void PageStore::Lend(const uint8_t* data, size_t pages)
{
    for (size_t k = 0; k < pages; ++k) {
        const uint8_t* d = data + k * kPageBytes;
        if (IsErased(d)) continue;
        const uint64_t h = Hash(d);
        Page*& head = m_index[h];
        bool held = false;
        for (Page* p = head; p != nullptr && !held; p = p->next) held = std::memcmp(p->bytes, d, kPageBytes) == 0;
        if (held) continue;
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
    // Word-wise multiply-mix; the hash only needs to spread page images over the index.
    uint64_t h = 0x9E3779B97F4A7C15ull;
    static_assert(kPageBytes % 8 == 0);
    for (size_t i = 0; i < kPageBytes; i += 8) {
        h ^= Load64(data + i);
        h *= 0xBF58476D1CE4E5B9ull;
        h ^= h >> 29;
    }
    return h;
}

PageStore::Handle PageStore::Intern(const uint8_t* data)
{
    if (IsErased(data)) return nullptr;
    const uint64_t h = Hash(data);
    Page*& head = m_index[h];
    for (Page* p = head; p != nullptr; p = p->next) {
        if (std::memcmp(p->bytes, data, kPageBytes) == 0) {
            ++p->refs;
            ++m_refs;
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
    if (page->refs == 0) std::abort();  // released more often than referenced
    --m_refs;
    if (--page->refs != 0) return;
    auto it = m_index.find(page->hash);
    if (it == m_index.end()) std::abort();
    Page** link = &it->second;
    while (*link != page) link = &(*link)->next;
    *link = page->next;
    if (it->second == nullptr) m_index.erase(it);
    Free(page);
    --m_unique;
}

}  // namespace sim::board
