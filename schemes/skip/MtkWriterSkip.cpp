// Shared skeleton of the MTK writer skip schemes.
#include "schemes/skip/MtkWriterSkip.h"

#include "schemes/skip/SkipSupport.h"

MtkWriterSkip::MtkWriterSkip(const BB_SCHEME_PARAMS& p, const char* file)
    : BBMgr_Skip(p),
      m_file(file),
      m_mark_block(0),
      m_bSetBBTable(false),
      m_mark_pos(0),
      m_list_page{nullptr, nullptr, nullptr, nullptr}
{
}

uint32_t MtkWriterSkip::NumBlocksProgGet()
{
    return BBMgr_Skip::NumBlocksProgGet() + 1;
}

MtkWriterSkip::~MtkWriterSkip()
{
    skip::HostPagesFree(*this, m_list_page);
}

void MtkWriterSkip::MarkPositionRead(uint32_t dflt)
{
    uint32_t v = kMarkPositionDefault;
    m_prog_api->SFValueGet(kMarkPositionKey, &v);
    m_mark_pos = v == kMarkPositionDefault ? dflt : v;
}

void MtkWriterSkip::ListPagesAlloc()
{
    for (auto& p : m_list_page)
        if (p == nullptr)
            p = skip::HostPageAlloc(*this, m_page_sz_bytes, 0x00, "the list pages", __LINE__, m_file);
}
