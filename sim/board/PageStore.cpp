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
}  // namespace

PageStore::~PageStore()
{
    for (auto& [hash, head] : m_index) {
        for (Page* p = head; p != nullptr;) {
            Page* n = p->next;
            delete p;
            p = n;
        }
    }
}

bool PageStore::IsErased(const uint8_t* data)
{
    return std::memcmp(data, ErasedPage(), kPageBytes) == 0;
}

const uint8_t* PageStore::Bytes(Handle h)
{
    return h != nullptr ? h->data : ErasedPage();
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
        if (std::memcmp(p->data, data, kPageBytes) == 0) {
            ++p->refs;
            ++m_refs;
            return p;
        }
    }
    Page* p = new Page;
    p->hash = h;
    p->refs = 1;
    p->next = head;
    std::memcpy(p->data, data, kPageBytes);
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
    delete page;
    --m_unique;
}

}  // namespace sim::board
